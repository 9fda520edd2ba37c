#!/usr/bin/env bash
# The README's way to start the program on a fresh copy: scripts/run in an empty build folder
# builds the program target alone, lays out the program folder and starts the program, whose
# window appears; cmake --install of that build lays out the program folder as well.
#   run_e2e.sh BUILD_DIR   (whose e2e_tool closes the window)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$1/tests/e2e/e2e_tool
caption="Marlovex智能公共广播系统  当前打铃方案是:默认方案"

source "$root/tests/e2e/desktop.sh"
start_window_manager

# Only the program runs on the program's clock; the build runs on the machine's.
export TOLLVANE_BUILD_DIR=$tmp/build TOLLVANE_HOME=$tmp/program FAKETIME_ONLY_CMDS=tollvane
export TOLLVANE_JOBS=${TOLLVANE_JOBS:-4}
(at_program_clock "$root/scripts/run") >"$tmp/run.log" 2>&1 &
app=$!
pids+=($app)
# scripts/run ends in the program itself: the same process, once it is staged.
staged() { [ -x "$tmp/program/tollvane" ] || ended "$app"; }
within 1200 staged || fail "scripts/run did not stage the program"
window=$(find_window "$caption" "$app") || fail "scripts/run: no window ($(tail -n 5 "$tmp/run.log"))"
[ "$(ls "$tmp/program"/*.mp3 | wc -l)" = 7 ] || fail "scripts/run: not the seven bell files"
"$tool" close "$window"
wait "$app" || fail "exit code $? after closing"
echo "e2e: scripts/run built the program alone in an empty build folder and its window appeared"

prefix=$tmp/prefix
cmake --install "$TOLLVANE_BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  fail "cmake --install after scripts/run"
[ -x "$prefix/lib/tollvane/tollvane" ] && [ "$(ls "$prefix/lib/tollvane"/*.mp3 | wc -l)" = 7 ] ||
  fail "cmake --install after scripts/run: no program folder"
echo "e2e: cmake --install after scripts/run laid out the program folder"
