#!/bin/sh
# Makes docs/screenshot.png: Cantolux under a virtual X server, playing a test
# track with its lyric sheet, the list and tag windows docked below.
#   screenshot.sh <build folder>
set -e
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/fixtures/cbr.mp3" "$WORK/Cantolux Demo.mp3"
printf '00:00 = Cantolux\r\n00:01 = Lyrics in step with the music\r\n00:05 = blank' > "$WORK/sheet.txt"
"$BUILD/id3tool" set-lyrics "$WORK/Cantolux Demo.mp3" "$WORK/sheet.txt"
mkdir -p "$HERE/docs"
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK" HOME="$WORK"
xvfb-run -a -s "-screen 0 800x640x24" sh -c "
  \"$BUILD/app/cantolux\" \"$WORK/Cantolux Demo.mp3\" &
  APP=\$!
  sleep 3.5
  \"$BUILD/app/grab_screen\" \"$WORK/shot.png\" 203 205 393 229
  kill \$APP
"
cp "$WORK/shot.png" "$HERE/docs/screenshot.png"
echo "docs/screenshot.png"
