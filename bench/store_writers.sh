#!/usr/bin/env bash
# A chunked store written out to every volume format slab by slab: time and
# peak memory (GNU time) of `convert STORE --out OUT.ext` under a budget,
# against `export GRID --out OUT.ext` of the same volume through memory, and
# the two files compared byte for byte. N is VOX_BENCH_SIZE (512 unless set:
# a 512 MiB volume), the budget VOX_BENCH_BUDGET (128M). Needs the batch tool
# built in $VOX_BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
n="${VOX_BENCH_SIZE:-512}"
budget="${VOX_BENCH_BUDGET:-128M}"
[ -x "$cli" ] || { echo "store_writers: $cli not built" >&2; exit 1; }

work="$(mktemp -d "${VOX_BENCH_DIR:-${TMPDIR:-/tmp}}/store-writers.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work" --size "$n" >/dev/null
"$cli" convert "$work/demo.grd" --out "$work/demo.zarr" >/dev/null 2>&1
measure() { # prints "seconds peak-MiB" of a command
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2>&1
  read -r secs kb < "$work/time"
  echo "$secs $(( kb / 1024 ))"
}
echo "store_writers: ${n}^3 nodes ($(( n * n * n * 4 / 1048576 )) MiB of values), budget $budget"
printf '%-5s %22s %22s %s\n' format "store, streamed" "grid file, in memory" "bytes"
for ext in grd vti sgy nc vo; do
  mkdir -p "$work/a" "$work/b"
  read -r s1 m1 < <(measure "$cli" convert "$work/demo.zarr" --out "$work/a/out.$ext" --memory-budget "$budget")
  read -r s2 m2 < <(measure "$cli" export "$work/demo.grd" --out "$work/b/out.$ext")
  same=$(diff -rq "$work/a" "$work/b" >/dev/null && echo equal || echo DIFFERENT)
  printf '%-5s %10s s %6s MiB %10s s %6s MiB %s\n' "$ext" "$s1" "$m1" "$s2" "$m2" "$same"
  rm -rf "$work/a" "$work/b"
done
