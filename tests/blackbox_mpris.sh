#!/bin/sh
# Media keys and now-playing: the built program on a private session bus
# (dbus-run-session) under a virtual X server, driven over MPRIS with gdbus:
# PlaybackStatus, PlayPause, Next, Seek, Volume, and the Metadata with the lyrics.
#   blackbox_mpris.sh <cantolux> <id3tool> <a.mp3> <b.mp3>
set -e
APP=$1; ID3TOOL=$2; A=$3; B=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
cp "$A" "$WORK/first.mp3"
cp "$B" "$WORK/second.mp3"
printf '00:00 = Hello bus\r\n00:02 = blank' > "$WORK/sheet.txt"
"$ID3TOOL" set-lyrics "$WORK/first.mp3" "$WORK/sheet.txt"
export XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
fail() { echo "FAIL: $*"; exit 1; }
cat > "$WORK/drive.sh" <<DRIVE
NAME=org.mpris.MediaPlayer2.cantolux
OBJ=/org/mpris/MediaPlayer2
get() { gdbus call --session --dest \$NAME --object-path \$OBJ \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "\$1"; }
call() { gdbus call --session --dest \$NAME --object-path \$OBJ --method org.mpris.MediaPlayer2.Player.\$1 \$2 > /dev/null; }
"$APP" "$WORK/first.mp3" "$WORK/second.mp3" 2>/dev/null &
APP_PID=\$!
for i in \$(seq 1 50); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner \$NAME | grep -q true && break
  sleep 0.2
done
sleep 0.5
get PlaybackStatus > "$WORK/status1.txt"
get Metadata > "$WORK/meta1.txt"
gdbus call --session --dest \$NAME --object-path \$OBJ --method org.freedesktop.DBus.Properties.Get \
  org.mpris.MediaPlayer2 Identity > "$WORK/identity.txt"
call PlayPause; sleep 0.3
get PlaybackStatus > "$WORK/status2.txt"
call PlayPause; sleep 0.3
get PlaybackStatus > "$WORK/status3.txt"
call Seek 5000000; sleep 0.5
get Position > "$WORK/position.txt"
gdbus call --session --dest \$NAME --object-path \$OBJ --method org.freedesktop.DBus.Properties.Set \
  org.mpris.MediaPlayer2.Player Volume "<0.5>" > /dev/null
sleep 0.3
get Volume > "$WORK/volume.txt"
gdbus call --session --dest \$NAME --object-path \$OBJ --method org.freedesktop.DBus.Properties.Set \
  org.mpris.MediaPlayer2.Player Rate "<0.75>" > /dev/null
sleep 0.3
get Rate > "$WORK/rate.txt"
get MinimumRate > "$WORK/minrate.txt"
call Next; sleep 0.5
get Metadata > "$WORK/meta2.txt"
get CanGoNext > "$WORK/cannext.txt"
kill -TERM \$APP_PID
wait \$APP_PID
echo \$? > "$WORK/exit.txt"
DRIVE
dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/drive.sh"

grep -q "'Playing'" "$WORK/status1.txt" || fail "status at start: $(cat "$WORK/status1.txt")"
grep -q "'Cantolux'" "$WORK/identity.txt" || fail "identity: $(cat "$WORK/identity.txt")"
grep -q "'xesam:title': <'first'>" "$WORK/meta1.txt" || fail "title: $(cat "$WORK/meta1.txt")"
grep -q "'xesam:asText': <'00:00 = Hello bus\\\\n00:02 = blank'>" "$WORK/meta1.txt" ||
  fail "lyrics: $(cat "$WORK/meta1.txt")"
grep -q "'mpris:length': <int64 12" "$WORK/meta1.txt" || fail "length: $(cat "$WORK/meta1.txt")"
grep -q "'xesam:url': <'file://$WORK/first.mp3'>" "$WORK/meta1.txt" || fail "url: $(cat "$WORK/meta1.txt")"
grep -q "'Paused'" "$WORK/status2.txt" || fail "PlayPause did not pause: $(cat "$WORK/status2.txt")"
grep -q "'Playing'" "$WORK/status3.txt" || fail "PlayPause did not resume: $(cat "$WORK/status3.txt")"
POS=$(sed "s/.*int64 \([0-9][0-9]*\).*/\1/" "$WORK/position.txt")
[ "$POS" -ge 5000000 ] && [ "$POS" -lt 9000000 ] || fail "position after Seek +5 s: $POS"
grep -q "'xesam:title': <'second'>" "$WORK/meta2.txt" || fail "Next: $(cat "$WORK/meta2.txt")"
grep -q "false" "$WORK/cannext.txt" || fail "CanGoNext on the last track: $(cat "$WORK/cannext.txt")"
grep -q "<0.5>" "$WORK/volume.txt" || fail "Volume: $(cat "$WORK/volume.txt")"
grep -q "<0.75>" "$WORK/rate.txt" || fail "Rate: $(cat "$WORK/rate.txt")"
grep -q "<0.5>" "$WORK/minrate.txt" || fail "MinimumRate: $(cat "$WORK/minrate.txt")"
grep -q "Som/volume\|volume=50" "$WORK/config/Cantolux.conf" || fail "the volume set over the bus was not kept"
[ "$(cat "$WORK/exit.txt")" = 0 ] || fail "exit status $(cat "$WORK/exit.txt")"
echo "MPRIS: status, PlayPause, Seek, Volume, Rate, Next and metadata with lyrics over the session bus"
