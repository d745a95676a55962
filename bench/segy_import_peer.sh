#!/usr/bin/env bash
# SEG-Y import, ours against segyio in the same run: `voxmira-cli import` of
# a post-stack cube of 256 MiB of samples (256 inlines x 256 crosslines x
# 1024 IBM-float samples) into a grid file, against segyio.tools.cube plus
# writing the same grid file with NumPy (python3-segyio), flushed to the
# disk as the batch tool's saves are. Both files are compared byte for byte. Prints time and peak memory of each and the ratio.
# VOX_BENCH_SEGY="NIL NXL NS" for another size; needs the batch tool built in
# $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
[ -x "$cli" ] || { echo "segy_import_peer: $cli not built" >&2; exit 1; }
"$root/scripts/setup" python3-segyio python3-numpy
py=/usr/bin/python3
peer="$root/bench/segy_import_peer.py"
read -r nil nxl ns <<< "${VOX_BENCH_SEGY:-256 256 1024}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cube="$work/cube.sgy"
"$py" "$peer" make "$cube" "$nil" "$nxl" "$ns"
file_mb=$(( $(stat -c %s "$cube") / 1048576 ))
volume_mb=$(( nil * nxl * ns * 4 / 1048576 ))
cat "$cube" > /dev/null # warm the cache for both sides

measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out"
  read -r secs kb < "$work/time"
  mb=$(( kb / 1024 ))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "SEG-Y cube ${nil} x ${nxl} x ${ns} IBM float, ${file_mb} MiB (${volume_mb} MiB as float32)"
best_ours=""; best_peer=""
for run in 1 2 3; do
  rm -f "$work/ours.grd" "$work/peer.grd"
  measure "$cli" import "$cube" --out "$work/ours.grd"
  ours_s=$secs; ours_mb=$mb
  measure "$py" "$peer" read "$cube" "$work/peer.grd"
  peer_s=$secs; peer_mb=$mb
  cmp -s "$work/ours.grd" "$work/peer.grd" || { echo "segy_import_peer: the two grid files differ" >&2; exit 1; }
  echo "run $run: ours ${ours_s} s ${ours_mb} MiB; segyio + NumPy ${peer_s} s ${peer_mb} MiB; ratio $(ratio "$ours_s" "$peer_s")"
done
echo "segy import: time ours / segyio = $(ratio "$ours_s" "$peer_s")  (target: <= 1.0); peak memory ours / float32 volume = $(ratio "$ours_mb" "$volume_mb")"
