#!/usr/bin/env bash
# Instructions per stereo sample of one bench case under callgrind, counted inside processBlock.
#   bench/count-instructions.sh fast/defaults/48000/512[/SECONDS] [path/to/bench]
# SECONDS (default 0.5) of audio are counted, after a second to settle.
set -euo pipefail
spec="${1:?usage: count-instructions.sh KIND/CASE/RATE/BLOCK [BENCH]}"
bench="${2:-$(dirname "$0")/../build/bench/bench}"
out=$(mktemp)
trap 'rm -f "$out" "$out.log"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*processMeasuredBlock*' \
    "$bench" --instructions="$spec" > "$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }

samples=$(sed -n 's/^samples \([0-9]*\)$/\1/p' "$out.log")
collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out.log")
echo "$spec: $collected instructions over $samples samples = $((collected / samples)) per stereo sample"
