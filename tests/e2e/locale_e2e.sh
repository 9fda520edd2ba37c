#!/usr/bin/env bash
# The window names under every kind of locale a system may have (none, C, POSIX, a UTF-8 one):
# the main window and a message box carry their captions as UTF-8 in both WM_NAME and
# _NET_WM_NAME, so that whatever reads either shows them right.
#   locale_e2e.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
tool=$build/tests/e2e/e2e_tool
caption="Marlovex智能公共广播系统  当前打铃方案是:默认方案"

source "$root/tests/e2e/desktop.sh"
start_window_manager
TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || fail "staging"

# Both names of the window as xprop prints them in a UTF-8 locale.
names_are() {  # window, text
  local want
  want=$(printf 'WM_NAME(UTF8_STRING) = "%s"\n_NET_WM_NAME(UTF8_STRING) = "%s"' "$2" "$2")
  [ "$(LC_ALL=C.UTF-8 xprop -id "$1" WM_NAME _NET_WM_NAME)" = "$want" ]
}
# The program with that locale (empty: none at all); app is its pid.
launch() {  # locale
  (
    [ -n "$1" ] && export LANG=$1
    at_program_clock "$tmp/program/tollvane"
  ) >>"$tmp/program.log" 2>&1 &
  app=$!
  pids+=($app)
}

for locale in "" C POSIX C.UTF-8; do
  shown=${locale:-none}
  launch "$locale"
  window=$(find_window "$caption" "$app") || fail "locale $shown: no window with the plan caption"
  names_are "$window" "$caption" ||
    fail "locale $shown: main window $(LC_ALL=C.UTF-8 xprop -id "$window" WM_NAME _NET_WM_NAME)"
  # A second copy's message box: a title set before the window is shown.
  first=$app
  launch "$locale"
  box=$(find_window "信息：" "$app") || fail "locale $shown: no message box of a second copy"
  names_are "$box" "信息：" ||
    fail "locale $shown: message box $(LC_ALL=C.UTF-8 xprop -id "$box" WM_NAME _NET_WM_NAME)"
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers Return
  wait "$app" || fail "locale $shown: the second copy ended with $?"
  "$tool" close "$window"
  wait "$first" || fail "locale $shown: exit code $? after closing"
  echo "e2e: locale $shown: WM_NAME and _NET_WM_NAME are the UTF-8 captions"
done
