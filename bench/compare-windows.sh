#!/usr/bin/env bash
# The Windows build's cost per sample under Wine against the Linux build's, on the same machine:
# both benches run in turns on the last core, each round measuring the default settings and the
# heavy mix at 48000 Hz in blocks of 512; each figure is the fastest of its runs.
#
#   bench/compare-windows.sh [ROUNDS] [LINUX_BUILD] [WINDOWS_BUILD]
#
# Wine's own processes (its server, the desktop and the services it starts for every prefix) are
# started first on the other cores and kept running: started by the bench's first call they would
# share its core and take turns with it hundreds of times a second, which is Wine's overhead and
# not the build's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds="${1:-5}"
linux_build=$(cd "${2:-$root/build}" && pwd)
windows_build=$(cd "${3:-$root/build-windows}" && pwd)

cores=$(nproc)
[ "$cores" -ge 2 ] || { echo "needs two cores: one for the bench, one for Wine's own processes" >&2; exit 2; }
bench_core=$((cores - 1))
other_cores="0-$((cores - 2))"

wine_run="$root/tests/windows/wine-run"
export QUORVELLE_WINE_PREFIX="$windows_build/wine-prefix"

results=$(mktemp)
trap 'rm -f "$results"; "$wine_run" --end-session 2>/dev/null || true' EXIT

"$wine_run" --end-session 2>/dev/null || true
taskset -c "$other_cores" "$wine_run" --keep-session
taskset -c "$other_cores" "$wine_run" cmd /c exit >/dev/null 2>&1

filter='--benchmark_filter=^fast/(defaults|heavy)/48000/512$'
options=("$filter" --benchmark_min_time=1 --benchmark_repetitions=3)

# Prints "BUILD CASE NS" for each case of one run's summary table.
figures() {
    awk -v build="$1" '$2 == 48000 && $3 == 512 && ($1 == "defaults" || $1 == "heavy") { print build, $1, $4 }'
}

for round in $(seq 1 "$rounds"); do
    taskset -c "$bench_core" "$linux_build/bench/bench" "${options[@]}" 2>/dev/null | figures linux | tee -a "$results"
    taskset -c "$bench_core" "$wine_run" "$windows_build/bench/bench.exe" "${options[@]}" 2>/dev/null \
        | figures windows | tee -a "$results"
done

echo
awk '{ key = $1 " " $2; if (!(key in best) || $3 < best[key]) best[key] = $3 }
     END {
         for (c = 1; c <= 2; ++c)
         {
             name = c == 1 ? "defaults" : "heavy"
             l = best["linux " name]; w = best["windows " name]
             printf "%-9s Linux %7.2f ns  Windows under Wine %7.2f ns  Windows / Linux %.3f\n", name, l, w, w / l
         }
     }' "$results"
