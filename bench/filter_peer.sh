#!/usr/bin/env bash
# The 27-point low-pass filter ("滤波", low-pass, window 27) file to file on
# the smooth 256^3 demo volume: `voxmira-cli process --filter 3,27` against
# NumPy + scipy.ndimage.uniform_filter spread over the same threads, both
# pinned to the same cores (VOX_BENCH_CORES, default 0-6), best of three runs
# each; prints both and the ratio (target <= 0.4x). Our figure is the whole
# process; the peer's leaves out starting Python and importing SciPy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
if [ ! -x "$cli" ]; then
  echo "filter_peer: $cli not built" >&2
  exit 1
fi
"$root/scripts/setup" python3-numpy python3-scipy
cores="${VOX_BENCH_CORES:-0-6}"
threads=$(taskset -c "$cores" nproc)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work" --size "${VOX_BENCH_SIZE:-256}" >/dev/null
best() { sort -n | head -1; }
ours=$(for i in 1 2 3; do
  s=$(date +%s.%N); taskset -c "$cores" "$cli" process "$work/demo.grd" --out "$work/ours.grd" --filter 3,27 >/dev/null
  e=$(date +%s.%N); echo "$e - $s" | bc; done | best)
peer=$(for i in 1 2 3; do
  taskset -c "$cores" /usr/bin/python3 "$root/bench/filter_peer.py" "$work/demo.grd" "$work/peer.grd" "$threads"; done | best)
echo "27-point low-pass, ${VOX_BENCH_SIZE:-256}^3, $threads threads: ours ${ours} s, NumPy + SciPy uniform_filter ${peer} s"
/usr/bin/python3 -c "print('ratio ours/peer: %.2fx (target <= 0.4x)' % ($ours / $peer))"
