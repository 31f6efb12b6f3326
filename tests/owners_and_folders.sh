#!/bin/sh
# Saving lyrics as an ordinary user where a new file cannot simply replace
# the old one: a writable file in a folder the user cannot write, and a file
# the user may write but does not own. Both are saved in place: the tag is
# there (read by mutagen), the audio is unchanged, and owner, group and
# permissions stay. Needs root, to act as the user "nobody".
#   owners_and_folders.sh <id3tool> <fixture.mp3>
set -e
TOOL=$1; FIXTURE=$2
if [ "$(id -u)" != 0 ]; then echo "skipped: needs root to act as another user"; exit 0; fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
fail() { echo "FAIL: $*"; exit 1; }
as_nobody() {
    env HOME="$WORK/home" XDG_CACHE_HOME="$WORK/home/cache" \
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
}
mkdir -p "$WORK/home" && chown nobody:nogroup "$WORK/home"
# The tool runs from here: the build folder may be closed to other users.
cp "$TOOL" "$WORK/id3tool" && chmod 755 "$WORK/id3tool"
TOOL="$WORK/id3tool"
printf '00:01 = %s\r\n' "$(head -c 6000 /dev/zero | tr '\0' 'w')" > "$WORK/sheet.txt"
chmod 644 "$WORK/sheet.txt"

# 1. A file nobody owns, in a folder only root may write.
mkdir -m 755 "$WORK/locked"
cp "$FIXTURE" "$WORK/locked/song.mp3"
chown nobody:nogroup "$WORK/locked/song.mp3"
chmod 640 "$WORK/locked/song.mp3"
as_nobody "$TOOL" set-lyrics "$WORK/locked/song.mp3" "$WORK/sheet.txt" || fail "saving in a read-only folder"

# 2. A file root owns and lets everybody write, in a folder everybody may write.
mkdir -m 777 "$WORK/open"
cp "$FIXTURE" "$WORK/open/song.mp3"
chmod 666 "$WORK/open/song.mp3"
as_nobody "$TOOL" set-lyrics "$WORK/open/song.mp3" "$WORK/sheet.txt" || fail "saving another's file"

[ "$(stat -c '%U:%G %a' "$WORK/locked/song.mp3")" = "nobody:nogroup 640" ] || fail "owner or mode changed (1)"
[ "$(stat -c '%U:%G %a' "$WORK/open/song.mp3")" = "root:root 666" ] || fail "owner or mode changed (2): $(stat -c '%U:%G %a' "$WORK/open/song.mp3")"
[ -z "$(ls -A "$WORK/locked" | grep -v '^song.mp3$')" ] || fail "left in the folder: $(ls -A "$WORK/locked")"
[ -z "$(ls -A "$WORK/home/cache/cantolux" 2>/dev/null)" ] || fail "copies left in the cache"

/usr/bin/python3 - "$WORK" "$FIXTURE" "$(cd "$(dirname "$0")" && pwd)" <<'CHECK'
import sys
from mutagen.id3 import ID3
work, fixture, tests = sys.argv[1], sys.argv[2], sys.argv[3]

sys.path.insert(0, tests)
from mp3audio import audio_of as audio

sheet = open(work + "/sheet.txt", "rb").read().decode()
for name in ("locked", "open"):
    path = "%s/%s/song.mp3" % (work, name)
    uslt = ID3(path).getall("USLT")
    if len(uslt) != 1 or uslt[0].text != sheet:
        print("FAIL: %s: mutagen reads %r" % (name, [u.text[:20] for u in uslt]))
        sys.exit(1)
    if audio(path) != audio(fixture):
        print("FAIL: %s: the audio changed" % name)
        sys.exit(1)
print("2 passed, 0 failed")
CHECK
