# Sourced by the window-manager tests: a virtual X server of the size given
# (WIDTHxHEIGHT) with openbox running on it, once openbox is ready. Needs
# WORK (a folder of the test's own) and fail(); sets XV, OB and DISPLAY.
start_openbox() {
  # The server picks a free display and tells it once it is ready.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3> "$WORK/display" > /dev/null 2>&1 & XV=$!
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "no virtual X server"
  export DISPLAY=:$(cat "$WORK/display")
  # openbox is ready once it names itself on the root window; it sets its
  # properties more than once while it starts, so a short pause follows.
  openbox --sm-disable > "$WORK/openbox.log" 2>&1 & OB=$!
  local ready=no
  for _ in $(seq 150); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && { ready=yes; break; }
    sleep 0.1
  done
  [ $ready = yes ] || { cat "$WORK/openbox.log"; fail "openbox did not start"; }
  sleep 0.5
}
