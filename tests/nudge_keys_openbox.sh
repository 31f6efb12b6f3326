#!/bin/bash
# The timing keys as a user presses them under a real window manager
# (openbox, default configuration, on a virtual X server): Ctrl+E opens the
# editor, Alt+Down, Alt+. and Alt+, move the caret line's time, and Ctrl+S
# saves; the file then holds the line at the time the keys made.
#   nudge_keys_openbox.sh <cantolux> <cantolux-lyrics> <fixture.mp3>
set -u
APP_BIN=$1; TOOL=$2; FIXTURE=$3
WORK=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }
cleanup() { kill $APP $OB $XV 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
APP=; OB=; XV=
trap cleanup EXIT
. "$(dirname "$0")/openbox_session.sh"
start_openbox 1400x1100

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
       XDG_CACHE_HOME="$WORK/home/.cache" SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LC_ALL= LANGUAGE=
unset QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$FIXTURE" "$WORK/song.mp3"
/usr/bin/python3 - "$WORK/song.mp3" <<'TAG' || fail "cannot tag the song"
import sys
from mutagen.id3 import ID3, USLT, Encoding
t = ID3()
t.add(USLT(encoding=Encoding.LATIN1, lang='eng', desc='', text='00:01 = one\r\n00:02 = two'))
t.save(sys.argv[1], v2_version=3)
TAG
"$APP_BIN" "$WORK/song.mp3" 2> "$WORK/err.txt" & APP=$!

win() { xdotool search --all --onlyvisible --pid $APP --name "^$1\$" 2>/dev/null | head -1; }
MAIN=
for _ in $(seq 200); do MAIN=$(win Cantolux); [ -n "$MAIN" ] && break; sleep 0.1; done
[ -n "$MAIN" ] || fail "the player did not show"
sleep 1
xdotool windowactivate --sync "$MAIN" 2>/dev/null; sleep 0.3
# Stopped, so the keys move times rather than stamp the clock.
xdotool key F6; sleep 0.3
xdotool key ctrl+e
EDITOR=
for _ in $(seq 100); do EDITOR=$(win 'Editar Letra MP3'); [ -n "$EDITOR" ] && break; sleep 0.1; done
[ -n "$EDITOR" ] || fail "Ctrl+E did not open the editor"
xdotool windowactivate --sync "$EDITOR" 2>/dev/null; sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$EDITOR")"
xdotool mousemove $((X + 100)) $((Y + 200)) click 1; sleep 0.3
echo "focus: $(xdotool getactivewindow getwindowname)" > "$WORK/focus.txt"
xdotool key ctrl+Home; sleep 0.2
# 1000 ms, then +100, +10, +10, -10: 1110 ms.
for k in alt+Down alt+period alt+period alt+comma; do xdotool key $k; sleep 0.3; done
xdotool key ctrl+s; sleep 1.5
SHOWN=$("$TOOL" show "$WORK/song.mp3" 2>&1)
echo "$SHOWN" | grep -q "1\.110  00:01 = one" || fail "the file holds: $SHOWN ($(cat "$WORK/focus.txt"); $(cat "$WORK/err.txt"))"
echo "1 passed, 0 failed"
