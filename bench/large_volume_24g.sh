#!/usr/bin/env bash
# A volume larger than this machine's memory, end to end: a smooth N^3 grid
# file (N = VOX_BENCH_SIZE, 1856 unless set: 23.8 GiB, values at a 16-bit
# sample step as a survey's cube holds them, so that the store compresses
# like one), converted into a chunked store under VOX_BENCH_BUDGET (4G)
# against the disk's sequential read rate (dd of the same file, page cache
# dropped before each where we may); then, on the store: the overview in the
# real window after "打开" (driven by winctl, timed until the status bar names
# the level), a full-resolution slice (cold and warm page cache) and streaming
# coherence under the budget, with peak memory (GNU time) for each.
#
# The disk holds the grid and the store together only during the conversion;
# the grid is deleted before the coherence, whose scratch file is as large
# as the grid. The coherence runs its first pass (every plane's raw result)
# to the end; its second pass (the mapping onto the value range, writing a
# grid as large again) is stopped once the files pass VOX_BENCH_DISK_LIMIT
# GB (44). Everything is deleted at the end.
#
# VOX_BENCH_STORE_ONLY=1 leaves out the grid file and the conversion: the
# demo writes the store itself, for the steps on the store alone.
#
# Needs the program and the batch tool built in $VOX_BUILD_DIR (build/), and
# for the window Debian's xvfb, xdotool, imagemagick, at-spi2-core,
# dbus-x11, python3-pyatspi (winctl: $VOX_WINCTL, /work/shared/tools/winctl).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build}"
cli="$build/cli/voxmira-cli"
app="$build/app/voxmira"
n="${VOX_BENCH_SIZE:-1856}"
step="${VOX_BENCH_STEP:-0.0001220703125}" # 2^-13: the demo's range in fewer than 2^16 steps
budget="${VOX_BENCH_BUDGET:-4G}"
limit_gb="${VOX_BENCH_DISK_LIMIT:-44}"
winctl="${VOX_WINCTL:-/work/shared/tools/winctl}"
[ -x "$cli" ] && [ -x "$app" ] || { echo "large_volume_24g: $cli or $app not built" >&2; exit 1; }

