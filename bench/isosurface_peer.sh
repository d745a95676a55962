#!/usr/bin/env bash
# Isosurfaces against a discrete flying-edges extraction (VTK), in the same run:
#  1. the kernel: all 25 classes of the 256^3 benchmark volume, ours
#     (bench_isosurface) against VTK over the same labels;
#  2. file to surfaces: `voxmira-cli isosurface GRID --stats` on the smooth
#     N^3 demo volume (VOX_BENCH_SIZE, 512 unless set) against NumPy reading
#     and classifying the same file plus VTK's vtkDiscreteFlyingEdges3D, both
#     pinned to the same cores (VOX_BENCH_CORES, default 0-6) with as many
#     threads as those cores, best of three runs each. Our figure is the whole
#     process; the peer's leaves out starting Python and importing NumPy and VTK.
# Installs Debian's python3-vtk9 and python3-numpy when missing, and runs them
# with Debian's own interpreter. Needs the batch tool and the benchmarks built
# in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
bench="$build/bench/bench_isosurface"
cli="$build/cli/voxmira-cli"
for p in "$bench" "$cli"; do
  [ -x "$p" ] || { echo "isosurface_peer: $p not built" >&2; exit 1; }
done

"$root/scripts/setup" python3-vtk9 python3-numpy
py=/usr/bin/python3
peer="$root/bench/isosurface_peer.py"
cores="${VOX_BENCH_CORES:-0-6}"
threads=$(taskset -c "$cores" nproc)
n="${VOX_BENCH_SIZE:-512}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "${VOX_BENCH_SKIP_KERNEL:-}" ]; then
  "$bench" --dump-labels="$work/labels.u8"
  taskset -c "$cores" "$py" "$peer" kernel "$work/labels.u8" 256 "$bench"
  rm -f "$work/labels.u8"
fi

"$cli" demo "$work" --size "$n" >/dev/null
grid="$work/demo.grd"
cat "$grid" > /dev/null # warm the cache for both sides
best() { sort -n | head -1; }
ours=$(for i in 1 2 3; do
  s=$(date +%s.%N); taskset -c "$cores" "$cli" isosurface "$grid" --stats --threads "$threads" > "$work/ours.json"
  e=$(date +%s.%N); echo "$e - $s" | bc; done | best)
peer_runs=$(for i in 1 2 3; do taskset -c "$cores" "$py" "$peer" file "$grid" "$threads"; done)
peer_s=$(echo "$peer_runs" | awk '{print $1}' | best)
polygons=$("$py" -c "import json,sys; print(sum(m['polygons'] for m in json.load(open(sys.argv[1]))))" "$work/ours.json")
echo "isosurface --stats, ${n}^3 file to surfaces, cores $cores, $threads threads: ours ${ours} s ($polygons polygons);" \
     "NumPy + VTK discrete flying edges ${peer_s} s ($(echo "$peer_runs" | head -1 | awk '{print $3}') triangles)"
"$py" -c "print('isosurface file to surfaces, %d threads: ours / peer = %.2fx (target <= 0.25x)' % ($threads, $ours / $peer_s))"
