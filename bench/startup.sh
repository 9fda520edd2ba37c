#!/usr/bin/env bash
# Start-up and idle figures of the real program under Xvfb with openbox (not run by ctest):
#   time from the start of the process to its window being shown (median of 5 starts),
#   resident memory with the window shown, and CPU used over 10 s of idle with the
#   200 ms scheduler timer running.
#   bench/startup.sh [BUILD_DIR]      (default build/plain; needs the e2e tool built there)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/plain}
tool=$build/tests/e2e/e2e_tool
source "$root/tests/e2e/desktop.sh"
start_window_manager

TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || exit 1

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
start() {
  local t0
  t0=$(now_ms)
  "$tmp/program/tollvane" >/dev/null 2>&1 &
  app=$!
  window=$(find_window "系统" "$app" 0.005) || { echo "startup: no window" >&2; exit 1; }
  shown_ms=$(( $(now_ms) - t0 ))
}
stop() {
  "$tool" close "$window"
  wait "$app"
}

times=()
for _ in 1 2 3 4 5; do
  start
  times+=("$shown_ms")
  stop
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)

start
sleep 2
rss=$(sed -n 's/^VmRSS: *//p' "/proc/$app/status")
# Nanoseconds on the CPU, summed over the program's threads.
cpu() { cat /proc/"$app"/task/*/schedstat | awk '{s += $1} END {printf "%d", s}'; }
c0=$(cpu)
sleep 10
c1=$(cpu)
stop
cpu_ms=$(awk "BEGIN{printf \"%.1f\", ($c1 - $c0) / 1e6}")

echo "start to window shown: median ${median} ms (runs: ${times[*]})"
echo "resident memory with the window shown: $rss"
echo "CPU over 10 s idle with the 200 ms timer: ${cpu_ms} ms ($(awk "BEGIN{printf \"%.3f\", $cpu_ms / 100}")% of one core)"
