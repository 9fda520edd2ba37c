#!/usr/bin/env bash
# Editing the timetable of the real program under Xvfb with openbox, with the mouse and the
# keyboard like a user; a screenshot of each step goes into SHOTS:
#   1. an invalid time typed into a time cell: the error box; after OK the cell is empty and
#      keeps the focus, so typing goes on in it;
#   2. a weekday switch saves the edits of the day into the plan file;
#   3. "选择文件..." in a music cell and a full path typed into the file dialog: the cell
#      shows that path;
#   4. "选择目录..." puts a folder into a music cell; "选中路径歌曲试听" plays a file of it
#      (SDL's disk audio driver records the sound);
#   5. an edit still open when a weekday button is clicked (the toolbar takes no focus) lands
#      in the day it was typed into, checked; a quick click on "保存" (press and release sent
#      together, as a touchpad tap gives them) never stores a refused time, nor "播放" in
#      place of the cell's own text;
#   6. of the toolbar buttons only "联系" shows a tooltip.
#   editing_e2e.sh BUILD_DIR SHOTS
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shots=$2
mkdir -p "$shots"
driver=$build/tests/tools/dbdriver/dbdriver
bells=$build/tests/e2e/e2e_bells

source "$root/tests/e2e/desktop.sh"
start_window_manager
fail() {
  echo "e2e: FAIL: $*" >&2
  import -window root "$shots/fail.png" 2>/dev/null
  for log in "$tmp"/*.log; do sed "s|^|$(basename "$log"): |" "$log" >&2; done
  exit 1
}
shot() { sleep 0.3; import -window root "$shots/$1.png" || fail "screenshot $1"; }

program=$tmp/program
plan=$program/打铃方案数据/默认方案.edb
TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$program" >/dev/null || fail "staging"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/sound.raw
(cd "$program" && at_program_clock ./tollvane) >"$tmp/program.log" 2>&1 &
app=$!
pids+=($app)

# The newest visible window of the program other than the main window.
other_window() {
  local w deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    w=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$window" | while read -r id; do
      [ "$(xwininfo -id "$id" | sed -n 's/.*Width: //p')" -gt 64 ] && echo "$id"
    done | tail -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# A box of the program with that caption, once it has the focus.
box_window() {  # pattern
  local w
  w=$(find_window "$1" "$app") && wait_focus "$w" && echo "$w"
}
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
gone() { within 30 unmapped "$1"; }  # window
key() { xdotool key --clearmodifiers "$@"; sleep 0.2; }
screen_at() {  # x, y of the main window's client area: the point on the screen
  local info ox oy
  info=$(xwininfo -id "$window")
  ox=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  oy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  echo "$((ox + $1)) $((oy + $2))"
}
hover() { xdotool mousemove --sync $(screen_at "$1" "$2"); }  # x, y
click_at() {  # x, y; 2 for a double click
  hover "$1" "$2"
  xdotool click --repeat "${3:-1}" --delay 60 1
  sleep 0.3
}
# Press and release sent together, as a touchpad tap gives them: the program reads both in
# one go, before it turns to anything the press started.
quick_click_at() {  # x, y
  hover "$1" "$2"
  xdotool mousedown 1 mouseup 1
  sleep 0.3
}
# The grid's data cells and the window's buttons, in client coordinates.
cell_x=(0 115 287 472 570)
cell_y() { echo $((89 + ($1 - 1) * 20)); }
cell() { click_at "${cell_x[$2]}" "$(cell_y "$1")" "${3:-1}"; }
weekday_button() { click_at $((36 + ($1 - 1) * 51)) 28; }
save_button() { click_at 316 601; }
quick_save() { quick_click_at 316 601; }
try_listen_button() { click_at 491 601; }
# A text of the plan file: record, field number (time 2, music 3, duration 4, event 5).
hex() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n'; }
stored() {
  local out
  out=$(printf 'open %s readonly=bool:1\ngoto int:%d\nread #%d\nclose\n' "$(hex "$plan")" "$1" "$2" |
    "$driver" | sed -n 3p)
  out=${out#* text:}
  [ "$out" = - ] && return 0
  printf '%s' "$out" | xxd -r -p | iconv -f GBK -t UTF-8
}
# Polls the plan file until the field holds the text (the program saves after the box closed).
holds() { [ "$(stored "$1" "$2")" = "$3" ]; }
stored_is() { within 30 holds "$@"; }  # record, field, text
today=$(($(date -d "@$(program_now)" +%w) + 1))
first=$(((today - 1) * 50 + 1))

window=$(find_window "当前打铃方案是:默认方案" "$app") || fail "no main window"
wait_focus "$window" || fail "the main window did not get the focus"
shot 0-window

# 1. An invalid time, and the move on to the next row.
cell 1 1 2
key ctrl+a
xdotool type --delay 30 "8:00:00"
cell 2 1
box=$(box_window "Marlovex智能公共广播系统 提示您") || fail "no error box for 8:00:00"
shot 1-error-box
key Return
gone "$box" || fail "the error box stays after Return"
wait_focus "$window" || fail "the main window did not get the focus back"
shot 1-after-ok
# The focus is back on the emptied cell: typing opens its editor there.
xdotool type --delay 30 "09:15:00"
key Return
cell 1 4 2
key ctrl+a
xdotool type --delay 30 "E2E"
key Return
shot 1-typed-in-place
echo "e2e: 8:00:00 gave the error box; after OK the cell was empty and kept the focus"

# 2. Another weekday: the question while running (Return answers Yes), then the save.
weekday_button $((today % 7 + 1))
question=$(box_window "Tollvane系统 提示您") || fail "no question while running"
key Return
gone "$question" || fail "the question stays after Return"
wait_focus "$window" || fail "the main window did not get the focus back"
shot 2-other-weekday
stored_is "$first" 2 "09:15:00" || fail "the time was not saved: '$(stored "$first" 2)'"
stored_is "$first" 5 "E2E" || fail "the event was not saved: '$(stored "$first" 5)'"
weekday_button "$today"
echo "e2e: the weekday switch saved 09:15:00 and E2E into row 1 of today"

# 3. "选择文件..." and a full path typed into Qt's file dialog.
mkdir -p "$tmp/music/folder"
cp "$program/上课铃声.mp3" "$tmp/music/morning.mp3"
cp "$program/下课铃声.mp3" "$tmp/music/folder/a.mp3"
cp "$program/放学铃声.mp3" "$tmp/music/folder/b.mp3"
choose_item() {  # row, item number from 1
  cell "$1" 2 2
  key F4
  local list
  list=$(other_window) || fail "the music list did not open"
  shot "3-list-$2"
  info=$(xwininfo -id "$list")
  lx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  ly=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  lw=$(sed -n 's/.*Width: //p' <<<"$info")
  lh=$(sed -n 's/.*Height: //p' <<<"$info")
  xdotool mousemove --sync $((lx + lw / 2)) $((ly + lh * (2 * $2 - 1) / 8)) click 1
  gone "$list" || fail "the music list stays after the choice"
}
choose_item 3 2
dialog=$(other_window) && wait_focus "$dialog" || fail "no file dialog"
shot 3-file-dialog
xdotool type --delay 20 "$tmp/music/morning.mp3"
key Return
gone "$dialog" || fail "the file dialog stays after Return"
wait_focus "$window" || fail "the main window did not get the focus back"
shot 3-file-chosen
save_button
stored_is $((first + 2)) 3 "$tmp/music/morning.mp3" ||
  fail "the music cell holds '$(stored $((first + 2)) 3)'"
echo "e2e: the file dialog put $tmp/music/morning.mp3 into the music cell"

# 4. A folder, and try-listen on it.
choose_item 4 3
dialog=$(other_window) && wait_focus "$dialog" || fail "no folder dialog"
shot 4-folder-dialog
xdotool type --delay 20 "$tmp/music/folder"
key Return
gone "$dialog" || fail "the folder dialog stays after Return"
wait_focus "$window" || fail "the main window did not get the focus back"
save_button
stored_is $((first + 3)) 3 "$tmp/music/folder" ||
  fail "the folder cell holds '$(stored $((first + 3)) 3)'"
cell 4 2
before=$(stat -c %s "$tmp/sound.raw" 2>/dev/null || echo 0)
try_listen_button
sounded() { [ "$(stat -c %s "$tmp/sound.raw" 2>/dev/null || echo 0)" -gt "$before" ]; }
within 30 sounded
sleep 0.5
shot 4-try-listen
after=$(stat -c %s "$tmp/sound.raw" 2>/dev/null || echo 0)
[ "$after" -gt "$before" ] || fail "try-listen sounded nothing"
peak=$("$bells" analyse "$tmp/sound.raw" /dev/null 2>/dev/null | tail -1 | cut -d" " -f3-)
echo "e2e: try-listen on the folder played ($before -> $after bytes of sound, channel peaks $peak)"

# 5. Edits still open across a weekday click and a quick click on "保存" (the scheduler was
# stopped by the question of step 2). Tomorrow is the weekday after today.
tomorrow=$((today % 7 + 1))
next=$(((tomorrow - 1) * 50 + 1))
edit_cell() {  # row, column, text
  cell "$1" "$2" 2
  key ctrl+a
  xdotool type --delay 30 "$3"
}
kept_event=$(stored "$next" 5)
edit_cell 1 4 "LEAKED"
weekday_button "$tomorrow"
key Return
save_button
shot 5-typed-then-weekday
stored_is "$first" 5 "LEAKED" || fail "today's event holds '$(stored "$first" 5)'"
holds "$next" 5 "$kept_event" || fail "tomorrow's event became '$(stored "$next" 5)'"
weekday_button "$today"
echo "e2e: an edit open across a weekday click was saved into today, tomorrow kept '$kept_event'"

kept_time=$(stored $((next + 2)) 2)
edit_cell 3 1 "7:5:0"
weekday_button "$tomorrow"
box=$(box_window "Marlovex智能公共广播系统 提示您") || fail "no error box for 7:5:0 at the weekday click"
shot 5-wrong-time-then-weekday
key Return
gone "$box" || fail "the error box stays after Return"
wait_focus "$window" || fail "the main window did not get the focus back"
stored_is $((first + 2)) 2 "" || fail "today's refused time holds '$(stored $((first + 2)) 2)'"
holds $((next + 2)) 2 "$kept_time" || fail "tomorrow's time became '$(stored $((next + 2)) 2)'"
weekday_button "$today"
echo "e2e: 7:5:0 open across a weekday click was refused in today; tomorrow kept $kept_time"

# A refused time is never stored; the box may come before the release, which it then takes.
edit_cell 5 1 "7:5:0"
quick_save
box=$(box_window "Marlovex智能公共广播系统 提示您") || fail "no error box for 7:5:0 at a quick save"
shot 5-wrong-time-then-save
key Return
gone "$box" || fail "the error box stays after Return"
wait_focus "$window" || fail "the main window did not get the focus back"
holds $((first + 4)) 2 "7:5:0" && fail "a quick save stored the refused time 7:5:0"
save_button
stored_is $((first + 4)) 2 "" || fail "the emptied time cell saved as '$(stored $((first + 4)) 2)'"
echo "e2e: a quick click on 保存 never stored the refused time"

# The music cell holds an unsaved text; "播放" plays it and the end of the edit restores it.
edit_cell 6 2 "E2E.mp3"
key Return
choose_item 6 1
quick_save
shot 5-play-then-save
stored_is $((first + 5)) 3 "E2E.mp3" || fail "a quick save after 播放 stored '$(stored $((first + 5)) 3)'"
echo "e2e: a quick click on 保存 after 播放 stored the cell's own text"

# 6. Tooltips: none on a weekday button, the contact tip on "联系". A tooltip is a window of
# the program besides the main window and the tray icon.
tooltip_shown() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$window"); do
    [ "$(xwininfo -id "$id" | sed -n 's/.*Width: //p')" -gt 30 ] && return 0
  done
  return 1
}
hover 620 28  # the toolbar's empty end
hover $((36 + 2 * 51)) 28
sleep 2.5  # the toolkit shows a tooltip after well under a second of hovering
shot 6-weekday-hover
tooltip_shown && fail "a weekday button shows a tooltip"
hover 512 30
within 10 tooltip_shown || fail "联系 shows no tooltip"
shot 6-contact-hover
echo "e2e: a weekday button shows no tooltip; 联系 shows its tip"

"$build/tests/e2e/e2e_tool" close "$window"
wait_end "$app" || fail "closing the window did not end the program"
echo "e2e: done"
