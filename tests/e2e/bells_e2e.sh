#!/usr/bin/env bash
# The real program rings today's rows a few seconds ahead, with sound to SDL's disk driver:
#   1. a file bell "3+50": the sound starts about one second after the row's second (the
#      990 ms wait), lasts about two seconds (the countdown began before the wait), heard at
#      half amplitude; the caption holds "正在播放" and the path; a screenshot shows the countdown;
#   2. a built-in bell name: its file beside the program plays;
#   3. a folder bell: its files play in name order;
#   4. a folder bell whose second file is no sound at all: the third one sounds after the first
#      (sox on the output), and the caption never names the bad one.
#   bells_e2e.sh BUILD_DIR SCREENSHOT.png
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shot=$2
bells=$build/tests/e2e/e2e_bells
tool=$build/tests/e2e/e2e_tool

source "$root/tests/e2e/desktop.sh"
start_window_manager
command -v sox >/dev/null || fail "sox is missing (scripts/install-deps)"

TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || fail "staging"
drive_e=$TOLLVANE_DRIVE_E
mkdir -p "$drive_e/铃声"
# A 440 Hz tone peaking at 0.708 of full scale; three short tones for the folder.
sox -n -r 44100 -c 2 -b 16 "$drive_e/tone.wav" synth 6 sine 440 gain -3 || fail "sox"
for f in a:523 b:659 c:784; do
  sox -n -r 44100 -c 2 -b 16 "$drive_e/铃声/${f%%:*}-mp3.wav" synth 1.2 sine "${f##*:}" gain -3
done
# Tones of their own for the folder with a bad file, so its sound is told from the folder's above.
mkdir -p "$drive_e/坏文件"
for f in a:330 c:1200; do
  sox -n -r 44100 -c 2 -b 16 "$drive_e/坏文件/${f%%:*}-mp3.wav" synth 1.2 sine "${f##*:}" gain -3
done
: >"$drive_e/坏文件/b-mp3.wav"

# Rows for today, the first one 10 seconds ahead (a slow start has shown the window by then),
# the others 8 seconds apart. The script counts in this machine's seconds; the rows hold the
# program's time of day.
t0=$(( $(date +%s) + 10 ))
at() { date -d "@$(( $1 + clock_offset ))" +%H:%M:%S; }
weekday=$(( $(date -d "@$(program_now)" +%w) + 1 ))
"$bells" plan "$tmp/program/打铃方案数据/默认方案.edb" "$weekday" \
  1 "$(at $t0)" 'E:\tone.wav' "3+50" "上课" \
  2 "$(at $((t0 + 8)))" "上课铃声" "3" "铃" \
  3 "$(at $((t0 + 16)))" 'E:\铃声' "5+100" "目录" \
  4 "$(at $((t0 + 30)))" 'E:\坏文件' "5" "坏目录" || fail "writing the plan"

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/out.raw
(cd "$tmp/program" && at_program_clock ./tollvane) >"$tmp/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window "当前打铃方案" "$app") || fail "no window with the plan caption"

