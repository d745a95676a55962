#!/usr/bin/env bash
# Gridding of scattered points, ours against peers on the same points in the
# same run: global inverse-distance weighting against the same computation in
# NumPy, and the whole-set radial basis method against SciPy's RBFInterpolator
# with the same multiquadric kernel. Installs Debian's python3-numpy and
# python3-scipy when missing, and runs them with Debian's own interpreter.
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
"$bench" --dump="$work"
/usr/bin/python3 "$root/bench/gridding_peer.py" "$work" "$bench"
