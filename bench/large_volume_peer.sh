#!/usr/bin/env bash
# Large volumes, ours against peers in the same run, time and peak memory:
#  - voxmira-cli isosurface --stats on a smooth N^3 demo volume (25 classes)
#    against NumPy reading and classifying it plus VTK's discrete flying edges;
#  - opening and classifying the same grid against one fread + one pass;
#  - reading a 3-million-point file against pandas.read_csv.
# N is VOX_BENCH_SIZE (512 unless set; 512^3 needs about 2 GB and minutes).
# Needs the batch tool and the benchmarks built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
n="${VOX_BENCH_SIZE:-512}"
points="${VOX_BENCH_POINTS:-3000000}"
for p in "$cli" "$build/bench/bench_largeload" "$build/bench/bench_pointread"; do
  [ -x "$p" ] || { echo "large_volume_peer: $p not built" >&2; exit 1; }
done
"$root/scripts/setup" python3-vtk9 python3-numpy python3-pandas
py=/usr/bin/python3
peer="$root/bench/large_volume_peer.py"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work" --size "$n" >/dev/null
grid="$work/demo.grd"
file_mb=$(( $(stat -c %s "$grid") / 1048576 ))
cat "$grid" > /dev/null # warm the cache for both sides

# Runs a command under GNU time; sets secs (wall) and mb (peak resident).
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out"
  read -r secs kb < "$work/time"
  mb=$(( kb / 1024 ))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "grid ${n}^3, ${file_mb} MiB"
measure "$cli" isosurface "$grid" --stats
ours_s=$secs; ours_mb=$mb
measure "$py" "$peer" surfaces "$grid"
peer_s=$secs; peer_mb=$mb
echo "isosurface --stats: ours ${ours_s} s ${ours_mb} MiB; NumPy + VTK ${peer_s} s ${peer_mb} MiB ($(cat "$work/out"))"
echo "isosurface ${n}^3: time ours / peers = $(ratio "$ours_s" "$peer_s")  (target: <= 0.35); peak memory ours / peers = $(ratio "$ours_mb" "$peer_mb")  (target: <= 0.6)"

measure "$build/bench/bench_largeload" "$grid" fread
floor_s=$(cat "$work/out"); floor_mb=$mb
measure "$build/bench/bench_largeload" "$grid" ours
load_s=$(cat "$work/out"); load_mb=$mb
echo "open + classify ${n}^3: ours ${load_s} s ${load_mb} MiB; one fread + one pass ${floor_s} s ${floor_mb} MiB"
echo "open + classify: time ours / fread = $(ratio "$load_s" "$floor_s")  (target: <= 1.3); peak memory / file = $(ratio "$load_mb" "$file_mb")  (target: <= 1.6)"

"$build/bench/bench_pointread" --write "$work/points.dat" "$points"
pts_mb=$(( $(stat -c %s "$work/points.dat") / 1048576 ))
cat "$work/points.dat" > /dev/null
measure "$build/bench/bench_pointread" "$work/points.dat"
read -r read_s kept < "$work/out"; read_mb=$mb
measure "$py" "$peer" points "$work/points.dat"
read -r pandas_s _ < "$work/out"; pandas_mb=$mb
echo "point file, $kept points (${pts_mb} MiB): ours ${read_s} s ${read_mb} MiB; pandas.read_csv ${pandas_s} s ${pandas_mb} MiB"
echo "point file: time ours / pandas = $(ratio "$read_s" "$pandas_s")  (target: <= 1.0); peak memory / file = $(ratio "$read_mb" "$pts_mb")  (target: <= 1.5)"
