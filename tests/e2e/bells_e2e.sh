#!/usr/bin/env bash
# The real program rings today's rows a few seconds ahead, with sound to SDL's disk driver:
#   1. a file bell "3+50": the sound starts about one second after the row's second (the
#      990 ms wait), lasts about two seconds (the countdown began before the wait), at half
#      amplitude; the caption holds "正在播放" and the path; a screenshot shows the countdown;
#   2. a built-in bell name: its file beside the program plays;
#   3. a folder bell: its files play in name order.
#   bells_e2e.sh BUILD_DIR SCREENSHOT.png
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shot=$2
bells=$build/tests/e2e/e2e_bells
tool=$build/tests/e2e/e2e_tool

source "$root/tests/e2e/desktop.sh"
start_window_manager
fail() {
  echo "e2e: FAIL: $*" >&2
  [ -f "$tmp/program.log" ] && sed 's/^/program: /' "$tmp/program.log" >&2
  exit 1
}
command -v sox >/dev/null || fail "sox is missing (scripts/install-deps)"

TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || fail "staging"
drive_e=$TOLLVANE_DRIVE_E
mkdir -p "$drive_e/铃声"
# A 440 Hz tone peaking at 0.708 of full scale; three short tones for the folder.
sox -n -r 44100 -c 2 -b 16 "$drive_e/tone.wav" synth 6 sine 440 gain -3 || fail "sox"
for f in a:523 b:659 c:784; do
  sox -n -r 44100 -c 2 -b 16 "$drive_e/铃声/${f%%:*}-mp3.wav" synth 1.2 sine "${f##*:}" gain -3
done

# Rows for today, the first one 8 seconds ahead, the others 8 seconds apart.
t0=$(( $(date +%s) + 8 ))
at() { date -d "@$1" +%H:%M:%S; }
weekday=$(( $(date -d "@$t0" +%w) + 1 ))
# The rows must all fall on today.
[ "$(date -d "@$t0" +%F)" = "$(date -d "@$((t0 + 16))" +%F)" ] || { sleep 30; exec "$0" "$@"; }
"$bells" plan "$tmp/program/打铃方案数据/默认方案.edb" "$weekday" \
  1 "$(at $t0)" 'E:\tone.wav' "3+50" "上课" \
  2 "$(at $((t0 + 8)))" "上课铃声" "3" "铃" \
  3 "$(at $((t0 + 16)))" 'E:\铃声' "5+100" "目录" || fail "writing the plan"

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/out.raw
(cd "$tmp/program" && exec ./tollvane) >"$tmp/program.log" 2>&1 &
app=$!
pids+=($app)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --all --onlyvisible --pid "$app" --name "当前打铃方案" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "the program ended at start-up"
  sleep 0.1
done
[ -n "$window" ] || fail "no window with the plan caption"

wait_until() {  # epoch seconds, with milliseconds
  local now
  now=$(date +%s.%N)
  local d
  d=$(awk "BEGIN{print $1 - $now}")
  awk "BEGIN{exit !($d > 0)}" && sleep "$d"
}

# Captures one bell: the disk driver's file and its growth from 1 s before the row's second.
capture() {  # name, row second
  wait_until "$(( $2 - 1 ))"
  "$bells" watch "$tmp/out.raw" "$tmp/$1.log" 7000
  cp "$tmp/out.raw" "$tmp/$1.raw" 2>/dev/null || : >"$tmp/$1.raw"
}
# Checks the captured sound: onset and end (ms after the row's second) within their windows.
judge() {  # name, row second, onset lo hi, end lo hi -> sets peak
  local out
  out=$("$bells" analyse "$tmp/$1.raw" "$tmp/$1.log")
  [ "$out" != silent ] || fail "$1: no sound came out"
  read -r on off pl pr <<<"$out"
  on=$(( on - $2 * 1000 ))
  off=$(( off - $2 * 1000 ))
  echo "e2e: $1: sound from +${on} ms to +${off} ms, peaks $pl $pr"
  [ "$on" -ge "$3" ] && [ "$on" -le "$4" ] || fail "$1: onset +$on ms, not within $3..$4"
  [ "$off" -ge "$5" ] && [ "$off" -le "$6" ] || fail "$1: end +$off ms, not within $5..$6"
  peak=$pl
}

# The countdown label's patch of the screen: its dark fraction.
geometry=$(xwininfo -id "$window")
wx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
wy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
label_ink() {  # screenshot file
  convert "$1" -crop "349x24+$((wx + 4))+$((wy + 615))" -colorspace gray -threshold 50% \
    -format "%[fx:1-mean]" info:
}
"$root/tests/e2e/screenshot.sh" "$tmp/before.png" || fail "screenshot"
ink_before=$(label_ink "$tmp/before.png")

# 1. The file bell.
capture file "$t0" &
watcher=$!
wait_until "$t0.9"
captions=""
for _ in $(seq 12); do
  captions+="$(xdotool getwindowname "$window")"$'\n'
  sleep 0.05
done
wait_until "$(( t0 + 2 )).3"
"$root/tests/e2e/screenshot.sh" "$shot" || fail "screenshot"
ink_during=$(label_ink "$shot")
wait "$watcher"
grep -qF "$(at $t0)  上课  正在播放  E:\tone.wav" <<<"$captions" ||
  fail "the caption did not show the bell: $(sort -u <<<"$captions" | tr '\n' '|')"
echo "e2e: caption during the bell: $(grep -m1 正在播放 <<<"$captions")"
awk "BEGIN{exit !($ink_during > $ink_before + 0.02)}" ||
  fail "no countdown text on the screen (ink $ink_before before, $ink_during during)"
echo "e2e: screenshot $shot shows the countdown text (ink $ink_before -> $ink_during)"
judge file "$t0" 900 1350 2700 3400
awk "BEGIN{exit !($peak > 0.30 && $peak < 0.40)}" || fail "file: peak $peak, not half of 0.708"

# 2. The built-in bell name: 上课铃声.mp3 beside the program.
capture builtin "$((t0 + 8))"
judge builtin "$((t0 + 8))" 900 1350 2700 3400

# 3. The folder bell: a, b, c in name order, then a again until the countdown ends.
wait_until "$((t0 + 16))"
names=""
for _ in $(seq 70); do
  n=$(xdotool getwindowname "$window" | grep -o '[abc]-mp3\.wav$')
  [ -n "$n" ] && [ "$n" != "${names##* }" ] && names+=" $n"
  sleep 0.1
done
names=${names# }
echo "e2e: folder files in the caption: $names"
[[ "$names" == "a-mp3.wav b-mp3.wav c-mp3.wav a-mp3.wav"* ]] || fail "folder order: $names"

"$tool" close "$window"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo "e2e: bells rang and the program ended with exit code 0"
