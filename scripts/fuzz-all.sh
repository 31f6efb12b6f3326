#!/bin/sh
# Runs every fuzz target in turn: fuzz-all.sh <seconds for id3v2> <seconds for each other>
# Corpora live in fuzz-corpus/<target>, crashes land in fuzz-crashes/; each
# run also starts from the committed seeds in fuzz/corpus/<target>, shapes
# made by real tools, where there are some.
set -e
cd "$(dirname "$0")/.."
mkdir -p fuzz-crashes fuzz-logs
run() {
    name=$1; seconds=$2
    mkdir -p fuzz-corpus/$name
    seeds=""
    [ -d fuzz/corpus/$name ] && seeds=fuzz/corpus/$name
    build-fuzz/fuzz/fuzz_$name -max_total_time=$seconds -print_final_stats=1 \
        -artifact_prefix=fuzz-crashes/$name- fuzz-corpus/$name $seeds > fuzz-logs/$name.log 2>&1 || true
}
run id3v2 "$1"
for t in fileinfo id3v1 payload ini playlist store highlightrules lrc sylt lrclib; do run $t "$2"; done
