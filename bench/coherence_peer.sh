#!/usr/bin/env bash
# Eigenstructure coherence (window shape 0, width 3) of the 128^3 benchmark
# volume: ours against NumPy's batched eigvalsh over the same window matrices,
# in the same run; cross-correlation and similarity are reported beside it.
# Installs Debian's python3-numpy when missing and runs it with Debian's own
# interpreter. Needs the benchmarks built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
bench="$build/bench/bench_coherence"
if [ ! -x "$bench" ]; then
  echo "coherence_peer: $bench not built" >&2
  exit 1
fi

"$root/scripts/setup" python3-numpy

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --dump="$work"
/usr/bin/python3 "$root/bench/coherence_peer.py" "$work" 128 "$bench"
