# Sourced by the editor's benchmark scripts: starts a virtual screen (Xvfb) on a free display
# and exports DISPLAY, unless SCREEN=current is given; it is stopped when the script exits,
# after the script's own clean-up (the function of the name in VIRTUAL_SCREEN_CLEANUP, if set).
xvfb_pid=""
stop_virtual_screen() {
  [ -n "${VIRTUAL_SCREEN_CLEANUP:-}" ] && "$VIRTUAL_SCREEN_CLEANUP"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_virtual_screen EXIT
if [ "${SCREEN:-}" != current ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY=$display
fi
