#!/usr/bin/env bash
# Coherence as the batch tool runs it, whole commands (start, reading the grid
# file, the step with its rescale, writing and flushing the result):
# `voxmira-cli process demo.grd --coherence ALG,0,2` on the 256^3 demo volume
# (VOX_BENCH_SIZE), each algorithm on one thread pinned to one core and on N
# threads pinned to N cores (VOX_BENCH_CORES, default 0-6), best of three
# runs each; prints the times and the speed-up (target >= 5.0x at 7 threads).
# The kernel alone, and 512^3 against 256^3, are in bench_coherence
# (BM_CoherenceSize).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
if [ ! -x "$cli" ]; then
  echo "coherence_scaling: $cli not built" >&2
  exit 1
fi
cores="${VOX_BENCH_CORES:-0-6}"
threads=$(taskset -c "$cores" nproc)
one="${cores%%[-,]*}"
size="${VOX_BENCH_SIZE:-256}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work" --size "$size" >/dev/null
best() { sort -n | head -1; }
elapsed() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); printf '%.3f\n' "$(echo "$e - $s" | bc)"; }
names=("cross-correlation" "similarity" "eigenstructure")
echo "coherence, ${size}^3 demo, window shape 0, width 2, whole command, best of 3:"
for alg in 0 1 2; do
  t1=$(for i in 1 2 3; do
    elapsed taskset -c "$one" "$cli" process "$work/demo.grd" --out "$work/one.grd" --coherence "$alg,0,2" --threads 1
  done | best)
  tn=$(for i in 1 2 3; do
    elapsed taskset -c "$cores" "$cli" process "$work/demo.grd" --out "$work/many.grd" --coherence "$alg,0,2" --threads "$threads"
  done | best)
  same=$(cmp -s "$work/one.grd" "$work/many.grd" && echo "the same bytes" || echo "DIFFERENT BYTES")
  echo "  ${names[$alg]}: 1 thread $t1 s, $threads threads $tn s, speed-up $(/usr/bin/python3 -c "import sys; print('%.2fx' % (float(sys.argv[1]) / float(sys.argv[2])))" "$t1" "$tn") (target >= 5.0x); $same"
done
