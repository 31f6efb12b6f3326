#!/bin/sh
# Makes the guide's pictures: docs/screenshot.png (Cantolux under a virtual X
# server, playing a demo track with its lyric sheet) and docs/screens/<locale>/
# with every window in every language (the real windows, drawn offscreen).
#   screenshot.sh <build folder>
set -e
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DEMO="$WORK/Cantolux Demo.mp3"
cp "$BUILD/fixtures/cbr.mp3" "$DEMO"
/usr/bin/python3 - "$DEMO" <<'PY'
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TCON, COMM
tag = ID3()
tag.add(TIT2(encoding=1, text="Cantolux Demo"))
tag.add(TPE1(encoding=1, text="The Cantolux Band"))
tag.add(TALB(encoding=1, text="Lyrics in Step"))
tag.add(TDRC(encoding=1, text="2026"))
tag.add(TCON(encoding=1, text="Pop"))
tag.add(COMM(encoding=1, lang="eng", desc="", text="A 440 Hz tone"))
tag.save(sys.argv[1], v2_version=3)
PY
printf '00:00 = Cantolux\r\n00:01 = Lyrics in step with the music\r\n00:05 = blank' > "$WORK/sheet.txt"
"$BUILD/id3tool" set-lyrics "$DEMO" "$WORK/sheet.txt"
mkdir -p "$HERE/docs"
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config"
# The program's own folder keeps its options file: run a copy.
mkdir "$WORK/prog"
cp "$BUILD/app/cantolux" "$BUILD/app/shoot_windows" "$WORK/prog/"
cp -r "$BUILD/app/idiomas" "$WORK/prog/idiomas"
xvfb-run -a -s "-screen 0 800x640x24" sh -c "
  \"$WORK/prog/cantolux\" \"$DEMO\" &
  APP=\$!
  sleep 3.5
  \"$BUILD/app/grab_screen\" \"$WORK/shot.png\" 203 205 393 229
  kill \$APP
  wait \$APP
"
cp "$WORK/shot.png" "$HERE/docs/screenshot.png"
echo "docs/screenshot.png"
rm -rf "$HERE/docs/screens"
QT_QPA_PLATFORM=offscreen "$WORK/prog/shoot_windows" "$HERE/docs/screens" "$DEMO"
