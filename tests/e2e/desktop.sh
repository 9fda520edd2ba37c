# Sourced by the scripts that run the real program: a temporary folder $tmp that holds every
# root the program may touch, an Xvfb display of its own ($DISPLAY) and trayer as the tray
# host. Whatever is started goes into pids and is ended on exit. start_window_manager adds
# openbox, which frames, places and focuses windows as a user's desktop does. fail reports,
# shows the logs in $tmp and ends the script (a script may define its own after sourcing).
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

# Xvfb picks a free display number and writes it to fd 3.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
if [ ! -s "$tmp/display" ]; then
  echo "desktop: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$tmp/display")"

trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

start_window_manager() {
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "desktop: openbox did not start" >&2
  exit 1
}

fail() {
  echo "e2e: FAIL: $*" >&2
  for log in "$tmp"/*.log; do sed "s|^|$(basename "$log"): |" "$log" >&2; done
  exit 1
}
