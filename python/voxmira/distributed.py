"""Voxmira's processing steps on Dask arrays, for volumes that outgrow one machine.

Every step gives, on any chunking and any number of workers, the very array
the single-machine :func:`voxmira.process` gives (bit for bit):

- each block is computed with :func:`dask.array.map_overlap` and exactly the
  halo the operation reads (edge detection and the filters one node on
  every side; coherence the window's half-width w along z and the window
  shape's lateral reach along y and x), so a node is computed when its
  whole window holds values, wherever the chunk borders fall;
- the mapping of the results onto the value range is a second, global pass
  over the range of every computed node;
- eigenstructure coherence evaluates its windows in groups taken in storage
  order across a whole z layer, so its blocks span whole layers (the array
  is rechunked along y and x to one chunk; z keeps its chunks): on a wide
  survey, give it thin z chunks to bound a task's memory.

    >>> import dask.array as da, voxmira, voxmira.distributed as vd
    >>> vol = voxmira.read_volume("demo.grd")
    >>> arr = da.from_array(vol.values, chunks=(40, 64, 64))
    >>> out = vd.process(arr, extents=vol.extents, coherence=(1, 0, 3)).compute()

Command line (IN and OUT any registered volume format or a Zarr store)::

    python3 -m voxmira.distributed process IN OUT (--edge | --filter T,W | --coherence A,S,W)
        [--scheduler local|tcp://HOST:PORT] [--workers N] [--chunks Z,Y,X] [--threads N]

A Zarr store written here is the program's multiscale store (level 0 in
"0", the coarser levels beside it, the grid in the "voxmira" attributes),
written chunk by chunk by the workers.
"""
import argparse
import json
import os
import sys

import numpy as np

from . import EXTENT_KEYS, _core

__all__ = ["process", "process_with_info", "classify", "cut", "read_zarr", "write_zarr", "local_cluster", "main"]


def _da():
    """dask.array, imported when first needed (importing this module starts nothing)."""
    import dask.array as da
    return da


def _operation(edge, filter, coherence):
    """The step's arguments as they travel to the workers."""
    return dict(edge=bool(edge), filter=None if filter is None else tuple(filter),
                coherence=None if coherence is None else tuple(coherence))


def _raw_block(block, op, threads):
    """The kernel on one block with its halo (NaN where not computed)."""
    return _core.process_block(block, op["edge"], op["filter"], op["coherence"], threads)


def _block_figures(block):
    """(min, max, count) of one block's computed nodes."""
    return _core.block_figures(block)


def _combine_figures(parts):
    """(min, max, count) over the blocks' (min, max, count)."""
    return (min((p[0] for p in parts), default=np.inf), max((p[1] for p in parts), default=-np.inf),
            sum(p[2] for p in parts))


def _rescale(block, figures, value_min, value_max):
    """The second pass on one block: its results mapped with the whole volume's range."""
    return _core.rescale_block(block, figures[0], figures[1], value_min, value_max)


def _info(figures, value_min, value_max):
    """The batch tool's figures from the combined (min, max, count)."""
    # Without a computed node the range stays the volume's, as in one piece.
    lo, hi, n = figures
    return {"computed": int(n), "resultMin": float(lo) if n else value_min,
            "resultMax": float(hi) if n else value_max}


def _value_range(arr):
    """Lazy smallest and largest value of the nodes that hold one (+inf, -inf without any)."""
    da = _da()
    holds = (arr < np.float32(1e10)) & (arr != np.float32(-1e10)) & da.isfinite(arr)
    return da.where(holds, arr, np.float32(np.inf)).min(), da.where(holds, arr, np.float32(-np.inf)).max()


def _extents_of(arr, extents):
    """Every extent key: those given, the rest as for voxmira.Volume."""
    nz, ny, nx = arr.shape
    full = {"xMin": 0.0, "xMax": float(nx - 1), "yMin": 0.0, "yMax": float(ny - 1),
            "zMin": 0.0, "zMax": float(nz - 1)}
    full.update({k: float(v) for k, v in (extents or {}).items()})
    if "valueMin" not in full or "valueMax" not in full:
        lo, hi = (float(x) for x in _da().compute(*_value_range(arr)))
        full.setdefault("valueMin", lo if np.isfinite(lo) else 0.0)
        full.setdefault("valueMax", hi if np.isfinite(hi) else 0.0)
    return full


