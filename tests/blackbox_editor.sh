#!/bin/sh
# The built program under a virtual X server, driven with real key presses
# and clicks: open the lyrics editor from the menu, type three lines, press F2
# on each while the track plays, stop (F6) and click Save. The file then holds
# the three stamped lines (read by our reader and by mutagen), its audio is
# unchanged, and the reload shows the sheet in the lyric index.
#   blackbox_editor.sh <cantolux> <id3tool> <fixture.mp3>
set -e
APP=$1; ID3TOOL=$2; FIXTURE=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A program folder of its own: its options file is the test's alone.
mkdir "$WORK/prog"
cp "$APP" "$WORK/prog/cantolux"
cp -r "$(dirname "$APP")/idiomas" "$WORK/prog/idiomas"
APP="$WORK/prog/cantolux"
cp "$FIXTURE" "$WORK/song.mp3"
cp "$FIXTURE" "$WORK/before.mp3"
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.raw"
unset SDL_DISKAUDIODELAY QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }

cat > "$WORK/drive.sh" <<DRIVE
"$APP" "$WORK/song.mp3" 2>/dev/null &
APP_PID=\$!
MAIN=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' | head -1)
sleep 1
eval \$(xdotool getwindowgeometry --shell \$MAIN)
# The round option button opens the menu; "Editar Letra MP3" is its seventh
# enabled item ("Salvar Arquivo Como" is disabled while a track plays). A slow
# build may miss the keys while the menu opens: then once more.
for attempt in 1 2 3; do
  xdotool mousemove \$((X+15)) \$((Y+17)) click 1
  sleep 0.8
  xdotool key Down Down Down Down Down Down Down Return
  EDITOR=\$(timeout 5 xdotool search --sync --onlyvisible --name '^Editar Letra MP3\$' | head -1)
  [ -n "\$EDITOR" ] && break
  xdotool key Escape
done
echo "\$EDITOR" > "$WORK/editor.txt"
eval \$(xdotool getwindowgeometry --shell \$EDITOR)
xdotool windowfocus \$EDITOR
xdotool mousemove \$((X+100)) \$((Y+200)) click 1
sleep 0.3
xdotool type --delay 20 "First line"
xdotool key Return
xdotool type --delay 20 "Second line"
xdotool key Return
xdotool type --delay 20 "Third line"
xdotool key ctrl+Home F2
sleep 1.2
xdotool key Down F2
sleep 1.2
xdotool key Down F2
xdotool key F6
sleep 0.5
xdotool mousemove \$((X+35)) \$((Y+497)) click 1
sleep 1
cp "$WORK/run/cantolux/song.ini" "$WORK/index-after-save.ini" 2>/dev/null || true
kill -TERM \$APP_PID
wait \$APP_PID
echo \$? > "$WORK/exit.txt"
DRIVE
xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"

[ -n "$(cat "$WORK/editor.txt")" ] || fail "the editor window did not open from the menu"
[ "$(cat "$WORK/exit.txt")" = 0 ] || fail "exit status $(cat "$WORK/exit.txt")"
[ ! -e "$WORK/run/cantolux" ] || fail "left behind: $(ls -A "$WORK/run/cantolux")"

/usr/bin/python3 - "$WORK" "$ID3TOOL" "$(cd "$(dirname "$0")" && pwd)" <<'CHECK' || exit 1
import json, re, subprocess, sys
from mutagen.id3 import ID3
work, tool, tests = sys.argv[1], sys.argv[2], sys.argv[3]

def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)

sys.path.insert(0, tests)
from mp3audio import audio_of as audio

ours = json.loads(subprocess.check_output([tool, "dump", work + "/song.mp3"]))
frames = [f for f in ours["frames"] if f["id"] == "USLT"]
if ours["version"] != 3 or len(frames) != 1:
    fail("expected one USLT frame in an ID3v2.3 tag, got %r" % ours)
sheet = frames[0]["text"]
lines = sheet.split("\r\n")
pattern = re.compile(r"^(\d\d):(\d\d) = (First|Second|Third) line$")
stamps = []
for line, word in zip(lines, ("First", "Second", "Third")):
    m = pattern.match(line)
    if not m or m.group(3) != word:
        fail("line %r is not a stamped %s line" % (line, word))
    stamps.append(int(m.group(1)) * 60 + int(m.group(2)))
if len(lines) != 3 or not stamps[0] < stamps[1] < stamps[2]:
    fail("stamps not at three increasing clock times: %r" % sheet)
uslt = ID3(work + "/song.mp3").getall("USLT")
if len(uslt) != 1 or uslt[0].text != sheet:
    fail("mutagen reads %r" % [u.text for u in uslt])
if audio(work + "/song.mp3") != audio(work + "/before.mp3"):
    fail("the audio after the tag changed")
index = open(work + "/index-after-save.ini", "rb").read().decode()
if index != "[letra_musica]\r\n" + sheet + "\r\n":
    fail("the reload did not rebuild the lyric index: %r" % index)
print("1 passed, 0 failed")
CHECK
