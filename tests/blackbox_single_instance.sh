#!/bin/sh
# One running program: a second start with a file hands it to the first and
# ends (the first plays it: it becomes the first recent file), and a socket
# left by a killed run never blocks the next start.
#   blackbox_single_instance.sh <cantolux> <a.mp3> <b.mp3>
set -e
APP=$1; A=$2; B=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
cp "$A" "$WORK/a.mp3"
cp "$B" "$WORK/b.mp3"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }
cat > "$WORK/drive.sh" <<DRIVE
cd "$WORK"
"$APP" a.mp3 2>/dev/null &
FIRST=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
sleep 0.5
# The second start, from another folder with a relative name.
START=\$(date +%s%N)
( cd "$WORK" && timeout 10 "$APP" b.mp3 2>/dev/null; echo \$? > "$WORK/second.txt" )
echo \$(( (\$(date +%s%N) - START) / 1000000 )) > "$WORK/second-ms.txt"
sleep 1
xdotool search --onlyvisible --name '^Cantolux\$' | wc -l > "$WORK/windows.txt"
kill -0 \$FIRST && echo alive > "$WORK/first.txt"
kill -TERM \$FIRST; wait \$FIRST || true
cp "$WORK/config/Cantolux.conf" "$WORK/after-handover.conf" 2>/dev/null || true

# A run killed outright leaves its socket; the next start is not blocked.
"$APP" 2>/dev/null &
KILLED=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
kill -KILL \$KILLED; wait \$KILLED || true
sleep 0.5
"$APP" 2>/dev/null &
THIRD=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null && echo up > "$WORK/third.txt"
kill -TERM \$THIRD; wait \$THIRD || true
DRIVE
xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"
[ "$(cat "$WORK/second.txt")" = 0 ] || fail "the second start ended with $(cat "$WORK/second.txt")"
[ "$(cat "$WORK/second-ms.txt")" -lt 5000 ] || fail "the second start took $(cat "$WORK/second-ms.txt") ms"
[ "$(cat "$WORK/windows.txt")" = 1 ] || fail "$(cat "$WORK/windows.txt") players on screen"
[ -s "$WORK/first.txt" ] || fail "the first player ended"
grep -q "H0=$WORK/b.mp3" "$WORK/after-handover.conf" || fail "the first player did not take b.mp3: $(cat "$WORK/after-handover.conf")"
[ -s "$WORK/third.txt" ] || fail "a stale socket blocked the start"
echo "one player: files handed over, stale socket replaced"
