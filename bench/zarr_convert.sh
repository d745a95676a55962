#!/usr/bin/env bash
# Converting a grid file into a chunked multiscale store: throughput against
# the disk's sequential read rate (dd of the same file, page cache dropped
# where we may, else read cold once by dd and warm by both), and peak memory
# (GNU time) against the budget; then info, slice, render and streaming
# coherence on the store (coherence also in memory on the file, compared).
# N is VOX_BENCH_SIZE (812 unless set: an 812^3 grid is 2 GiB), the budget
# VOX_BENCH_BUDGET (512M). Needs the batch tool built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
n="${VOX_BENCH_SIZE:-812}"
budget="${VOX_BENCH_BUDGET:-512M}"
[ -x "$cli" ] || { echo "zarr_convert: $cli not built" >&2; exit 1; }

work="$(mktemp -d "${VOX_BENCH_DIR:-${TMPDIR:-/tmp}}/zarr-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work" --size "$n" >/dev/null
grid="$work/demo.grd"
bytes=$(stat -c %s "$grid")
mib=$(( bytes / 1048576 ))

drop() { # the page cache, where this user may drop it
  sync
  if [ -w /proc/sys/vm/drop_caches ]; then echo 3 > /proc/sys/vm/drop_caches; echo cold; else echo warm; fi
}
measure() { # sets secs and mb (peak resident) of a command
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>"$work/err"
  read -r secs kb < "$work/time"
  mb=$(( kb / 1024 ))
}
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? b / 1048576 / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
budget_mb=$(awk -v b="$budget" 'BEGIN { u = toupper(substr(b, length(b))); v = b + 0;
  if (u == "G") v *= 1024; else if (u == "K") v /= 1024; else if (u != "M") v /= 1048576; printf "%d", v }')

state=$(drop)
measure dd if="$grid" of=/dev/null bs=16M
dd_s=$secs; dd_rate=$(rate "$bytes" "$dd_s")
state2=$(drop)
measure "$cli" convert "$grid" --out "$work/s.zarr" --memory-budget "$budget"
conv_s=$secs; conv_mb=$mb; conv_rate=$(rate "$bytes" "$conv_s")
store_mib=$(( $(du -sb "$work/s.zarr" | cut -f1) / 1048576 ))
levels=$(/usr/bin/python3 -c "import json,sys; print(len(json.load(open('$work/out'))['levels']))")

echo "grid ${n}^3, ${mib} MiB; store ${store_mib} MiB in ${levels} levels; budget ${budget} (${budget_mb} MiB)"
echo "dd sequential read (${state}): ${dd_s} s, ${dd_rate} MiB/s"
echo "convert (${state2}): ${conv_s} s, ${conv_rate} MiB/s = $(ratio "$conv_rate" "$dd_rate")x the read rate (target >= 0.5x)"
echo "convert peak memory: ${conv_mb} MiB = $(ratio "$conv_mb" "$budget_mb")x the budget (target: under it)"
measure "$cli" info "$work/s.zarr" --memory-budget "$budget"
echo "info on the store: ${secs} s, peak ${mb} MiB"
measure "$cli" slice "$work/s.zarr" --axis y --index $(( n / 2 )) --out "$work/slice.grd" --memory-budget "$budget"
echo "full-resolution slice of the store: ${secs} s, peak ${mb} MiB"
measure "$cli" render "$work/s.zarr" --out "$work/store.png" --memory-budget "$budget"
echo "render of the store: ${secs} s, peak ${mb} MiB ($(grep -o 'level [0-9]* shown ([^)]*)' "$work/err"))"
measure "$cli" isosurface "$work/s.zarr" --stats --memory-budget "$budget"
cp "$work/out" "$work/iso-store.json"
echo "isosurface --stats on the store: ${secs} s, peak ${mb} MiB"
measure "$cli" isosurface "$grid" --stats
echo "isosurface --stats in memory on the grid file: ${secs} s, peak ${mb} MiB"
cmp -s "$work/out" "$work/iso-store.json" && echo "isosurface figures equal" || echo "isosurface figures DIFFER"
pbudget="${VOX_BENCH_PROCESS_BUDGET:-1G}"
measure "$cli" process "$work/s.zarr" --out "$work/coh-store.grd" --coherence 0,0,3 --memory-budget "$pbudget"
echo "streaming coherence on the store (budget ${pbudget}): ${secs} s, peak ${mb} MiB"
measure "$cli" process "$grid" --out "$work/coh-file.grd" --coherence 0,0,3
echo "in-memory coherence on the grid file: ${secs} s, peak ${mb} MiB"
cmp -s "$work/coh-store.grd" "$work/coh-file.grd" && echo "streaming and in-memory coherence equal node for node" \
  || echo "streaming and in-memory coherence DIFFER"
rm -f "$work/coh-store.grd" "$work/coh-file.grd"
measure "$cli" convert "$work/s.zarr" --out "$work/back.grd" --memory-budget "$budget"
echo "store back to a grid file: ${secs} s, peak ${mb} MiB"
cmp -s <("$cli" info "$grid") <("$cli" info "$work/back.grd") && echo "info of the grid read back equals the file's" \
  || echo "info of the grid read back DIFFERS from the file's"
