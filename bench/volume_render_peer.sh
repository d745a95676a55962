#!/usr/bin/env bash
# Direct volume rendering of the 256^3 demo volume into 800 x 800: our frames
# (bench_raycast) against VTK's fixed-point CPU ray caster on the same cores
# with the same thread count, in the same run; prints both and the ratio.
# VOX_BENCH_CORES (default 0-6) are the cores both sides are pinned to.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
bench="$build/bench/bench_raycast"
cli="$build/cli/voxmira-cli"
if [ ! -x "$bench" ]; then
  echo "volume_render_peer: $bench not built" >&2
  exit 1
fi
"$root/scripts/setup" python3-vtk9 python3-numpy xvfb

cores="${VOX_BENCH_CORES:-0-6}"
allowed=$(taskset -c "$cores" nproc)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work" --size 256 >/dev/null
values=$("$cli" classes "$work/demo.grd" | /usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["values"]))')
ours=$(taskset -c "$cores" "$bench" "$work/demo.grd" 0.05)
peer=$(taskset -c "$cores" xvfb-run -a /usr/bin/python3 "$root/bench/volume_render_peer.py" "$work/demo.grd" 0.05 "$allowed" "$values")
echo "ours: $ours"
echo "VTK fixed-point ray caster: $peer"
/usr/bin/python3 - "$ours" "$peer" <<'PY'
import json, sys
o, p = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print("full-rate frame time ratio ours/VTK: %.2fx on %d threads (target <= 0.5x); while turning %.1f frames/s (target >= 10)"
      % (o["msPerFrame"] / p["msPerFrame"], o["threads"], o["framesPerSecondTurning"]))
PY
