#!/usr/bin/env bash
# Whole commands from start to exit (reading the grid file, the work, writing
# the result where there is one) on one thread pinned to one core against N
# threads pinned to N cores (VOX_BENCH_CORES, default 0-6), on the smooth
# demo volume (VOX_BENCH_SIZE, default 256):
#
#   isosurface --stats            (target >= 4.5x at 7 threads)
#   process --coherence ALG,0,2   each algorithm (target >= 5.0x)
#   process --filter 3,27         the 27-point low-pass
#
# Best of VOX_BENCH_RUNS (default 5) runs each. With VOX_BENCH_BEFORE set to
# another build folder, that build's voxmira-cli runs the same commands
# interleaved with ours (run for run, on the same loaded machine), for a
# figure before and after a change.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VOX_BUILD_DIR:-$root/build-bench}"
builds=("$build")
[ -n "${VOX_BENCH_BEFORE:-}" ] && builds+=("$VOX_BENCH_BEFORE")
for b in "${builds[@]}"; do
  if [ ! -x "$b/cli/voxmira-cli" ]; then
    echo "command_scaling: $b/cli/voxmira-cli not built" >&2
    exit 1
  fi
done
cores="${VOX_BENCH_CORES:-0-6}"
threads=$(taskset -c "$cores" nproc)
one="${cores%%[-,]*}"
size="${VOX_BENCH_SIZE:-256}"
runs="${VOX_BENCH_RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/cli/voxmira-cli" demo "$work" --size "$size" >/dev/null
elapsed() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); printf '%.3f\n' "$(echo "$e - $s" | bc)"; }
ratio() { /usr/bin/python3 -c "import sys; print('%.2fx' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

names=("isosurface --stats" "coherence cross-correlation" "coherence similarity" "coherence eigenstructure" "low-pass 27")
args=("isosurface $work/demo.grd --stats"
      "process $work/demo.grd --out $work/out.grd --coherence 0,0,2"
      "process $work/demo.grd --out $work/out.grd --coherence 1,0,2"
      "process $work/demo.grd --out $work/out.grd --coherence 2,0,2"
      "process $work/demo.grd --out $work/out.grd --filter 3,27")
echo "whole commands, ${size}^3 demo, 1 thread on core $one against $threads threads on cores $cores, best of $runs, load $(cut -d' ' -f1 /proc/loadavg):"
for c in "${!names[@]}"; do
  declare -A best=()
  for ((r = 0; r < runs; ++r)); do
    for b in "${!builds[@]}"; do
      cli="${builds[$b]}/cli/voxmira-cli"
      # shellcheck disable=SC2086
      t1=$(elapsed taskset -c "$one" "$cli" ${args[$c]} --threads 1)
      # shellcheck disable=SC2086
      tn=$(elapsed taskset -c "$cores" "$cli" ${args[$c]} --threads "$threads")
      for k in "$b,1:$t1" "$b,n:$tn"; do
        key="${k%%:*}" v="${k#*:}"
        if [ -z "${best[$key]:-}" ] || [ "$(echo "$v < ${best[$key]}" | bc)" = 1 ]; then best[$key]="$v"; fi
      done
    done
  done
  line="  ${names[$c]}: 1 thread ${best[0,1]} s, $threads threads ${best[0,n]} s, $(ratio "${best[0,1]}" "${best[0,n]}")"
  if [ "${#builds[@]}" = 2 ]; then
    line+="; before: ${best[1,1]} s, ${best[1,n]} s, $(ratio "${best[1,1]}" "${best[1,n]}")"
  fi
  echo "$line"
  unset best
done
