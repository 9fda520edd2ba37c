#!/usr/bin/env bash
# Counts the system calls the engine makes for one weekday load and one weekday save (as the
# timetable does them), by running the command driver under strace -c -f with and without the
# work and subtracting. Usage: count_weekday_syscalls.sh path/to/dbdriver
set -euo pipefail
driver=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
plan=$(hex "$work/plan.edb")
time=$(hex "09:00:00")
echo "defaultplan $plan" | "$driver" >/dev/null

{ echo "open $plan"; echo close; } >"$work/base.txt"
{ echo "open $plan"; echo "goto int:51"
  for _ in $(seq 50); do for f in 2 3 4 5; do echo "read #$f"; done; echo skip; done
  echo close; } >"$work/load.txt"
{ echo "open $plan"; echo "goto int:51"
  for _ in $(seq 50); do for f in 2 3 4 5; do echo "write #$f text:$time"; done; echo skip; done
  echo close; } >"$work/save.txt"

# The engine's file operations only: the driver's own stdin reads and stdout writes use read
# and write, which the engine never calls (it reads and writes with pread and pwrite).
calls() {  # script -> "syscall count" lines
  strace -f -c -o "$work/out" "$driver" <"$1" >/dev/null
  awk '$NF ~ /^(fcntl|pread64|pwrite64|lseek|newfstatat|fstat|_llseek)$/ { print $NF, $4 }' \
    "$work/out"
}
calls "$work/base.txt" >"$work/base.n"
for what in load save; do
  calls "$work/$what.txt" >"$work/$what.n"
  echo "weekday $what:"
  awk 'NR == FNR { base[$1] = $2; next } { d = $2 - base[$1]; total += d; print "  " $1, d }
       END { print "  total", total }' "$work/base.n" "$work/$what.n"
done
