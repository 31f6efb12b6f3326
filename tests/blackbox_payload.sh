#!/bin/sh
# The fixed-language edition: the built program with a payload appended by our
# tool, started under a virtual X server. Its windows take the payload's
# texts, the editor command is refused with the payload's text of key b76, it
# keeps no options file, and damaged or short payloads still let it start.
#   blackbox_payload.sh <cantolux> <append_payload> <fixture.mp3>
set -e
APP=$1; APPEND=$2; FIXTURE=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run" "$WORK/prog" "$WORK/short" "$WORK/damaged"
cp -r "$(dirname "$APP")/idiomas" "$WORK/prog/idiomas" # there, but not used
cp "$FIXTURE" "$WORK/song.mp3"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }

# 76 lines: "Texto n", with a list title, an editor title and a refusal of our own.
/usr/bin/python3 - "$WORK/payload.txt" <<'PY'
import sys
lines = ["Texto %d" % n for n in range(1, 77)]
lines[15] = "Lista Fixa"
lines[48] = "Letras Fixas"
lines[75] = "Comando recusado|nesta edição"
open(sys.argv[1], "w", encoding="utf-8").write("\r\n".join(lines) + "\r\n")
PY
"$APPEND" "$APP" "$WORK/payload.txt" "$WORK/prog/cantolux"

# A short payload and a footer that points outside the file, made by hand.
/usr/bin/python3 - "$APP" "$WORK" <<'PY'
import struct, sys
program = open(sys.argv[1], "rb").read()
sig = bytes.fromhex("05A1AB9FA8EDC34589F4369315A947EB")
text = b"Um\r\nDois\r\n"
open(sys.argv[2] + "/short/cantolux", "wb").write(
    program + text + sig + struct.pack("<ii", len(program), len(text)))
open(sys.argv[2] + "/damaged/cantolux", "wb").write(
    program + sig + struct.pack("<ii", len(program) + 1000, 5000))
PY
chmod 755 "$WORK/short/cantolux" "$WORK/damaged/cantolux"

cat > "$WORK/drive.sh" <<DRIVE
# The edition: the list window's title, then the refused editor.
"$WORK/prog/cantolux" "$WORK/song.mp3" 2>/dev/null &
APP_PID=\$!
MAIN=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' | head -1)
sleep 1
eval \$(xdotool getwindowgeometry --shell \$MAIN)
# The list window: the fifth enabled item of the options menu (once more if
# a slow build missed the keys while the menu opened).
for attempt in 1 2 3; do
  xdotool mousemove \$((X+15)) \$((Y+17)) click 1
  sleep 0.8
  xdotool key Down Down Down Down Down Return
  timeout 5 xdotool search --sync --onlyvisible --name '^Lista Fixa\$' > "$WORK/list.txt" && break
  xdotool key Escape
done
# The editor: the seventh; the refusal's text is copied from the message box.
BOX=""
for attempt in 1 2 3; do
  xdotool mousemove \$((X+15)) \$((Y+17)) click 1
  sleep 0.8
  xdotool key Down Down Down Down Down Down Down Return
  sleep 1
  BOX=\$(xdotool search --onlyvisible --name '^Cantolux\$' | grep -v "^\$MAIN\$" | head -1)
  [ -n "\$BOX" ] && break
  xdotool key Escape
done
[ -n "\$BOX" ] && xdotool windowfocus --sync \$BOX
xdotool key ctrl+c
sleep 0.3
xclip -o -selection clipboard > "$WORK/refusal.txt" 2>/dev/null || true
xdotool key Return
sleep 0.3
xdotool search --onlyvisible --name '^Letras Fixas\$' > "$WORK/editor.txt" || true
kill -TERM \$APP_PID
wait \$APP_PID
echo \$? > "$WORK/exit.txt"

# A payload of two lines: the program starts and keeps running.
"$WORK/short/cantolux" 2>/dev/null &
PID=\$!
timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
sleep 1
kill -0 \$PID && echo alive > "$WORK/short.txt"
kill -TERM \$PID; wait \$PID || true

# A damaged footer: the built-in texts, with a message saying so.
"$WORK/damaged/cantolux" 2>/dev/null &
PID=\$!
MAIN=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' | head -1)
sleep 1.5
BOX=\$(xdotool search --onlyvisible --name '^Cantolux\$' | grep -v "^\$MAIN\$" | head -1)
[ -n "\$BOX" ] && xdotool windowfocus --sync \$BOX
xdotool key ctrl+c
sleep 0.3
xclip -o -selection clipboard > "$WORK/damaged.txt" 2>/dev/null || true
xdotool key Return
sleep 0.3
kill -0 \$PID && echo alive > "$WORK/damaged-alive.txt"
kill -TERM \$PID; wait \$PID || true
DRIVE
xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"

[ -s "$WORK/list.txt" ] || fail "no list window titled with the payload's text"
grep -q "Comando recusado" "$WORK/refusal.txt" || fail "refusal: $(cat "$WORK/refusal.txt")"
grep -q "nesta edição" "$WORK/refusal.txt" || fail "refusal's second line: $(cat "$WORK/refusal.txt")"
[ ! -s "$WORK/editor.txt" ] || fail "the editor opened in the fixed edition"
[ "$(cat "$WORK/exit.txt")" = 0 ] || fail "exit status $(cat "$WORK/exit.txt")"
[ ! -e "$WORK/prog/options.ini" ] || fail "the fixed edition wrote options.ini"
[ ! -e "$WORK/config/cantolux/options.ini" ] || fail "the fixed edition wrote an options file"
[ -s "$WORK/short.txt" ] || fail "a short payload stopped the program"
grep -q "danificada" "$WORK/damaged.txt" || fail "damaged footer: $(cat "$WORK/damaged.txt")"
[ -s "$WORK/damaged-alive.txt" ] || fail "a damaged footer stopped the program"
echo "payload edition: texts from the payload, editor refused, no options file"
