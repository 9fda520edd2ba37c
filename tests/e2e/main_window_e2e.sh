#!/usr/bin/env bash
# The real program in a temporary program folder under Xvfb with openbox, with trayer as the
# tray host: the window's outer size with the frame is its design size, centred on the screen,
# with the plan caption and no maximising; a tray click and a message to the label's endpoint
# each hide and show it, and closing it ends the program with exit code 0.
#   main_window_e2e.sh BUILD_DIR SCREENSHOT.png
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shot=$2
tool=$build/tests/e2e/e2e_tool
caption="Marlovex智能公共广播系统  当前打铃方案是:默认方案"

source "$root/tests/e2e/desktop.sh"
start_window_manager

TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || fail "staging"
(at_program_clock "$tmp/program/tollvane") >"$tmp/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window "$caption" "$app") || fail "no window with the plan caption"

map_state() { xwininfo -id "$window" | sed -n 's/.*Map State: //p'; }
in_state() { [ "$(map_state)" = "$1" ]; }
wait_state() { within 30 in_state "$1"; }

# The frame with the window in it: "width height x y" once openbox has framed it.
frame() {
  local info extents left right top bottom
  info=$(xwininfo -id "$window")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  echo "$(($(sed -n 's/.*Width: //p' <<<"$info") + left + right))" \
    "$(($(sed -n 's/.*Height: //p' <<<"$info") + top + bottom))" \
    "$(($(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") - left))" \
    "$(($(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info") - top))"
}
placed() { [ "$(frame)" = "650 688 187 40" ]; }
within 30 placed
read -r width height x y < <(frame)
[ "${width:-}" = 650 ] && [ "${height:-}" = 688 ] || fail "outer size ${width:-}x${height:-}, not 650x688"
[ "$x" = 187 ] && [ "$y" = 40 ] || fail "frame at $x,$y, not centred"
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption"
xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the frame offers maximising"
echo "e2e: under openbox the outer size is ${width}x${height} at $x,$y, no maximising, caption $caption"

wait_focus "$window" || fail "the window did not get the focus"
sleep 1  # let it paint
"$root/tests/e2e/screenshot.sh" "$shot" || fail "screenshot"
echo "e2e: screenshot $shot"

# The tray icon: a small window of the program, embedded in trayer.
icon=""
for _ in $(seq 300); do
  for w in $(xdotool search --pid "$app" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    info=$(xwininfo -id "$w")
    grep -q "IsViewable" <<<"$info" || continue
    iw=$(sed -n 's/.*Width: //p' <<<"$info")
    [ "$iw" -le 64 ] && icon=$w && break
  done
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon"
xdotool mousemove --window "$icon" 4 4 click 1
wait_state IsUnMapped || fail "a tray click did not hide the window"
xdotool mousemove --window "$icon" 4 4 click 3
sleep 0.3
[ "$(map_state)" = IsUnMapped ] || fail "a right click changed the window"
# A double click releases the button twice: shown and hidden again.
xdotool mousemove --window "$icon" 4 4 click --repeat 2 --delay 80 1
sleep 0.6
[ "$(map_state)" = IsUnMapped ] || fail "a double click did not leave the window as it was"
xdotool mousemove --window "$icon" 4 4 click 1
wait_state IsViewable || fail "a tray click did not show the window"
echo "e2e: tray clicks hide and show the window; a double click leaves it as it was"

# The label's endpoint: only the same user reaches it.
[ "$(stat -c %a "$XDG_RUNTIME_DIR/tollvane")" = 700 ] || fail "endpoint folder is not 0700"
label=$(( (1 << 30) | ((app & 0x3FFFFF) << 8) | 2 ))
[ -S "$XDG_RUNTIME_DIR/tollvane/$label" ] || fail "no endpoint for the label"
"$tool" notify "$label" $((0x8075)) 0 0 || fail "message to the label"
wait_state IsUnMapped || fail "the label's message did not hide the window"
"$tool" notify "$label" $((0x8075)) 1 2 || fail "message to the label"
wait_state IsViewable || fail "the label's message did not show the window"
echo "e2e: messages to the label hide and show the window"

handle=$(( (1 << 30) | ((app & 0x3FFFFF) << 8) ))
"$tool" alive "$handle" || fail "the window's handle names no live endpoint"

"$tool" close "$window"
wait_end "$app" || fail "closing the window did not end the program"
wait "$app"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after closing"
[ -z "$(ls -A "$XDG_RUNTIME_DIR/tollvane")" ] || fail "endpoints left behind"
"$tool" alive "$handle" && fail "the handle of a closed window still names an endpoint"
echo "e2e: closing the window ended the program with exit code 0"
