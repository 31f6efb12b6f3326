#!/bin/sh
# Installs the Debian packages that building, running and testing Cantolux need.
# Only packages that are missing are installed, so a second run costs nothing.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config clang-format
qt6-base-dev libmpg123-dev libsdl2-dev libsoundtouch-dev zlib1g-dev libpulse-dev
libpocketsphinx-dev pocketsphinx-en-us libespeak-ng-dev
libcurl4-openssl-dev ca-certificates
libgtest-dev
qt6-translations-l10n
lame espeak-ng openssl xvfb xauth xdotool xclip trayer x11-utils python3-mutagen
desktop-file-utils appstream dbus dbus-x11 libglib2.0-bin
pulseaudio pulseaudio-utils
clang libclang-rt-14-dev
fonts-dejavu-core fonts-wqy-microhei
dpkg-dev lintian fakeroot
openbox weston qt6-wayland xwayland"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
