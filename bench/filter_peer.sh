#!/usr/bin/env bash
# The 27-point low-pass filter ("滤波", low-pass, window 27) file to file on
# the smooth 256^3 demo volume, ours against NumPy + scipy.ndimage.uniform_filter
# spread over the same threads, both pinned to the same cores (VOX_BENCH_CORES,
# default 0-6), best of three runs each, like with like:
#
#   in one process   bench_filter (reading, the step with its rescale, writing)
#                    against filter_peer.py's own clock (reading, filtering,
#                    writing): neither side's start (loading our program and its
#                    libraries, starting Python and importing SciPy) counts
#   flushed          the file written into a folder on the disk, both sides
#                    flushing it (fsync) before it counts as written
#   unflushed        the same into a folder in memory (/dev/shm, tmpfs), where
#                    writing costs no disk and the flush nothing
#   whole commands   `voxmira-cli process` against `python3 filter_peer.py`,
#                    each timed from start to exit, on the disk
#
# The target (ours <= 0.4x the peer) is judged on the flushed run in one process.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
cli="$build/cli/voxmira-cli"
bench="$build/bench/bench_filter"
for p in "$cli" "$bench"; do
  if [ ! -x "$p" ]; then
    echo "filter_peer: $p not built" >&2
    exit 1
  fi
done
"$root/scripts/setup" python3-numpy python3-scipy
cores="${VOX_BENCH_CORES:-0-6}"
threads=$(taskset -c "$cores" nproc)
size="${VOX_BENCH_SIZE:-256}"
disk="$(mktemp -d "${TMPDIR:-/tmp}/filter_peer.XXXXXX")"
places=("$disk")
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  places+=("$(mktemp -d /dev/shm/filter_peer.XXXXXX)")
fi
trap 'rm -rf "${places[@]}"' EXIT
"$cli" demo "$disk" --size "$size" >/dev/null
for p in "${places[@]:1}"; do cp "$disk/demo.grd" "$p/demo.grd"; done

best() { sort -n | head -1; }
elapsed() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); printf '%.3f\n' "$(echo "$e - $s" | bc)"; }
ratio() { /usr/bin/python3 -c "import sys; print('%.2fx' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "27-point low-pass, ${size}^3, $threads threads on cores $cores, best of 3:"
for place in "${places[@]}"; do
  if [ "$place" = "$disk" ]; then what="flushed (a folder on the disk)"; else what="unflushed (a folder in memory)"; fi
  ours=$(taskset -c "$cores" "$bench" "$place/demo.grd" "$place/ours.grd" 3 | sed -n 's/^best //p')
  peer=$(for i in 1 2 3; do
    taskset -c "$cores" /usr/bin/python3 "$root/bench/filter_peer.py" "$place/demo.grd" "$place/peer.grd" "$threads"; done | best)
  target=""
  [ "$place" = "$disk" ] && target="  (the target: <= 0.40x)"
  echo "  in one process, $what: ours $ours s, NumPy + SciPy $peer s, ratio $(ratio "$ours" "$peer")$target"
done
ours=$(for i in 1 2 3; do elapsed taskset -c "$cores" "$cli" process "$disk/demo.grd" --out "$disk/ours.grd" --filter 3,27; done | best)
peer=$(for i in 1 2 3; do
  elapsed taskset -c "$cores" /usr/bin/python3 "$root/bench/filter_peer.py" "$disk/demo.grd" "$disk/peer.grd" "$threads"; done | best)
echo "  whole commands, flushed: voxmira-cli process $ours s, python3 filter_peer.py $peer s, ratio $(ratio "$ours" "$peer")"