def process_with_info(array, *, extents, edge=False, filter=None, coherence=None, threads=None):
    """Like :func:`process`, and the batch tool's figures as a lazy
    (dask.delayed) dict: ``(result, info)``, info computing to {"computed",
    "resultMin", "resultMax"}; compute both together (``dask.compute(result,
    info)``) so that the kernel runs once."""
    import dask
    da = _da()
    op = _operation(edge, filter, coherence)
    hz, hy, hx = _core.halo(op["edge"], op["filter"], op["coherence"])  # also checks the arguments
    arr = da.asarray(array)
    if arr.ndim != 3:
        raise _core.Error("values must have three dimensions (nz, ny, nx)")
    if arr.dtype != np.float32:
        arr = arr.astype(np.float32)
    ext = _extents_of(arr, extents)
    if op["coherence"] is not None and op["coherence"][0] == 2:
        arr = arr.rechunk({1: -1, 2: -1})
    raw = da.map_overlap(_raw_block, arr, depth={0: hz, 1: hy, 2: hx}, boundary="none", trim=True,
                         dtype=np.float32, meta=np.empty((0, 0, 0), np.float32), op=op, threads=threads)
    # The range and count of the computed nodes: one small task per block and one to combine them.
    # (The blocks as they stand in the graph: an optimised copy would run the kernel a second time.)
    blocks = raw.to_delayed(optimize_graph=False).ravel()
    figures = dask.delayed(_combine_figures)([dask.delayed(_block_figures)(b) for b in blocks])
    out = raw.map_blocks(_rescale, figures, ext["valueMin"], ext["valueMax"], dtype=np.float32,
                         meta=np.empty((0, 0, 0), np.float32))
    if out.chunks != da.asarray(array).chunks:
        out = out.rechunk(da.asarray(array).chunks)
    info = dask.delayed(_info)(figures, ext["valueMin"], ext["valueMax"])
    return out, info


def process(array, *, extents, edge=False, filter=None, coherence=None, threads=None):
    """One whole-volume step of "数据处理" on a Dask array (nz, ny, nx),
    returned as a lazy Dask array with the input's chunks: exactly one of
    ``edge=True``, ``filter=(type, window)``, ``coherence=(algorithm, shape,
    width)`` as in :func:`voxmira.process`; extents as there (valueMin and
    valueMax are what the results are mapped onto; missing ones are taken
    from the data). NaN where a node cannot be computed. threads: threads
    each block's kernel uses (default: the worker's cores)."""
    return process_with_info(array, extents=extents, edge=edge, filter=filter, coherence=coherence,
                             threads=threads)[0]


def _classify_block(block, value_min, value_max, colors):
    return _core.classify_block(block, value_min, value_max, colors)


def classify(array, *, extents, colors=None):
    """The colour class of every node (int16 Dask array), as
    :func:`voxmira.classify` computes it: the default scale (or the colour
    file ``colors``) spread over the extents' valueMin .. valueMax."""
    da = _da()
    arr = da.asarray(array)
    ext = _extents_of(arr, extents)
    return arr.map_blocks(_classify_block, ext["valueMin"], ext["valueMax"], colors, dtype=np.int16,
                          meta=np.empty((0, 0, 0), np.int16))


def _cut_block(block, ranges, value_min, value_max, colors, block_info=None):
    classes = _core.classify_block(block, value_min, value_max, colors)
    (z0, _), (y0, _), (x0, _) = block_info[0]["array-location"]
    nz, ny, nx = block.shape
    sel = []
    for start, n, (first, last) in ((z0, nz, ranges[0]), (y0, ny, ranges[1]), (x0, nx, ranges[2])):
        a, b = max(first - start, 0), min(last - start + 1, n)
        if a >= b:
            return classes
        sel.append(slice(a, b))
    classes[tuple(sel)] = -100
    return classes


def _axis_probe(axis, count, extents, box):
    """The nodes [first, last] of one axis that the core's cut removes, found
    by cutting a probe of that axis's geometry with the same bounds."""
    names = ("x", "y", "z")
    shape = [2, 2, 2]
    shape[2 - axis] = count
    ext = {"xMin": 0.0, "xMax": 1.0, "yMin": 0.0, "yMax": 1.0, "zMin": 0.0, "zMax": 1.0,
           "valueMin": 0.0, "valueMax": 1.0}
    lo, hi = names[axis] + "Min", names[axis] + "Max"
    ext[lo], ext[hi] = extents[lo], extents[hi]
    b = [0.0, 1.0, 0.0, 1.0, 0.0, 1.0]
    b[2 * axis], b[2 * axis + 1] = box[2 * axis], box[2 * axis + 1]
    classes, removed, clamped, _ = _core.cut(np.zeros(shape, np.float32), ext, tuple(b), None)
    line = np.moveaxis(classes, 2 - axis, 0)[:, 0, 0]
    hit = np.flatnonzero(line == -100)
    bounds = clamped[2 * axis], clamped[2 * axis + 1]
    return ((int(hit[0]), int(hit[-1])) if hit.size else (1, 0)), bounds


