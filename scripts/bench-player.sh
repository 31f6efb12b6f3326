#!/bin/sh
# The player's figures; the CPU figure runs with the window visible under a
# virtual X server.
#   bench-player.sh <build folder>
set -e
BUILD=${1:-build}
APP="$BUILD/app/cantolux"
TRACK="$BUILD/fixtures/cbr.mp3"
"$BUILD/bench/bench_player" start "$APP" "$TRACK"
"$BUILD/bench/bench_player" tick "$APP" "$TRACK"
xvfb-run -a -s "-screen 0 800x600x24" "$BUILD/bench/bench_player" cpu "$APP" "$TRACK"
"$BUILD/bench/bench_player" editor
"$BUILD/bench/bench_player" builder "$TRACK"
"$BUILD/bench/bench_player" pulse "$APP" "$BUILD/fixtures/beep440.mp3"
