#!/bin/sh
# The tray icon comes also when the desktop's tray starts after the program:
# the built program under a virtual X server, then a tray host (trayer); the
# program's icon must be embedded in the tray's panel.
#   blackbox_tray.sh <cantolux>
set -e
APP=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM
cat > "$WORK/drive.sh" <<DRIVE
"$APP" 2>/dev/null &
APP_PID=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
sleep 1
trayer --expand true --widthtype request --SetDockType false 2>/dev/null &
TRAY_PID=\$!
for i in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.5
  xwininfo -root -tree | grep -A4 '"panel"' | grep -q '"Cantolux"' && { echo yes > "$WORK/embedded.txt"; break; }
done
kill \$TRAY_PID
kill -TERM \$APP_PID
wait \$APP_PID || true
DRIVE
xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"
[ -s "$WORK/embedded.txt" ] || { echo "FAIL: no icon in a tray started after the program"; exit 1; }
echo "tray icon embedded in a tray started later"
