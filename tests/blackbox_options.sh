#!/bin/sh
# The program as a command: --help and --version print and end without a
# display; and started where the session has no bus, it starts no bus daemon
# of its own (one that would outlive it), it simply has no MPRIS.
#   blackbox_options.sh <cantolux>
set -e
APP=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy

for opt in --help -h; do
  out=$(env -u DISPLAY -u QT_QPA_PLATFORM timeout 10 "$APP" $opt) || fail "$opt ended with $?"
  echo "$out" | grep -q "^Usage: cantolux" || fail "$opt printed: $out"
done
for opt in --version -V; do
  out=$(env -u DISPLAY -u QT_QPA_PLATFORM timeout 10 "$APP" $opt) || fail "$opt ended with $?"
  echo "$out" | grep -qx "Cantolux [0-9.]*" || fail "$opt printed: $out"
done

# No session bus: the D-Bus library would autolaunch one on the display.
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
# Only a daemon that D-Bus autolaunched (it forks and prints its pid): other
# tests run their own session bus at the same time.
daemons() { pgrep -u "$(id -u)" -f "dbus-daemon .*--fork --print-pid" | sort; }
daemons > "$WORK/before.txt"
cat > "$WORK/drive.sh" <<DRIVE
"$APP" 2>/dev/null &
PID=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
sleep 1
kill -TERM \$PID; wait \$PID || true
DRIVE
xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"
sleep 0.5
daemons > "$WORK/after.txt"
new=$(comm -13 "$WORK/before.txt" "$WORK/after.txt")
if [ -n "$new" ]; then
  kill $new 2>/dev/null || true
  fail "a bus daemon was started and outlived the program: $new"
fi
echo "usage and version printed; no bus daemon left behind"
