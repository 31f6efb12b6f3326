#!/bin/sh
# SIGTERM (a logout) ends the program even while a message box tells of a
# file it cannot open (a named pipe, a folder): the box asks nothing, so it
# is closed, and what it said goes to stderr.
#   blackbox_sigterm.sh <cantolux>
set -e
APP=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
mkfifo "$WORK/fifo.mp3"
mkdir "$WORK/folder.mp3"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }
cat > "$WORK/drive.sh" <<DRIVE
"$APP" "$WORK/fifo.mp3" "$WORK/folder.mp3" 2> "$WORK/stderr.txt" &
PID=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
sleep 1
kill -TERM \$PID
for i in \$(seq 1 50); do kill -0 \$PID 2>/dev/null || break; sleep 0.1; done
if kill -0 \$PID 2>/dev/null; then echo hung > "$WORK/result.txt"; kill -KILL \$PID; else
  wait \$PID; echo "exit \$?" > "$WORK/result.txt"; fi
DRIVE
xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"
[ "$(cat "$WORK/result.txt")" = "exit 0" ] || fail "after SIGTERM: $(cat "$WORK/result.txt")"
grep -q "fifo.mp3" "$WORK/stderr.txt" || fail "the message went nowhere: $(cat "$WORK/stderr.txt")"
[ -p "$WORK/fifo.mp3" ] || fail "the pipe was touched"
echo "SIGTERM ends the program under a message box that only informs"
