#!/usr/bin/env bash
# cmake --install under a prefix with a blank and a '$' in it: the program folder (program,
# bell files, plan folder with its list), the menu entry and the bell icon; then the program
# is started as the desktop starts it, from the entry's Exec, and shows its window.
#   install_e2e.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
tool=$build/tests/e2e/e2e_tool

source "$root/tests/e2e/desktop.sh"
start_window_manager

prefix="$tmp/home dir/\$HOME/.local"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || fail "cmake --install: $(cat "$tmp/install.log")"
folder=$prefix/lib/tollvane
[ -x "$folder/tollvane" ] || fail "no program in $folder"
[ "$(ls "$folder"/*.mp3 | wc -l)" = 7 ] || fail "not the seven bell files"
cmp -s "$folder/打铃方案数据/edb.ini" <(printf '默认方案' | iconv -f UTF-8 -t GBK) || fail "plan list"
[ -s "$prefix/share/icons/hicolor/scalable/apps/tollvane.svg" ] || fail "no icon"
entry=$prefix/share/applications/tollvane.desktop
grep -qx 'Icon=tollvane' "$entry" || fail "entry names no icon"

# An operator's plan list survives a second install.
printf 'A' >"$folder/打铃方案数据/edb.ini"
cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1 || fail "second install"
[ "$(cat "$folder/打铃方案数据/edb.ini")" = A ] || fail "a second install replaced the plan list"
printf '默认方案' | iconv -f UTF-8 -t GBK >"$folder/打铃方案数据/edb.ini"

# Exec as the desktop reads it: the format's string escapes, then the quoted argument.
exec_value=$(sed -n 's/^Exec=//p' "$entry")
unescaped=$(printf '%s' "$exec_value" | sed 's/\\\\/\\/g')
[[ $unescaped == \"*\" ]] || fail "Exec is not one quoted argument: $exec_value"
argument=$(printf '%s' "${unescaped:1:${#unescaped}-2}" | sed 's/\\\(["`$\\]\)/\1/g')
[ "$argument" = "$folder/tollvane" ] || fail "Exec names '$argument', not the program"
(cd / && at_program_clock "$argument") >"$tmp/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window "当前打铃方案是:默认方案" "$app") || fail "the launched program shows no window"
[ -s "$folder/打铃方案数据/默认方案.edb" ] || fail "the plan was not written in the program folder"
"$tool" close "$window"
wait "$app" || fail "exit code $? after closing"
echo "e2e: cmake --install laid out the program folder, the entry and the icon; the entry's Exec starts the program"
