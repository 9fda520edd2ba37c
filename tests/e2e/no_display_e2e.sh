#!/usr/bin/env bash
# Started where there is no X11 display (a text console, ssh, Wayland without XWayland), the
# program says so in exactly one line on standard error, writes nothing else and ends with the
# exit code of a window that cannot be built (255).
#   no_display_e2e.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
tmp=$(mktemp -d /tmp/tollvane-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
TOLLVANE_BUILD_DIR=$build "$root/scripts/stage" "$tmp/program" >/dev/null || exit 1
line="tollvane: no X11 display (DISPLAY is not set): start it in an X11 desktop session or under XWayland. / 没有 X11 显示（未设置 DISPLAY）：请在 X11 桌面会话或 XWayland 下启动。"

# Each case: the display variables that are set.
for displays in "" "WAYLAND_DISPLAY=wayland-0" "DISPLAY=" "DISPLAY= WAYLAND_DISPLAY=wayland-0"; do
  rm -rf "$tmp/config"
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$tmp/config" $displays \
    "$tmp/program/tollvane" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" = 255 ] || { echo "FAIL: '$displays': exit code $rc"; cat "$tmp/err"; exit 1; }
  [ ! -s "$tmp/out" ] && [ "$(cat "$tmp/err")" = "$line" ] && [ "$(wc -l <"$tmp/err")" = 1 ] ||
    { echo "FAIL: '$displays': wrote"; cat "$tmp/out" "$tmp/err"; exit 1; }
  [ ! -e "$tmp/config" ] || { echo "FAIL: '$displays': wrote $(find "$tmp/config")"; exit 1; }
  echo "e2e: no display (${displays:-nothing set}): one line, exit code 255"
done
