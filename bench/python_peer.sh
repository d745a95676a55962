#!/usr/bin/env bash
# The Python module against the batch tool, in the same run:
#  - voxmira.process on a 256^3 coherence against the batch tool's kernel time
#    (RunVolumeStep, bench_process_kernel) on the same smooth demo volume;
#  - voxmira.distributed on a 512^3 coherence (chunks of 128^3) with 1, 2 and 4
#    worker processes of a LocalCluster against one process.
# VOX_BENCH_SIZE / VOX_BENCH_DIST_SIZE change the sizes, VOX_BENCH_STEP the
# coherence (ALG,SHAPE,WIDTH; default the program's default 0,0,3).
# Needs the batch tool, the benchmarks and the Python module built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
bench="$build/bench/bench_process_kernel"
for p in "$cli" "$bench"; do
  [ -x "$p" ] || { echo "python_peer: $p not built" >&2; exit 1; }
done
[ -d "$build/python/voxmira" ] || { echo "python_peer: the Python module is not built in $build" >&2; exit 1; }
"$root/scripts/setup" python3-numpy python3-dask python3-distributed
export PYTHONPATH="$build/python"
py=/usr/bin/python3
step="${VOX_BENCH_STEP:-0,0,3}"
n="${VOX_BENCH_SIZE:-256}"
m="${VOX_BENCH_DIST_SIZE:-512}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/a" "$work/b"
"$cli" demo "$work/a" --size "$n" >/dev/null
$py "$root/bench/python_peer.py" module "$work/a/demo.grd" "$bench" "$step" 5
"$cli" demo "$work/b" --size "$m" >/dev/null
$py "$root/bench/python_peer.py" scaling "$work/b/demo.grd" "$step" 128 1 2 4
