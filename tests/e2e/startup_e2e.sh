#!/usr/bin/env bash
# The real program's start-up, settings and plans in a temporary program folder under Xvfb
# with openbox, driven with the mouse and the keyboard like a user:
#   1. a first start writes exactly "[是否出错]\r\nA=0" and shows the plan caption;
#   2. a second copy shows "Tollvane软件正在运行,请看任务栏!", ends with exit code 0 and
#      leaves the first copy, the configuration and the value store as they were; the same
#      for a second copy started without XDG_RUNTIME_DIR (as from cron, su or ssh);
#   3. the autostart entry comes and goes with its check box;
#   4. choosing another plan in the list restarts the program on it, one copy afterwards;
#   5. a plan cut below 280 records ends the start with the database message and exit code 0,
#      and the next start rebuilds it with 360 records, the cut file kept beside it;
#   6. the scheduled power-off at its second calls the command that stands in for systemctl;
#   7. a copy killed with SIGKILL leaves its record behind, and the next start runs;
#   8. three starts one after another, each the first process of a pid namespace of its own
#      (so each gets the pid of the one before), each show the window;
#   9. a program folder with a backslash in its name ("school\bells") starts on its plan.
#   startup_e2e.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
tool=$build/tests/e2e/e2e_tool

source "$root/tests/e2e/desktop.sh"
start_window_manager
gbk() { printf "$1" | iconv -f UTF-8 -t GBK; }

program=$tmp/program
config=$TOLLVANE_DRIVE_C/daling.ini
store=$XDG_CONFIG_HOME/tollvane/values.ini
plans=$program/打铃方案数据
TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$program" >/dev/null || fail "staging"
gbk '默认方案\r\n第二方案' >"$plans/edb.ini"
caption="Marlovex智能公共广播系统  当前打铃方案是:"

# Starts the program; app is its pid.
launch() {
  (cd "$program" && at_program_clock ./tollvane) >>"$tmp/program.log" 2>&1 &
  app=$!
  pids+=($app)
}
# The copies of this program folder's program that run now.
copies() {
  local n=0
  for p in $(pgrep -x tollvane); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$program/tollvane" ] && n=$((n + 1))
  done
  echo "$n"
}
ended_with() {  # pid, code (checked for a child of this shell only)
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || break
    # A restarted copy is no child of ours: once it ends, nobody here reaps it.
    [ "$(ps -o stat= -p "$1" 2>/dev/null)" = Z ] && return 0
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && return 1
  wait "$1" 2>/dev/null
  local rc=$?
  [ "$rc" = 127 ] || [ "$rc" = "$2" ]
}
press_return() {  # window
  xdotool windowactivate --sync "$1" 2>/dev/null
  xdotool key --clearmodifiers Return
}
# Clicks at x, y of the window's client area.
click_at() {  # window, x, y
  local info ox oy
  info=$(xwininfo -id "$1")
  ox=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  oy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  xdotool mousemove --sync $((ox + $2)) $((oy + $3)) click 1
}
close_program() {  # window, pid
  "$tool" close "$1"
  ended_with "$2" 0 || fail "closing the window did not end the program"
}
# Design places in the client area: the settings button of the toolbar, and on the settings
# page (the tab at 1, 56, its group box at 2, 1 inside it) the autostart box and the plan list.
settings_button=(406 28)
autostart_box=(70 99)
plan_list=(511 145)

# 1. First start.
launch
window=$(find_window "$caption默认方案" "$app") || fail "first start: no window with the plan caption"
cmp -s "$config" <(gbk '[是否出错]\r\nA=0') || fail "first start: configuration file is $(od -c "$config")"
[ -f "$plans/默认方案.edb" ] && [ "$(stat -c %s "$plans/默认方案.edb")" = 114236 ] ||
  fail "first start: no built-in plan written"
[ "$(stat -c %a "$TOLLVANE_DRIVE_C")" = 700 ] || fail "drive root not created with mode 0700"
echo "e2e: first start: configuration \"[是否出错]\\r\\nA=0\", caption $caption默认方案"

# The program folder's entries with their full times, and the folder's own: not "..", which is
# $tmp and changes with the logs written there.
folder_state() { ls -lA --full-time "$program" "$plans" && ls -ld --full-time "$program"; }

