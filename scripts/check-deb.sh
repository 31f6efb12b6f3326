#!/bin/sh
# Checks the Debian package of a build: its files, its fields and lintian's
# verdict; with --install (as root, on a machine that may be changed) also
# installs it with apt, starts the menu entry's command on a song, removes it
# and checks that none of its files is left.
#   check-deb.sh <build folder> <fixture.mp3> [--install]
set -e
BUILD=$1; FIXTURE=$2; INSTALL=$3
fail() { echo "FAIL: $*"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
rm -rf "$BUILD/packages"
(cd "$BUILD" && cpack -G DEB > "$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB=$(ls "$BUILD"/packages/cantolux_*_*.deb)
case "$(basename "$DEB")" in
  cantolux_1.0.0_$(dpkg --print-architecture).deb) ;;
  *) fail "package name $(basename "$DEB")" ;;
esac

# Every file under /usr, the programs, their manual pages, Debian's files
# and the desktop's.
dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's#^\./#/#' > "$WORK/files"
grep -v '^/usr/' "$WORK/files" | grep -v '^/$' && fail "files outside /usr"
ID=example.cantolux.Cantolux
for f in /usr/bin/cantolux /usr/bin/cantolux-lyrics /usr/share/man/man1/cantolux.1.gz \
         /usr/share/man/man1/cantolux-lyrics.1.gz /usr/share/doc/cantolux/copyright \
         /usr/share/doc/cantolux/changelog.gz /usr/share/applications/$ID.desktop \
         /usr/share/metainfo/$ID.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$ID.svg \
         /usr/share/icons/hicolor/48x48/apps/$ID.png /usr/share/cantolux/idiomas/english.ini \
         /usr/share/cantolux/idiomas/Espanol.ini /usr/share/cantolux/idiomas/PORTUGUES_BR.INI \
         /usr/share/cantolux/help/index.html; do
  grep -qx "$f" "$WORK/files" || fail "not in the package: $f"
done
# Depends: the libraries the programs link, and those they load.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6widgets6 libsdl2-2.0-0 libmpg123-0 zlib1g libc6 libpocketsphinx3 libespeak-ng1 pocketsphinx-en-us espeak-ng-data libcurl4 ca-certificates; do
  echo "$DEPENDS" | grep -q "$lib" || fail "Depends lacks $lib: $DEPENDS"
done
dpkg-deb -f "$DEB" Recommends | grep -q fonts-noto-cjk || fail "no CJK font recommended"

# lintian: no errors (its warnings and notes are printed for the record).
lintian --allow-root "$DEB" > "$WORK/lintian.txt" 2>&1 || true
cat "$WORK/lintian.txt"
grep -q '^E:' "$WORK/lintian.txt" && fail "lintian reports errors"
echo "package $(basename "$DEB"): files in place, Depends computed, lintian without errors"

[ "$INSTALL" = "--install" ] || exit 0
[ "$(id -u)" = 0 ] || fail "--install needs root"
cp "$DEB" "$WORK/pkg.deb"
chmod 755 "$WORK"; chmod 644 "$WORK/pkg.deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$WORK/pkg.deb" > "$WORK/apt.log" 2>&1 ||
  { cat "$WORK/apt.log"; fail "apt install"; }
dpkg -L cantolux | while read -r f; do [ -d "$f" ] || echo "$f"; done > "$WORK/installed"
# The menu entry's command, as a desktop runs it with a file (%F).
EXEC=$(sed -n 's/^Exec=//p' /usr/share/applications/$ID.desktop | sed "s#%F#$WORK/song.mp3#")
cp "$FIXTURE" "$WORK/song.mp3"
mkdir -p "$WORK/home/run"; chmod 700 "$WORK/home/run"
env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/home/run" LANG=C.UTF-8 \
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/home/played.raw" \
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c "
    $EXEC 2>/dev/null &
    APP=\$!
    timeout 20 xdotool search --sync --onlyvisible --name '^Cantolux\$' > /dev/null
    sleep 1.5
    kill -TERM \$APP; wait \$APP
  "
[ "$(stat -c %s "$WORK/home/played.raw")" -gt 100000 ] || fail "the menu entry did not play the song"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q cantolux > "$WORK/apt.log" 2>&1 ||
  { cat "$WORK/apt.log"; fail "apt remove"; }
while read -r f; do
  [ -e "$f" ] && fail "left after apt remove: $f"
done < "$WORK/installed"
echo "installed with apt, the menu entry played a song, apt remove left none of its $(wc -l < "$WORK/installed") files"
