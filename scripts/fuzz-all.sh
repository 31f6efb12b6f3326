#!/bin/sh
# Runs every fuzz target in turn: fuzz-all.sh <seconds for id3v2> <seconds for each other>
# Corpora live in fuzz-corpus/<target>, crashes land in fuzz-crashes/.
set -e
cd "$(dirname "$0")/.."
mkdir -p fuzz-crashes fuzz-logs
run() {
    name=$1; seconds=$2
    mkdir -p fuzz-corpus/$name
    build-fuzz/fuzz/fuzz_$name -max_total_time=$seconds -print_final_stats=1 \
        -artifact_prefix=fuzz-crashes/$name- fuzz-corpus/$name > fuzz-logs/$name.log 2>&1 || true
}
run id3v2 "$1"
for t in fileinfo id3v1 payload ini playlist store highlightrules lrc; do run $t "$2"; done