# 2. A second copy, started with the words before the program (an environment of its own).
second_copy() {  # what, words...
  local what=$1 second box before_store before_config before_folder
  shift
  before_store=$(cat "$store") before_config=$(cat "$config")
  before_folder=$(folder_state | md5sum)
  (cd "$program" && at_program_clock "$@" ./tollvane) >"$tmp/second.log" 2>&1 &
  second=$!
  pids+=($second)
  box=$(find_window "信息：" "$second") || fail "$what: no message box"
  xdotool search --all --onlyvisible --pid "$second" --name "当前打铃方案" >/dev/null &&
    fail "$what: its main window is shown"
  press_return "$box"
  ended_with "$second" 0 || fail "$what: did not end with exit code 0"
  [ "$(cat "$store")" = "$before_store" ] || fail "$what: value store changed"
  [ "$(cat "$config")" = "$before_config" ] || fail "$what: configuration changed"
  [ "$(folder_state | md5sum)" = "$before_folder" ] || fail "$what: program folder changed"
  kill -0 "$app" && xdotool getwindowname "$window" >/dev/null || fail "$what: first copy gone"
  [ "$(copies)" = 1 ] || fail "$what: $(copies) copies run"
  echo "e2e: $what showed its message, ended with exit code 0 and wrote nothing"
}
second_copy "a second copy"
second_copy "a second copy without XDG_RUNTIME_DIR" env -u XDG_RUNTIME_DIR

# 3. The autostart entry with its check box.
entry="$XDG_CONFIG_HOME/autostart/Tollvane系统V8.8.desktop"
click_at "$window" "${settings_button[@]}"
# The settings page asks first whether to stop the running scheduler: Yes.
box=$(find_window "Tollvane系统 提示您" "$app") || fail "settings page: no question"
press_return "$box"
sleep 0.5
click_at "$window" "${autostart_box[@]}"
box=$(find_window "信息：" "$app") || fail "autostart: no message after checking"
press_return "$box"
[ -f "$entry" ] || fail "autostart: no entry"
grep -qx "Exec=\"$program/tollvane\"" "$entry" || fail "autostart: Exec is $(grep Exec "$entry")"
sleep 0.3
click_at "$window" "${autostart_box[@]}"
box=$(find_window "信息：" "$app") || fail "autostart: no message after unchecking"
press_return "$box"
[ -e "$entry" ] && fail "autostart: entry left after unchecking"
echo "e2e: the autostart entry appeared and disappeared with its check box"

# 4. Another plan chosen with the mouse: the program restarts on it.
sleep 0.3
click_at "$window" "${plan_list[@]}"
popup=""
for _ in $(seq 300); do
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    info=$(xwininfo -id "$w")
    h=$(sed -n 's/.*Height: //p' <<<"$info")
    [ "$h" -ge 30 ] && [ "$h" -le 200 ] && popup=$w && break
  done
  [ -n "$popup" ] && break
  sleep 0.1
done
[ -n "$popup" ] || fail "plan list: it did not open"
info=$(xwininfo -id "$popup")
px=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
py=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
pw=$(sed -n 's/.*Width: //p' <<<"$info")
ph=$(sed -n 's/.*Height: //p' <<<"$info")
xdotool mousemove --sync $((px + pw / 2)) $((py + ph * 3 / 4)) click 1
ended_with "$app" 0 || fail "plan choice: the first copy did not end with exit code 0"
window=$(find_window "$caption第二方案" "") || fail "plan choice: no restarted window"
app=$(xdotool getwindowpid "$window")
pids+=($app)
sleep 0.5
[ "$(copies)" = 1 ] || fail "plan choice: $(copies) copies run"
[ -e "$program/1.bat" ] && fail "plan choice: the restart script is left"
echo "e2e: choosing 第二方案 restarted the program on it; one copy runs"

# 5. A plan cut below 280 records.
close_program "$window" "$app"
plan=$plans/第二方案.edb
head -c $((476 + 279 * 316)) "$plan" >"$tmp/cut" && printf '\x17\x01\x00\x00' |
  dd of="$tmp/cut" bs=1 seek=16 conv=notrunc status=none && cp "$tmp/cut" "$plan"
launch
box=$(find_window "Marlovex智能公共广播系统 提示您" "$app") || fail "cut plan: no database message"
xdotool search --all --onlyvisible --pid "$app" --name "当前打铃方案" >/dev/null &&
  fail "cut plan: the main window is shown"
press_return "$box"
ended_with "$app" 0 || fail "cut plan: did not end with exit code 0"
grep -q "A=1" <(iconv -f GBK -t UTF-8 "$config" | sed -n '/\[是否出错\]/,/^\[/p') ||
  fail "cut plan: the damage flag is not set"
