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

missing=()
for p in python3-numpy python3-scipy; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "gridding_peer: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --dump="$work"
/usr/bin/python3 "$root/bench/gridding_peer.py" "$work" "$bench"
