#!/usr/bin/env bash
# Instructions per block beyond the per-sample cost, under callgrind: one bench case counted over the
# same stretch of audio in blocks of 32 and of 1024 samples. With I(n) the instructions in blocks of
# n, S samples and B the cost of a block's own work, I(n) = S * perSample + (S / n) * B.
#   bench/count-block-overhead.sh vst3/defaults/48000[/SECONDS] [path/to/bench]
set -euo pipefail
spec="${1:?usage: count-block-overhead.sh KIND/CASE/RATE[/SECONDS] [BENCH]}"
bench="${2:-$(dirname "$0")/../build/bench/bench}"
IFS=/ read -r kind case rate seconds <<< "$spec"
seconds="${seconds:-0.68266666}" # 32768 samples at 48000 Hz: whole blocks of both sizes
small=32 large=1024
out=$(mktemp)
trap 'rm -f "$out" "$out.log"' EXIT

count() {
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*processMeasuredBlock*' \
        "$bench" --instructions="$kind/$case/$rate/$1/$seconds" > "$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
    echo "$(sed -n 's/^samples \([0-9]*\)$/\1/p' "$out.log") $(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out.log")"
}

read -r samplesSmall instructionsSmall < <(count $small)
read -r samplesLarge instructionsLarge < <(count $large)

python3 - "$samplesSmall" "$instructionsSmall" "$samplesLarge" "$instructionsLarge" "$small" "$large" "$kind/$case/$rate" <<'PY'
import sys
s1, i1, s2, i2, n1, n2 = map(int, sys.argv[1:7])
# Per sample a, per block b: i = s * a + (s / n) * b, for both block sizes.
blocks1, blocks2 = s1 / n1, s2 / n2
b = (i1 / s1 - i2 / s2) / (blocks1 / s1 - blocks2 / s2)
a = (i2 - blocks2 * b) / s2
print(f"{sys.argv[7]}: {a:.0f} instructions per stereo sample, {b:.0f} per block beyond them "
      f"({b / n1:.1f} per sample at {n1}, {b / n2:.2f} at {n2})")
PY