launch
window=$(find_window "$caption第二方案" "$app") || fail "cut plan: the next start shows no window"
[ "$(stat -c %s "$plan")" = 114236 ] || fail "cut plan: not rebuilt with 360 records"
grep -q "A=0" <(iconv -f GBK -t UTF-8 "$config" | sed -n '/\[是否出错\]/,/^\[/p') ||
  fail "cut plan: the damage flag is not cleared"
kept=("$plans"/第二方案.edb.damaged-*)
[ "${#kept[@]}" = 1 ] && cmp -s "${kept[0]}" "$tmp/cut" || fail "cut plan: not kept beside the rebuilt one (${kept[*]})"
close_program "$window" "$app"
echo "e2e: a plan of 279 records ended the start with the database message; the next start rebuilt it and kept $(basename "${kept[0]}")"

# 6. The scheduled power-off at its second calls the recorder.
recorder=$tmp/poweroff
printf '#!/bin/sh\necho "$@" >>"%s"\ndate +%%s >>"%s"\n' "$tmp/poweroff.log" "$tmp/poweroff.at" >"$recorder"
chmod +x "$recorder"
# Far enough ahead for a slow start to show the window first.
at=$(( $(program_now) + 10 ))
h=$(date -d "@$at" +%-H) m=$(date -d "@$at" +%-M) s=$(date -d "@$at" +%-S)
gbk "[是否出错]\r\nA=0\r\n[方案选中]\r\n方案=1\r\n[定时关机]\r\n时=$(( (h + 23) % 24 ))\r\n分=$(( (m + 59) % 60 ))\r\n秒=$(( (s + 59) % 60 ))\r\n是否=是\r\n" >"$config"
export TOLLVANE_POWEROFF_COMMAND=$recorder
launch
unset TOLLVANE_POWEROFF_COMMAND
window=$(find_window "$caption第二方案" "$app") || fail "power-off: no window"
within 30 test -s "$tmp/poweroff.log"
sleep 1.5
[ "$(cat "$tmp/poweroff.log" 2>/dev/null)" = "poweroff --ignore-inhibitors" ] ||
  fail "power-off: requests were '$(cat "$tmp/poweroff.log" 2>/dev/null)'"
[ "$(cat "$tmp/poweroff.at")" -ge "$at" ] && [ "$(cat "$tmp/poweroff.at")" -le $((at + 1)) ] ||
  fail "power-off: requested at $(cat "$tmp/poweroff.at"), not at its second $at"
close_program "$window" "$app"
echo "e2e: the scheduled power-off at $(date -d "@$at" +%T) called the recorder once"

# 7. A copy killed with SIGKILL: its record stays, and the next start runs.
launch
find_window "$caption第二方案" "$app" >/dev/null || fail "SIGKILL: no window"
killed_record=$(cat "$store")
{ kill -KILL "$app" && wait "$app"; } 2>/dev/null
launch
window=$(find_window "$caption第二方案" "$app") || fail "SIGKILL: the next start shows no window"
[ "$(cat "$store")" != "$killed_record" ] || fail "SIGKILL: the next start did not store its own handle"
close_program "$window" "$app"
echo "e2e: after a copy was killed with SIGKILL, the next start ran"

# 8. Starts that each get the pid of the start before: the first process of a pid namespace.
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  for n in 1 2 3; do
    (cd "$program" && at_program_clock unshare --pid --fork --mount-proc ./tollvane) >>"$tmp/program.log" 2>&1 &
    app=$!
    pids+=($app)
    # The window names the pid inside the namespace: looked up by its caption alone.
    window=$(find_window "$caption第二方案" "") || fail "pid namespace, start $n: no window"
    close_program "$window" "$app"
  done
  echo "e2e: three starts with the same pid, one after another, each showed the window"
else
  echo "e2e: SKIPPED the starts in pid namespaces: unshare --pid --fork --mount-proc is refused here"
fi

# 9. A program folder whose name holds a backslash.
program=$tmp/'school\bells'
plans=$program/打铃方案数据
TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$program" >/dev/null || fail "staging into school\\bells"
launch
window=$(find_window "$caption默认方案" "$app") || fail "school\\bells: no window with the plan caption"
[ "$(stat -c %s "$plans/默认方案.edb")" = 114236 ] || fail "school\\bells: the plan is not in the folder"
[ -e "$tmp/school" ] && fail "school\\bells: a folder school was made"
close_program "$window" "$app"
echo "e2e: a program folder named school\\bells started on its plan"