work="$(mktemp -d "${VOX_BENCH_DIR:-${TMPDIR:-/tmp}}/large-volume.XXXXXX")"
export WINCTL_DIR="$work/winctl"
mkdir -p "$WINCTL_DIR"
cleanup() {
  /usr/bin/python3 "$winctl" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

grid_bytes=$(( 4 * n * n * n + 100 ))
mem_bytes=$(awk '/^MemTotal:/ { printf "%.0f", $2 * 1024 }' /proc/meminfo)
avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
echo "machine: $(nproc) cores, memory $(( mem_bytes >> 20 )) MiB; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "grid ${n}^3: $(( grid_bytes >> 20 )) MiB ($(awk -v g="$grid_bytes" -v m="$mem_bytes" 'BEGIN { printf "%.2f", g / m }')x the memory); disk free $(( avail_kb >> 10 )) MiB"
[ "$grid_bytes" -gt "$mem_bytes" ] || echo "NOTE: the grid is not larger than the memory (set VOX_BENCH_SIZE)"
# The grid and its store (0.28 of it at the default step; 0.4 counted) side by side, and 6 GB to spare.
need_kb=$(awk -v g="$grid_bytes" -v s="${VOX_BENCH_STORE_ONLY:-0}" 'BEGIN { printf "%.0f", ((s == 1 ? 0 : g) + 0.4 * g + 6e9) / 1024 }')
[ "$avail_kb" -ge "$need_kb" ] || { echo "large_volume_24g: $(( need_kb >> 20 )) GiB of free disk needed under $work" >&2; exit 1; }

drop() { # the page cache, where this user may drop it
  sync
  if [ -w /proc/sys/vm/drop_caches ] && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then echo cold; else echo "warm: page cache not dropped"; fi
}
measure() { # sets secs and mb (peak resident) of a command
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>"$work/err" || { echo "FAILED: $*" >&2; cat "$work/err" >&2; return 1; }
  read -r secs kb < "$work/time"
  mb=$(( kb / 1024 ))
}
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? b / 1048576 / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
budget_mb=$(awk -v b="$budget" 'BEGIN { u = toupper(substr(b, length(b))); v = b + 0;
  if (u == "G") v *= 1024; else if (u == "K") v /= 1024; else if (u != "M") v /= 1048576; printf "%d", v }')
used_gb() { du -sb "$work" | awk '{ printf "%d", $1 / 1e9 }'; }

if [ "${VOX_BENCH_STORE_ONLY:-0}" = 1 ]; then
  # The store written straight by the demo, no grid file: the steps on the store alone.
  t=$(now)
  "$cli" demo "$work/data" --size "$n" --step "$step" --store >/dev/null
  mv "$work/data/demo.zarr" "$work/s.zarr"
  echo "demo store written in $(since "$t") s ($(( $(du -sb "$work/s.zarr" | cut -f1) / 1048576 )) MiB); no grid file, no conversion"
else
  t=$(now)
  "$cli" demo "$work/data" --size "$n" --step "$step" >/dev/null
  grid="$work/data/demo.grd"
  bytes=$(stat -c %s "$grid")
  echo "demo grid written in $(since "$t") s"

  state=$(drop)
  measure dd if="$grid" of=/dev/null bs=16M
  dd_s=$secs; dd_rate=$(rate "$bytes" "$dd_s")
  echo "dd sequential read (${state}): ${dd_s} s, ${dd_rate} MiB/s"
  state=$(drop)
  measure "$cli" convert "$grid" --out "$work/s.zarr" --memory-budget "$budget"
  conv_s=$secs; conv_mb=$mb; conv_rate=$(rate "$bytes" "$conv_s")
  store_mib=$(( $(du -sb "$work/s.zarr" | cut -f1) / 1048576 ))
  levels=$(/usr/bin/python3 -c "import json; print(len(json.load(open('$work/out'))['levels']))")
  echo "store: ${store_mib} MiB in ${levels} levels ($(ratio "$store_mib" $(( bytes >> 20 )))x the grid's size)"
  echo "convert (${state}, budget ${budget}): ${conv_s} s, ${conv_rate} MiB/s = $(ratio "$conv_rate" "$dd_rate")x the read rate (target >= 0.5x)"
  echo "convert peak memory: ${conv_mb} MiB = $(ratio "$conv_mb" "$budget_mb")x the budget (target: under it)"
  rm -f "$grid"

fi

# The window: "打开", the store's name typed into the file dialog, the
# graphics-control dialog's OK pressed as soon as it shows; the overview is
# on screen when the status bar names the level shown.
W() { /usr/bin/python3 "$winctl" "$@"; }
state=$(drop)
# Settings of its own (the default budget, no recent files of the user's touched).
W start --size 1600x1000 -- env XDG_CONFIG_HOME="$work/config" "$app" >/dev/null
W wait "打开(O)" --seconds 60 >/dev/null
W press "打开(O)" --role "push button" >/dev/null
W wait "文件名称(N)：" --seconds 30 >/dev/null
W set "文件名称(N)：" "$work/s.zarr" >/dev/null
t=$(now)
W key Return >/dev/null
seen() { # waits up to 120 s until the window's tree holds a line with $1 and $2
  local end=$(( $(date +%s) + 120 ))
  until W tree --grep "$1" 2>/dev/null | grep -q "$2"; do
    [ "$(date +%s)" -lt "$end" ] || { echo "FAILED: the window never showed $1" >&2; return 1; }
    sleep 0.2
  done
}
seen 'dialog "图形控制"' 图形控制
dialog_s=$(since "$t")
W press "确定" >/dev/null
seen '多尺度数据' 'status bar'
open_s=$(since "$t")
status=$(W tree --grep '多尺度数据' | grep 'status bar' | sed 's/^ *status bar "\(.*\)" \[.*$/\1/')
pid=$(pgrep -n -f "^$app\$" || true)
hwm=$( [ -n "$pid" ] && awk '/^VmHWM:/ { printf "%d", $2 / 1024 }' "/proc/$pid/status" || echo "?")
echo "window (${state}): the overview on screen ${open_s} s after 打开 (target <= 10 s; its dialog after ${dialog_s} s), peak ${hwm} MiB"
echo "  status bar: ${status}"
shot="${VOX_BENCH_SHOT:-$work/window.png}"
W shot "$shot" >/dev/null && echo "  screenshot: $shot"
# "切割" on the overview (when a coarse level is shown): a box of a tenth of
# each axis in the middle, read from the finest level whose region fits,
# timed until the status bar names it.
if [[ "$status" == *显示的是第* ]]; then
  for b in "X1 265" "X2 325" "Y1 -215" "Y2 -175" "Z1 220" "Z2 270"; do W set ${b% *} "${b#* }" >/dev/null; done
  t=$(now)
  W press "切割" --role "push button" >/dev/null
  seen '切割区域' 'status bar'
  echo "window: the cutting box's region on screen $(since "$t") s after 切割"
  echo "  status bar: $(W tree --grep '切割区域' | grep 'status bar' | sed 's/^ *status bar "\(.*\)" \[.*$/\1/')"
  W shot "${shot%.png}-cut.png" >/dev/null && echo "  screenshot: ${shot%.png}-cut.png"
fi
W stop >/dev/null

state=$(drop)
measure "$cli" slice "$work/s.zarr" --axis y --index $(( n / 2 )) --out "$work/slice.grd" --memory-budget "$budget"
echo "full-resolution slice of the store (${state}): ${secs} s, peak ${mb} MiB (target <= 1 s)"
measure "$cli" slice "$work/s.zarr" --axis z --index $(( n / 3 )) --out "$work/slice.grd" --memory-budget "$budget"
echo "full-resolution slice, another plane (the store's metadata warm): ${secs} s, peak ${mb} MiB"
measure "$cli" slice "$work/s.zarr" --axis z --index $(( n / 3 )) --out "$work/slice.grd" --memory-budget "$budget"
echo "the same slice again (page cache warm): ${secs} s, peak ${mb} MiB"

# Streaming coherence. Its scratch file (pass 1, the raw results) is as
# large as the grid, its output (pass 2) as large again: the run is stopped
# once pass 2 has written VOX_BENCH_PASS2_GB (2) GB, when our files reach
# the disk limit, or when fewer than 6 GB of the disk stay free (whichever
# comes first), and the figures say how far it went.
pass2_gb="${VOX_BENCH_PASS2_GB:-2}"
store_b=$(du -sb "$work/s.zarr" | cut -f1)
/usr/bin/time -f "%x %e %M" -o "$work/time" "$cli" process "$work/s.zarr" --out "$work/coh.grd" \
  --coherence 0,0,3 --memory-budget "$budget" > "$work/out" 2>"$work/err" &
timer=$!
stopped=""
t=$(now)
while kill -0 "$timer" 2>/dev/null; do
  used=$(du -sb "$work" | cut -f1)
  raw=$(stat -c %s "$work"/coh.grd.raw-* 2>/dev/null | head -1 || echo 0)
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  written=$(( used - store_b - ${raw:-0} ))
  why=""
  if [ "${raw:-0}" -ge $(( grid_bytes - 100 )) ] && [ "$written" -ge $(( pass2_gb * 1000000000 )) ]; then
    why="after all of pass 1 and ${pass2_gb} GB of pass 2"
  elif [ "$used" -ge $(( limit_gb * 1000000000 )) ]; then
    why="at ${limit_gb} GB of our files on disk"
  elif [ "$free_kb" -lt $(( 6 * 1024 * 1024 )) ]; then
    why="with 6 GB of the disk left"
  fi
  if [ -n "$why" ]; then
    child=$(pgrep -P "$timer" || true)
    [ -n "$child" ] && kill "$child"
    stopped=" (stopped ${why}: pass 1 $(awk -v r="${raw:-0}" -v g="$grid_bytes" 'BEGIN { printf "%.0f", 100 * r / g }')% written)"
    break
  fi
  sleep 1
done
wait "$timer" || true
secs=$(since "$t")
read -r code _ kb < <(grep -v '^Command' "$work/time" | tail -1)
mb=$(( ${kb:-0} / 1024 ))
if [ -z "$stopped" ] && [ "${code:-1}" != 0 ]; then
  echo "streaming coherence FAILED after ${secs} s: $(grep -v '%$' "$work/err" | tail -1)"
fi
echo "streaming coherence on the store (budget ${budget}): ${secs} s${stopped}, peak ${mb} MiB = $(ratio "$mb" "$budget_mb")x the budget (target <= 1.10x)"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
