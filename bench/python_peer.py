"""The Python module and voxmira.distributed against the batch tool's kernel.

  python_peer.py module GRID BENCH ALG,SHAPE,WIDTH REPEAT
      voxmira.process against bench_process_kernel (RunVolumeStep as the batch
      tool runs it) on the same grid, runs interleaved; prints the medians
      and the ratio.
  python_peer.py scaling GRID ALG,SHAPE,WIDTH CHUNK WORKERS...
      voxmira.distributed.process on a LocalCluster of N worker processes
      (the cores shared among them) against one process running
      voxmira.process on every core; prints each time and its ratio.
"""
import os
import statistics
import subprocess
import sys
import time



def module(grid, bench, step, repeat):
    import voxmira
    alg, shape, width = (int(x) for x in step.split(","))
    vol = voxmira.read_volume(grid)
    ours, tool = [], []
    for _ in range(repeat):
        t0 = time.perf_counter()
        out, info = voxmira.process(vol, coherence=(alg, shape, width))
        ours.append(time.perf_counter() - t0)
        del out
        p = subprocess.run([bench, grid, str(alg), str(shape), str(width), "1"], capture_output=True, text=True,
                           check=True)
        tool.append(float(p.stdout.split()[0]))
    a, b = statistics.median(ours), statistics.median(tool)
    print(f"coherence {step} on {vol.nx}x{vol.ny}x{vol.nz}: module process {a:.3f} s "
          f"(runs {', '.join(f'{x:.3f}' for x in ours)}); batch tool kernel {b:.3f} s "
          f"(runs {', '.join(f'{x:.3f}' for x in tool)})")
    print(f"module / batch tool kernel = {a / b:.3f}  (target: <= 1.05)")


def scaling(grid, step, chunk, workers):
    import dask.array as da
    from dask.distributed import Client
    import voxmira
    import voxmira.distributed as vd
    alg, shape, width = (int(x) for x in step.split(","))
    vol = voxmira.read_volume(grid)
    cores = os.cpu_count() or 1
    runs = []
    for _ in range(3):
        t0 = time.perf_counter()
        ref, _ = voxmira.process(vol, coherence=(alg, shape, width))
        runs.append(time.perf_counter() - t0)
    single = statistics.median(runs)
    print(f"coherence {step} on {vol.nx}x{vol.ny}x{vol.nz}, chunks {chunk}^3, {cores} cores")
    print(f"single process (voxmira.process, every core): {single:.2f} s (median of "
          f"{', '.join(f'{x:.2f}' for x in runs)})")
    for n in workers:
        with vd.local_cluster(n) as cluster, Client(cluster) as client:
            from dask.distributed import wait
            client.wait_for_workers(n)
            threads = max(1, cores // n)
            # Warm up: every worker imports the module and starts its threads.
            small = da.from_array(vol.values[:2 * chunk, :chunk, :chunk], chunks=chunk)
            vd.process(small, extents=vol.extents, coherence=(alg, shape, width), threads=threads).compute()
            arr = client.persist(da.from_array(vol.values, chunks=(chunk, chunk, chunk)))
            wait(arr)  # the volume on the workers before the clock starts
            t0 = time.perf_counter()
            out = client.persist(vd.process(arr, extents=vol.extents, coherence=(alg, shape, width),
                                            threads=threads))
            wait(out)
            took = time.perf_counter() - t0
            got = out.compute()
            gathered = time.perf_counter() - t0
            same = got.tobytes() == ref.values.tobytes()
            print(f"{n} worker process(es), {threads} threads each: {took:.2f} s to the result on the workers, "
                  f"{took / single:.2f}x the single process (target: <= 1.3); {gathered:.2f} s "
                  f"({gathered / single:.2f}x) gathered to this process; same bits: {same}")


if __name__ == "__main__":
    if sys.argv[1] == "module":
        module(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    else:
        scaling(sys.argv[2], sys.argv[3], int(sys.argv[4]), [int(x) for x in sys.argv[5:]])
