#!/usr/bin/env bash
# Gridding of scattered points, ours against peers on the same points in the
# same run: global inverse-distance weighting against the same computation in
# NumPy, and the whole-set radial basis method against SciPy's RBFInterpolator
# with the same multiquadric kernel. Installs Debian's python3-numpy and
# python3-scipy when missing, and runs them with Debian's own interpreter.
# Both sides run pinned to the same cores (VOX_BENCH_CORES, default 0-6).
# Needs the benchmarks built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
bench="$build/bench/bench_gridding"
if [ ! -x "$bench" ]; then
  echo "gridding_peer: $bench not built" >&2
  exit 1
fi

"$root/scripts/setup" python3-numpy python3-scipy

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cores="${VOX_BENCH_CORES:-0-6}"
"$bench" --dump="$work"
taskset -c "$cores" /usr/bin/python3 "$root/bench/gridding_peer.py" "$work" "$bench"
