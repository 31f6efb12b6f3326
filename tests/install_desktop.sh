#!/bin/sh
# Installs the build under a temporary prefix and checks it as a desktop
# program: every file in its standard place, the menu entry and the AppStream
# data valid, and the installed program taking its language files from
# share/cantolux/ (it lists them in its options file) and playing a file
# given as the menu entry's %F would.
#   install_desktop.sh <build folder> <fixture.mp3>
set -e
BUILD=$1; FIXTURE=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" > /dev/null
ID=example.cantolux.Cantolux
for f in bin/cantolux bin/cantolux-lyrics share/cantolux/idiomas/PORTUGUES_BR.INI share/cantolux/idiomas/english.ini \
         share/cantolux/idiomas/Espanol.ini share/cantolux/help/index.html \
         share/cantolux/help/screens/main.png share/applications/$ID.desktop \
         share/metainfo/$ID.metainfo.xml share/icons/hicolor/scalable/apps/$ID.svg; do
  [ -e "$PREFIX/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256; do
  f="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$ID.png"
  [ -s "$f" ] || fail "no ${size} px icon"
  /usr/bin/python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); \
assert struct.unpack('>II', d[16:24]) == ($size, $size)" "$f" || fail "icon $f is not ${size} px"
done
desktop-file-validate "$PREFIX/share/applications/$ID.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$PREFIX/share/metainfo/$ID.metainfo.xml" > "$WORK/as.txt" 2>&1 ||
  { cat "$WORK/as.txt"; fail "AppStream data"; }
grep -q '^Exec=cantolux %F$' "$PREFIX/share/applications/$ID.desktop" || fail "Exec line"

# The installed program run as the menu entry would run it, with a file.
mkdir -m 700 "$WORK/run"
cp "$FIXTURE" "$WORK/song.mp3"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" \
       SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.raw"
unset QT_QPA_PLATFORM SDL_DISKAUDIODELAY
xvfb-run -a -s "-screen 0 1024x768x24" sh -c "
  \"$PREFIX/bin/cantolux\" \"$WORK/song.mp3\" 2>/dev/null &
  APP=\$!
  timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
  sleep 1.5
  kill -TERM \$APP; wait \$APP
"
OPTIONS="$PREFIX/bin/options.ini"
[ -e "$OPTIONS" ] || OPTIONS="$WORK/config/cantolux/options.ini"
grep -q 'ID2=PORTUGUES_BR.INI' "$OPTIONS" || fail "the installed program did not find its language files"
[ "$(stat -c %s "$WORK/played.raw")" -gt 100000 ] || fail "the file given on the command line did not play"
echo "installed under a prefix: files in place, entries valid, data found, file played"
