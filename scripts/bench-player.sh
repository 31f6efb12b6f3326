#!/bin/sh
# The player's figures; the CPU figures run with the window visible under a
# virtual X server, on a track of a song's length (three minutes: the position
# bar moves as it does for real music).
#   bench-player.sh <build folder>
set -e
BUILD=${1:-build}
APP="$BUILD/app/cantolux"
TRACK="$BUILD/fixtures/cbr.mp3"
SONG="$BUILD/fixtures/song.mp3"
if [ ! -f "$SONG" ]; then
    "$BUILD/tools/make_tone_wav" "$SONG.wav" 180 44100 2
    lame --quiet -b 128 --cbr -m j "$SONG.wav" "$SONG"
    rm -f "$SONG.wav"
fi
"$BUILD/bench/bench_player" start "$APP" "$TRACK"
"$BUILD/bench/bench_player" tick "$APP" "$TRACK"
"$BUILD/bench/bench_player" lyrics "$APP" "$SONG"
xvfb-run -a -s "-screen 0 800x600x24" "$BUILD/bench/bench_player" cpu "$APP" "$SONG"
# Beside them, a bare Qt window that only moves a title strip as ours does.
xvfb-run -a -s "-screen 0 800x600x24" "$BUILD/bench/bench_window_floor"
xvfb-run -a -s "-screen 0 800x600x24" "$BUILD/bench/bench_player" singalong "$APP" "$SONG"
"$BUILD/bench/bench_player" editor
"$BUILD/bench/bench_player" load
"$BUILD/bench/bench_player" builder "$TRACK"
"$BUILD/bench/bench_player" pulse "$APP" "$BUILD/fixtures/beep440.mp3"
"$BUILD/bench/bench_player" heard "$APP" "$BUILD/fixtures/tone440.mp3"
# Beside the players people would pick instead, when they are installed.
xvfb-run -a -s "-screen 0 800x600x24" /usr/bin/python3 "$(dirname "$0")/bench-peers.py" "$BUILD"
