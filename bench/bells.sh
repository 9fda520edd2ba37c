#!/usr/bin/env bash
# Figures of the real program ringing under Xvfb, sound to SDL's disk driver (not run by ctest):
#   the onset of a file bell, from its row's second to the first sample the device got, over
#   five bells (the scheduler's 200 ms phase, the 990 ms wait and the device's start);
#   CPU and resident memory over a minute of idle with the scheduler running and nothing
#   playing, once before the first bell and once after the last (the device closed again).
#   bench/bells.sh [BUILD_DIR]      (default build/plain; needs the e2e tools built there)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/plain}
bells=$build/tests/e2e/e2e_bells
tool=$build/tests/e2e/e2e_tool
source "$root/tests/e2e/desktop.sh"
start_window_manager

TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || exit 1
mkdir -p "$TOLLVANE_DRIVE_E"
sox -n -r 44100 -c 2 -b 16 "$TOLLVANE_DRIVE_E/tone.wav" synth 3 sine 440 gain -3 || exit 1

idle=${IDLE_SECONDS:-60}
runs=5
gap=6
first=$(( $(date +%s) + 5 + idle + 5 ))
weekday=$(( $(date -d "@$first" +%w) + 1 ))
rows=()
for i in $(seq 0 $((runs - 1))); do
  rows+=($((i + 1)) "$(date -d "@$((first + i * gap))" +%H:%M:%S)" 'E:\tone.wav' "2" "铃")
done
"$bells" plan "$tmp/program/打铃方案数据/默认方案.edb" "$weekday" "${rows[@]}" || exit 1

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$tmp/out.raw
(cd "$tmp/program" && exec ./tollvane) >"$tmp/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window "系统" "$app") || { echo "bells: no window" >&2; exit 1; }

cpu() { cat /proc/"$app"/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
measure_idle() {  # label
  local c0 c1 rss
  c0=$(cpu)
  sleep "$idle"
  c1=$(cpu)
  rss=$(sed -n 's/^VmRSS: *//p' "/proc/$app/status")
  echo "idle $1: CPU $(awk "BEGIN{printf \"%.3f\", ($c1 - $c0) / 1e7 / $idle}")% of one core over ${idle} s, resident memory $rss"
}

sleep 2
measure_idle "before the first bell"

onsets=()
for i in $(seq 0 $((runs - 1))); do
  second=$((first + i * gap))
  now=$(date +%s.%N)
  sleep "$(awk "BEGIN{d = $second - 1 - $now; print (d > 0 ? d : 0)}")"
  "$bells" watch "$tmp/out.raw" "$tmp/bell.log" $(( (gap - 1) * 1000 ))
  out=$("$bells" analyse "$tmp/out.raw" "$tmp/bell.log")
  read -r on _ <<<"$out"
  [ "$out" = silent ] && { echo "bells: bell $i was silent" >&2; exit 1; }
  onsets+=($(( on - second * 1000 )))
done
sorted=$(printf '%s\n' "${onsets[@]}" | sort -n)
echo "onset from the row's second to the first sample: median $(sed -n 3p <<<"$sorted") ms," \
  "min $(head -1 <<<"$sorted") ms, max $(tail -1 <<<"$sorted") ms (runs: ${onsets[*]})"

sleep 3  # the device closes once nothing has sounded for a while
measure_idle "after the bells"
"$tool" close "$window"
wait "$app"
