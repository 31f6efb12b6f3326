#!/bin/sh
# The built program under a virtual X server on a temporary MP3: it plays the
# track (audio reaches the driver), ends cleanly on
# SIGTERM and leaves nothing in its temporary folder.
#   blackbox_run.sh <cantolux> <id3tool> <fixture.mp3>
set -e
APP=$1; ID3TOOL=$2; FIXTURE=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$FIXTURE" "$WORK/song.mp3"
printf '00:00 = first\r\n00:01 = second' > "$WORK/sheet.txt"
"$ID3TOOL" set-lyrics "$WORK/song.mp3" "$WORK/sheet.txt"
cp "$WORK/song.mp3" "$WORK/before.mp3"
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.raw"
unset SDL_DISKAUDIODELAY QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 800x600x24" sh -c "
  \"$APP\" \"$WORK/song.mp3\" &
  APP_PID=\$!
  sleep 2.5
  ls \"$WORK/run/cantolux\" > \"$WORK/while-running.txt\"
  kill -TERM \$APP_PID
  wait \$APP_PID
  echo \$? > \"$WORK/exit.txt\"
"
fail() { echo "FAIL: $*"; exit 1; }
[ "$(cat "$WORK/exit.txt")" = 0 ] || fail "exit status $(cat "$WORK/exit.txt")"
grep -q '^song.ini$' "$WORK/while-running.txt" || fail "no lyric index while playing"
grep -q '^mao.cur$' "$WORK/while-running.txt" || fail "cursors not extracted"
[ ! -e "$WORK/run/cantolux" ] || fail "left behind: $(ls -A "$WORK/run/cantolux")"
cmp -s "$WORK/song.mp3" "$WORK/before.mp3" || fail "the track was changed"
SIZE=$(stat -c %s "$WORK/played.raw")
[ "$SIZE" -gt 176400 ] || fail "only $SIZE bytes of audio played"

# A copy of the program with a start-up list beside it plays the first track
# that exists; missing files and absolute paths are dropped.
mkdir -p "$WORK/prog/musicas"
mkdir -m 700 "$WORK/run2"
cp "$APP" "$WORK/prog/cantolux"
cp "$WORK/before.mp3" "$WORK/prog/musicas/second.mp3"
printf 'musicas/missing.mp3;00:01\r\n%s;00:02\r\nmusicas/second.mp3;03:10\r\n' "$WORK/before.mp3" \
    > "$WORK/prog/lista_player.ldbm"
export XDG_RUNTIME_DIR="$WORK/run2" SDL_DISKAUDIOFILE="$WORK/played2.raw"
xvfb-run -a -s "-screen 0 800x600x24" sh -c "
  \"$WORK/prog/cantolux\" &
  APP_PID=\$!
  sleep 2.5
  ls \"$WORK/run2/cantolux\" > \"$WORK/while-running2.txt\"
  kill -TERM \$APP_PID
  wait \$APP_PID
"
grep -q '^second.ini$' "$WORK/while-running2.txt" || fail "the start-up list's track did not load"
[ "$(stat -c %s "$WORK/played2.raw")" -gt 176400 ] || fail "the start-up list's track did not play"
echo "2 passed, 0 failed"