def cut(array, box, *, extents, colors=None):
    """The cutting box on a Dask array, as :func:`voxmira.cut`: the classes
    (int16 Dask array) with every node inside box (x1, x2, y1, y2, z1, z2,
    world units, clamped to the grid) in class -100. Returns ``(classes,
    clamped_box)``. A reversed box raises voxmira.Error; all six 0 remove
    nothing."""
    da = _da()
    arr = da.asarray(array)
    ext = _extents_of(arr, extents)
    box = tuple(float(b) for b in box)
    nz, ny, nx = arr.shape
    if all(b == 0 for b in box):
        return classify(arr, extents=ext, colors=colors), box
    for a in range(3):
        if box[2 * a] > box[2 * a + 1]:
            raise _core.Error("切割体大小设置不正确！")
    (xr, xb), (yr, yb), (zr, zb) = (_axis_probe(a, n, ext, box) for a, n in ((0, nx), (1, ny), (2, nz)))
    classes = arr.map_blocks(_cut_block, (zr, yr, xr), ext["valueMin"], ext["valueMax"], colors,
                             dtype=np.int16, meta=np.empty((0, 0, 0), np.int16))
    return classes, (*xb, *yb, *zb)


# ---------------------------------------------------------------- Zarr stores

def _zarr():
    import zarr
    return zarr


def read_zarr(path, var=None):
    """A Zarr store as ``(dask_array, extents)``, read chunk by chunk where
    the array is computed (by the workers): the multiscale store's level 0
    (the group's array "0", or the array named var, or a store that is a
    single array) with the grid's extents from its "voxmira" attributes.
    Without them the nodes sit at 0 .. n - 1 and the value range is the
    data's."""
    zarr = _zarr()
    da = _da()
    try:
        node = zarr.open(os.fspath(path), mode="r")
    except Exception:
        raise _core.Error("打开文件出错！") from None
    attrs = dict(node.attrs)
    if isinstance(node, zarr.hierarchy.Group):
        name = var or ("0" if "0" in node else None)
        if name is None:
            arrays = sorted(node.array_keys())
            if not arrays:
                raise _core.Error("文件格式不对！")
            name = arrays[0]
        if name not in node:
            raise _core.Error("文件格式不对！")
        array = node[name]
    else:
        array = node
    if array.ndim != 3:
        raise _core.Error("文件格式不对！")
    arr = da.from_zarr(array)
    if arr.dtype != np.float32:
        arr = arr.astype(np.float32)
    grid = attrs.get("voxmira") or {}
    extents = {k: float(grid[k]) for k in EXTENT_KEYS if isinstance(grid.get(k), (int, float))}
    return arr, _extents_of(arr, extents)


