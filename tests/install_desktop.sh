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
         share/cantolux/help/screens/main.png share/cantolux/help/pt/index.html \
         share/cantolux/help/pt/screens/main.png share/cantolux/help/es/index.html \
         share/cantolux/help/es/screens/main.png share/applications/$ID.desktop \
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

# The installed program run as the menu entry would run it, with a file, in
# a Spanish desktop: its first start speaks Spanish, it plays the file, and
# it writes into the user's folders only, never into its installation (even
# as root, who could). As an ordinary user too when the test runs as root.
chmod 755 "$WORK"
cp "$FIXTURE" "$WORK/song.mp3"
chmod 644 "$WORK/song.mp3"
find "$PREFIX" | sort > "$WORK/installed-before"
run_installed() { # <home> [command prefix to change user]
  home=$1; shift
  mkdir -p "$home/run"; chmod 700 "$home/run"
  [ $# -gt 0 ] && chown -R 65534:65534 "$home"
  xvfb-run -a -s "-screen 0 1024x768x24 -ac" sh -c "
    $* env HOME=\"$home\" XDG_RUNTIME_DIR=\"$home/run\" LANG=es_ES.UTF-8 LC_ALL= LANGUAGE= \
      SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=\"$home/played.raw\" \
      \"$PREFIX/bin/cantolux\" \"$WORK/song.mp3\" 2>/dev/null &
    APP=\$!
    timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
    sleep 1.5
    kill -TERM \$APP; wait \$APP
  "
  OPTIONS="$home/.config/cantolux/options.ini"
  [ -e "$OPTIONS" ] || fail "no options file in the user's configuration folder ($home)"
  grep -q '^idiomasID=1' "$OPTIONS" && grep -q '^ID1=Espanol.ini' "$OPTIONS" ||
    fail "the first start did not choose the desktop's language (Spanish)"
  [ "$(stat -c %s "$home/played.raw")" -gt 100000 ] ||
    fail "the file given on the command line did not play"
  find "$PREFIX" | sort > "$WORK/installed-after"
  diff "$WORK/installed-before" "$WORK/installed-after" ||
    fail "the installed program wrote into its installation"
}
unset QT_QPA_PLATFORM SDL_DISKAUDIODELAY XDG_CONFIG_HOME
run_installed "$WORK/home"
if [ "$(id -u)" = 0 ]; then
  run_installed "$WORK/ordinary" setpriv --reuid=65534 --regid=65534 --clear-groups
fi
echo "installed under a prefix: files in place, entries valid, data found, the desktop's language chosen, file played, nothing written into the installation"
