#!/usr/bin/env bash
# Isosurfaces of all 25 classes of the 256^3 benchmark volume: ours against a
# discrete flying-edges extraction (VTK) over the same labels, in the same run.
# Installs Debian's python3-vtk9 and python3-numpy when missing, and runs them
# with Debian's own interpreter. Needs the benchmarks built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
bench="$build/bench/bench_isosurface"
if [ ! -x "$bench" ]; then
  echo "isosurface_peer: $bench not built" >&2
  exit 1
fi

"$root/scripts/setup" python3-vtk9 python3-numpy

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --dump-labels="$work/labels.u8"
/usr/bin/python3 "$root/bench/isosurface_peer.py" "$work/labels.u8" 256 "$bench"
