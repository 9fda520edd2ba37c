# Sourced by the scripts that run the real program: a temporary folder $tmp that holds every
# root the program may touch, an Xvfb display of its own ($DISPLAY) and trayer as the tray
# host. Whatever is started goes into pids and is ended on exit. start_window_manager adds
# openbox, which frames, places and focuses windows as a user's desktop does. fail reports,
# shows the logs in $tmp and ends the script (a script may define its own after sourcing).
# The program runs on a clock of its own (at_program_clock): whatever the hour of the
# machine, no row of the built-in plan rings during a test and no day ends in it.
tmp=$(mktemp -d /tmp/tollvane-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/config" "$tmp/data" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/runtime
for d in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
  export "TOLLVANE_DRIVE_$d=$tmp/drive-${d,,}"
done
unset QT_QPA_PLATFORM
# A minimal system has no locale: the program and the tools run without one, as there
# (locale_e2e.sh starts the program under the others).
for v in $(compgen -e); do [[ $v == LANG || $v == LANGUAGE || $v == LC_* ]] && unset "$v"; done

# Runs the command until it succeeds, for up to that many seconds: a loaded machine may be
# slow, so the bounds are generous and only a fault reaches them.
within() {  # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Xvfb picks a free display number and writes it to fd 3.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
if ! within 30 test -s "$tmp/display"; then
  echo "desktop: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$tmp/display")"

trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
tray_up() { [ -n "$(xdotool search --classname trayer 2>/dev/null)" ]; }
if ! within 30 tray_up; then
  echo "desktop: trayer did not start" >&2
  exit 1
fi

# The program's clock starts at 03:00 of Monday 2 September 2024 and runs on from there:
# the built-in plan rings nothing between 21:35 and 06:00. program_now gives its second.
clock_offset=$(( $(date -d '2024-09-02 03:00:00' +%s) - $(date +%s) ))
program_now() { echo $(( $(date +%s) + clock_offset )); }
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
if [ -z "$faketime_lib" ]; then
  echo "desktop: libfaketime is missing (scripts/install-deps)" >&2
  exit 1
fi
# Replaces the shell with the command on the program's clock, so that $! is its pid; what it
# starts inherits the clock. Only the time of day moves: the monotonic clock, which timers
# and waits count on, stays as it is. AddressSanitizer wants to come first, libfaketime does.
at_program_clock() {
  exec env LD_PRELOAD="$faketime_lib" FAKETIME="$(printf '%+d' "$clock_offset")" \
    FAKETIME_DONT_FAKE_MONOTONIC=1 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@"
}

# The first visible window whose name matches, of pid (of any process when pid is empty).
# Fails when pid ends first or nothing shows within 30 s.
find_window() {  # pattern, pid, seconds between looks (0.1)
  local w args=(--all --onlyvisible) deadline=$((SECONDS + 30))
  [ -n "${2:-}" ] && args+=(--pid "$2")
  args+=(--name "$1")  # the pattern comes last
  while [ "$SECONDS" -lt "$deadline" ]; do
    w=$(xdotool search "${args[@]}" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    [ -n "${2:-}" ] && ! kill -0 "$2" 2>/dev/null && return 1
    sleep "${3:-0.1}"
  done
  return 1
}

# Waits until the window has the keyboard focus, so that keys typed now reach it.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
wait_focus() { within 30 has_focus "$1"; }  # window
# Waits until the process has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_end() { within 30 ended "$1"; }  # pid

start_window_manager() {
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  within 30 wm_running && return 0
  echo "desktop: openbox did not start" >&2
  exit 1
}

fail() {
  echo "e2e: FAIL: $*" >&2
  for log in "$tmp"/*.log; do sed "s|^|$(basename "$log"): |" "$log" >&2; done
  exit 1
}
