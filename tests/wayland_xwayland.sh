#!/bin/bash
# On a Wayland desktop with XWayland (a headless weston here) the program
# runs as an X client, so its windows can dock, and says once why; a user who
# asks for Wayland gets it.
#   wayland_xwayland.sh <cantolux> <fixture.mp3>
set -u
APP_BIN=$1; FIXTURE=$2
WORK=$(mktemp -d)
fail() { echo "FAIL: $*"; [ -f "$WORK/err.txt" ] && cat "$WORK/err.txt"; exit 1; }
WESTON=; APP=
cleanup() { kill $APP $WESTON 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
mkdir -m 700 "$WORK/run" "$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
       SDL_AUDIODRIVER=dummy LANG=C.UTF-8
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
weston --backend=headless-backend.so --xwayland --socket=wl-cantolux \
       --log="$WORK/weston.log" > /dev/null 2>&1 & WESTON=$!
for _ in $(seq 100); do grep -q "xserver listening on display" "$WORK/weston.log" 2>/dev/null && break; sleep 0.1; done
XDISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log" | head -1)
[ -n "$XDISPLAY" ] || { cat "$WORK/weston.log"; fail "weston offered no XWayland display"; }
[ -S "$XDG_RUNTIME_DIR/wl-cantolux" ] || fail "weston made no Wayland socket"

run() { # <QT_QPA_PLATFORM or empty>
  rm -f "$WORK/err.txt"
  env ${1:+QT_QPA_PLATFORM=$1} XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wl-cantolux DISPLAY=$XDISPLAY \
    "$APP_BIN" "$FIXTURE" 2> "$WORK/err.txt" & APP=$!
  sleep 4
  kill -0 $APP 2>/dev/null || fail "the program ended under weston (${1:-no platform chosen})"
}
x_windows() { DISPLAY=$XDISPLAY xdotool search --all --onlyvisible --pid $APP --name '^Cantolux$' 2>/dev/null | wc -l; }

run ""
grep -q "running through XWayland" "$WORK/err.txt" || fail "no word on stderr of why X11"
[ "$(grep -c "running through XWayland" "$WORK/err.txt")" = 1 ] || fail "told more than once"
for _ in $(seq 150); do [ "$(x_windows)" -ge 1 ] && break; sleep 0.2; done
[ "$(x_windows)" -ge 1 ] || fail "the player is not an X window under XWayland"
kill -TERM $APP; wait $APP

run wayland
grep -q "running through XWayland" "$WORK/err.txt" && fail "the user's choice of Wayland was overridden"
[ "$(x_windows)" = 0 ] || fail "asked for Wayland, the player is still an X window"
kill -TERM $APP; wait $APP
echo "under weston: X11 through XWayland by default, said once; Wayland when asked for"