def _halve(block):
    """The next level of a block with even sizes (an odd last block is padded
    with blanks): each node the mean, in double rounded to float, of the
    non-blank nodes of its 2 x 2 x 2 block; blank when all are blank."""
    pad = [(0, n % 2) for n in block.shape]
    b = np.pad(block, pad, constant_values=np.nan) if any(p[1] for p in pad) else block
    nz, ny, nx = (n // 2 for n in b.shape)
    cells = b.reshape(nz, 2, ny, 2, nx, 2).astype(np.float64)
    held = ~np.isnan(cells)
    sums = np.where(held, cells, 0.0).sum(axis=(1, 3, 5))
    counts = held.sum(axis=(1, 3, 5))
    with np.errstate(invalid="ignore", divide="ignore"):
        mean = np.where(counts > 0, sums / np.maximum(counts, 1), np.nan)
    return mean.astype(np.float32)


def write_zarr(path, array, extents, chunks=None):
    """Writes a (Dask or NumPy) array (nz, ny, nx) with its extents as the
    program's multiscale Zarr store: level 0 in the group's array "0" (float32,
    zstd, NaN for blank nodes, chunks as given or the array's first chunk
    sizes), each next level of half the nodes per axis ("1", "2", ..., down
    to a largest axis of 64) the mean of the non-blank nodes of the 2 x 2 x
    2 block below it, and the "multiscales" and "voxmira" attributes. A Dask
    array is stored chunk by chunk by the workers, and so is every level.
    The store is written beside the target and put in its place when
    complete: a failed write leaves an existing store as it was."""
    _store(path, array, extents, chunks)


def _store(path, array, extents, chunks=None, also=()):
    """write_zarr, computing the Dask objects `also` with level 0; returns their values."""
    import dask
    import shutil
    import tempfile
    from numcodecs import Zstd
    zarr = _zarr()
    da = _da()
    arr = da.asarray(array)
    if arr.dtype != np.float32:
        arr = arr.astype(np.float32)
    if chunks is None:
        chunks = tuple(c[0] for c in arr.chunks) if not isinstance(array, np.ndarray) else \
            tuple(min(n, 64) for n in arr.shape)
    chunks = tuple(max(1, min(int(c), n)) for c, n in zip(chunks, arr.shape))
    full = dict(extents)
    target = os.path.abspath(os.fspath(path)).rstrip("/")
    parent = os.path.dirname(target)
    try:
        work = tempfile.mkdtemp(prefix="." + os.path.basename(target) + "-", dir=parent)
    except OSError:
        raise _core.Error("写入文件出错！") from None
    try:
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(work, 0o777 & ~umask)
        group = zarr.open_group(work, mode="w")
        shapes = [tuple(s) for s in _core.zarr_level_shapes(arr.shape)]

        def level_array(level, shape):
            return group.create_dataset(str(level), shape=shape, chunks=tuple(min(c, n) for c, n in zip(chunks, shape)),
                                        dtype="<f4", fill_value=np.nan, compressor=Zstd(level=1),
                                        dimension_separator=".", overwrite=True)

        level0 = level_array(0, shapes[0])
        blocks = arr.rechunk(level0.chunks)
        figures = dask.delayed(_combine_figures)(
            [dask.delayed(_block_figures)(b) for b in blocks.to_delayed(optimize_graph=False).ravel()])
        stored = da.store(blocks, level0, lock=False, compute=False)
        values = list(dask.compute(stored, figures, *also))
        lo, hi, count = values[1]
        values = values[2:]
        previous = level0
        for level, shape in enumerate(shapes[1:], start=1):
            target_array = level_array(level, shape)
            src = da.from_zarr(previous)
            # Chunks of twice the level's chunks: each gives whole 2 x 2 x 2 blocks.
            src = src.rechunk(tuple(2 * c for c in target_array.chunks))
            out_chunks = tuple(tuple((n + 1) // 2 for n in c) for c in src.chunks)
            half = src.map_blocks(_halve, dtype=np.float32, chunks=out_chunks, meta=np.empty((0, 0, 0), np.float32))
            da.store(half, target_array, lock=False)
            previous = target_array
        n = int(np.prod(arr.shape))
        # The attributes as the program's own store writer puts them.
        attrs = _core.zarr_attributes(os.path.basename(target), arr.shape, full, n - int(count),
                                      float(lo) if count else None, float(hi) if count else None)
        with open(os.path.join(work, ".zattrs"), "w") as f:
            f.write(attrs)
        if os.path.lexists(target):
            old = work + "-old"
            os.rename(target, old)
            os.rename(work, target)
            shutil.rmtree(old, ignore_errors=True) if os.path.isdir(old) else os.remove(old)
        else:
            os.rename(work, target)
        return values
    except OSError:
        shutil.rmtree(work, ignore_errors=True)
        raise _core.Error("写入文件出错！") from None
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise


# ---------------------------------------------------------------- command line

def _is_zarr(path):
    p = os.fspath(path).rstrip("/")
    return p.lower().endswith(".zarr") or os.path.isfile(os.path.join(p, ".zgroup")) or \
        os.path.isfile(os.path.join(p, ".zarray"))


def _ints(text, n, what):
    try:
        values = [int(t) for t in text.split(",")]
    except ValueError:
        values = []
    if len(values) != n:
        raise argparse.ArgumentTypeError(what)
    return tuple(values)


def _parser():
    p = argparse.ArgumentParser(prog="python3 -m voxmira.distributed",
                                description="Voxmira's processing steps on a Dask cluster.")
    sub = p.add_subparsers(dest="command", required=True)
    q = sub.add_parser("process", help="one whole-volume step of \"数据处理\"",
                       description="Runs one whole-volume step on IN and writes OUT (any volume format "
                                   "of the registry, or a Zarr store ending in .zarr); prints JSON: "
                                   "computed, resultMin, resultMax, as voxmira-cli process does.")
    q.add_argument("input", metavar="IN")
    q.add_argument("output", metavar="OUT")
    g = q.add_mutually_exclusive_group(required=True)
    g.add_argument("--edge", action="store_true", help="edge detection (3D Sobel)")
    g.add_argument("--filter", metavar="T,W",
                   type=lambda t: _ints(t, 2, "--filter is TYPE,WINDOW"),
                   help="TYPE 1 high-pass, 2 band-pass, 3 low-pass; WINDOW 7, 19 or 27")
    g.add_argument("--coherence", metavar="A,S,W",
                   type=lambda t: _ints(t, 3, "--coherence is ALG,SHAPE,WIDTH"),
                   help="ALG 0 cross-correlation, 1 similarity, 2 eigenstructure; SHAPE 0..4; WIDTH w")
    q.add_argument("--scheduler", default="local",
                   help="'local' (a cluster of worker processes on this machine, the default) or the "
                        "address of a running dask-scheduler, tcp://HOST:PORT")
    q.add_argument("--workers", type=int, default=None,
                   help="worker processes of the local cluster (default: 2, at most the cores; a running "
                        "scheduler has the workers started for it)")
    q.add_argument("--chunks", metavar="Z,Y,X", type=lambda t: _ints(t, 3, "--chunks is Z,Y,X"),
                   default=None, help="chunk size (default: a Zarr input's own chunks, else 128,128,128)")
    q.add_argument("--threads", type=int, default=None,
                   help="threads per block kernel (default: the cores divided among the local workers; "
                        "all of a remote worker's cores)")
    return p


def local_cluster(workers, threads_per_worker=2, **options):
    """A dask.distributed.LocalCluster of `workers` worker processes for
    these steps. Each worker runs two tasks at once (a kernel, which takes
    the threads it is given, while the halos and the mapping of other
    blocks are copied). Unlike Dask's default, the workers keep glibc's own
    allocation thresholds (no MALLOC_TRIM_THRESHOLD_): with it every block
    array is fresh memory from the system, and the kernels run about 1.5
    times slower on the page faults."""
    import dask
    from dask.distributed import LocalCluster
    environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ", {}))
    environ.pop("MALLOC_TRIM_THRESHOLD_", None)
    with dask.config.set({"distributed.nanny.pre-spawn-environ": environ}):
        return LocalCluster(n_workers=workers, threads_per_worker=threads_per_worker, processes=True,
                            dashboard_address=None, **options)


def _client(args):
    from dask.distributed import Client
    if args.scheduler == "local":
        cores = os.cpu_count() or 1
        workers = args.workers or min(2, cores)
        cluster = local_cluster(workers)
        threads = args.threads or max(1, cores // workers)
        return Client(cluster), cluster, threads
    if not args.scheduler.startswith("tcp://"):
        raise SystemExit("voxmira.distributed: --scheduler is 'local' or tcp://HOST:PORT")
    return Client(args.scheduler), None, args.threads


def main(argv=None):
    """The command line; returns the exit code (0 done, 1 failed, 2 bad usage)."""
    args = _parser().parse_args(argv)
    if args.workers is not None and args.workers < 1:
        print("voxmira.distributed: --workers needs at least 1", file=sys.stderr)
        return 2
    import dask
    da = _da()
    try:
        if args.filter is not None or args.coherence is not None or args.edge:
            _core.halo(args.edge, args.filter, args.coherence)
    except ValueError as e:
        print(f"voxmira.distributed: {e}", file=sys.stderr)
        return 2
    client = cluster = None
    try:
        # The input first: a file that cannot be read needs no cluster.
        if _is_zarr(args.input):
            arr, extents = read_zarr(args.input)
            if args.chunks:
                arr = arr.rechunk(args.chunks)
        else:
            values, extents, _ = _core.read_volume(os.fspath(args.input), None, None)
            arr = da.from_array(values, chunks=args.chunks or (128, 128, 128))
        client, cluster, threads = _client(args)
        out, info = process_with_info(arr, extents=extents, edge=args.edge, filter=args.filter,
                                      coherence=args.coherence, threads=threads)
        if args.output.rstrip("/").lower().endswith(".zarr") or _is_zarr(args.output):
            # Stored by the workers; the figures come from the same blocks.
            chunks = tuple(c[0] for c in out.chunks)
            figures, = _store(args.output, out, extents, chunks, also=(info,))
        else:
            result, figures = dask.compute(out, info)
            _core.write_volume(os.fspath(args.output), result, extents, None)
    except _core.Error as e:
        print(str(e), file=sys.stderr)
        return 1
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
    print(json.dumps({"computed": int(figures["computed"]), "resultMin": float(figures["resultMin"]),
                      "resultMax": float(figures["resultMax"])}, separators=(",", ":")))
    return 0


if __name__ == "__main__":
    # Run through the imported module, so that the functions sent to the
    # workers are voxmira.distributed's own, not this script's copies.
    from voxmira import distributed as _module
    sys.exit(_module.main())