wait_until() {  # epoch seconds, with milliseconds
  local now
  now=$(date +%s.%N)
  local d
  d=$(awk "BEGIN{print $1 - $now}")
  awk "BEGIN{exit !($d > 0)}" && sleep "$d"
}
before() {  # epoch seconds: whether it is not that time yet
  awk "BEGIN{exit !($(date +%s.%N) < $1)}"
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

# The countdown label's patch of the screen, where openbox placed the window: its dark fraction.
wait_focus "$window" || fail "the window did not get the focus"
geometry=$(xwininfo -id "$window")
wx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
wy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
label_ink() {  # screenshot file
  convert "$1" -crop "349x24+$((wx + 4))+$((wy + 615))" -colorspace gray -threshold 50% \
    -format "%[fx:1-mean]" info:
}
# The patch before the bell, once the window has painted it (black until then).
while :; do
  "$root/tests/e2e/screenshot.sh" "$tmp/before.png" || fail "screenshot"
  ink_before=$(label_ink "$tmp/before.png")
  awk "BEGIN{exit !($ink_before < 0.5)}" && break
  before "$t0" || fail "the window was not painted before the bell (ink $ink_before)"
  sleep 0.1
done

# 1. The file bell. The caption and the countdown are looked for while it sounds (until
# about 3 s after the row's second), however late the look begins under load.
capture file "$t0" &
watcher=$!
wait_until "$t0.5"
playing="$(at $t0)  上课  正在播放  E:\tone.wav"
captions=""
while before "$((t0 + 4))"; do
  captions+="$(xdotool getwindowname "$window")"$'\n'
  grep -qF "$playing" <<<"$captions" && break
  sleep 0.05
done
wait_until "$(( t0 + 1 )).3"
while :; do
  "$root/tests/e2e/screenshot.sh" "$shot" || fail "screenshot"
  ink_during=$(label_ink "$shot")
  awk "BEGIN{exit !($ink_during > $ink_before + 0.02)}" && break
  before "$((t0 + 3))" || break
done
wait "$watcher"
grep -qF "$playing" <<<"$captions" ||
  fail "the caption did not show the bell: $(sort -u <<<"$captions" | tr '\n' '|')"
echo "e2e: caption during the bell: $(grep -m1 正在播放 <<<"$captions")"
awk "BEGIN{exit !($ink_during > $ink_before + 0.02)}" ||
  fail "no countdown text on the screen (ink $ink_before before, $ink_during during)"
echo "e2e: screenshot $shot shows the countdown text (ink $ink_before -> $ink_during)"
# A loaded machine starts the device late, never early: the upper bounds leave room for that.
judge file "$t0" 900 1600 2700 3650
awk "BEGIN{exit !($peak > 0.30 && $peak < 0.40)}" || fail "file: peak $peak, not half of 0.708"

# 2. The built-in bell name: 上课铃声.mp3 beside the program.
capture builtin "$((t0 + 8))"
judge builtin "$((t0 + 8))" 900 1600 2700 3650

# 3. The folder bell: a, b, c in name order, then a again until the countdown ends.
wait_until "$((t0 + 16))"
names=""
while before "$((t0 + 26))"; do
  n=$(xdotool getwindowname "$window" | grep -o '[abc]-mp3\.wav$')
  [ -n "$n" ] && [ "$n" != "${names##* }" ] && names+=" $n"
  [[ "$names" == " a-mp3.wav b-mp3.wav c-mp3.wav a-mp3.wav"* ]] && break
  sleep 0.1
done
names=${names# }
echo "e2e: folder files in the caption: $names"
[[ "$names" == "a-mp3.wav b-mp3.wav c-mp3.wav a-mp3.wav"* ]] || fail "folder order: $names"

# 4. The folder with a bad file: a, then c after the bad b, each at its own frequency.
band_peak() {  # raw capture, band in Hz: the peak of what sounded within that band
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n sinc -n 8192 "$2" stat 2>&1 |
    awk '/^Maximum amplitude/ {print $3}'
}
capture bad "$((t0 + 30))" &
watcher=$!
captions=""
while before "$((t0 + 37))"; do
  captions+="$(xdotool getwindowname "$window")"$'\n'
  sleep 0.1
done
wait "$watcher"
grep -qF '文件\b-mp3.wav' <<<"$captions" && fail "the caption named the bad file"
grep -qF '文件\c-mp3.wav' <<<"$captions" ||
  fail "the caption never named the file after the bad one: $(sort -u <<<"$captions" | tr '\n' '|')"
# A tone of 0.708 keeps about 0.76 in its band; the other tones' edges leave below 0.2 there.
first=$(band_peak "$tmp/bad.raw" 250-420)
third=$(band_peak "$tmp/bad.raw" 1000-1500)
echo "e2e: folder with a bad file: peak $first about 330 Hz (a), $third about 1200 Hz (c)"
awk "BEGIN{exit !($first > 0.5)}" || fail "the first file of the folder did not sound"
awk "BEGIN{exit !($third > 0.5)}" || fail "the file after the bad one did not sound"

"$tool" close "$window"
wait_end "$app"
wait "$app"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after closing"
echo "e2e: bells rang and the program ended with exit code 0"
