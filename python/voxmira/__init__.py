"""Voxmira from Python: the program's volume readers and kernels on NumPy arrays.

A volume is a float32 array of shape (nz, ny, nx) -- node (i, j, k) at
``values[k, j, i]`` -- with NaN for nodes that hold no value, and its extents:
a dict with xMin, xMax, yMin, yMax, zMin, zMax (world coordinates of the first
and last node on each axis) and valueMin, valueMax (the value range the
colours and the processing steps map onto).

Every function computes what ``voxmira-cli`` computes, with the same core code,
bit for bit. Errors raise :class:`Error` with the program's own message;
``progress`` arguments take a callable ``(fraction, caption) -> bool``, called
with rising fractions; returning False stops the work and raises
:class:`Cancelled` (an exception raised by the callable stops it too and
comes out of the call as it is). The GIL is released while a kernel runs, so several
threads can compute at once.

    >>> import voxmira
    >>> vol = voxmira.read_volume("demo.grd")
    >>> out, info = voxmira.process(vol, coherence=(1, 0, 3))
    >>> voxmira.write_volume("coherence.grd", out.values, out.extents)

:mod:`voxmira.distributed` runs the same steps on Dask arrays.
"""
import os

import numpy as np

from . import _core
from ._core import Cancelled, Error

Error.__module__ = Cancelled.__module__ = __name__

__all__ = [
    "Volume", "Error", "Cancelled", "read_volume", "write_volume", "process", "classify",
    "isosurfaces", "cut", "slice", "grid_points", "render", "volume_formats", "EXTENT_KEYS",
]

EXTENT_KEYS = ("xMin", "xMax", "yMin", "yMax", "zMin", "zMax", "valueMin", "valueMax")


class Volume:
    """A volume: ``values`` (float32 ndarray (nz, ny, nx), NaN for blank
    nodes), ``extents`` (dict of the EXTENT_KEYS) and ``description`` (what
    the file says about itself, may be empty)."""

    __slots__ = ("values", "extents", "description")

    def __init__(self, values, extents=None, description=""):
        """Wraps values (converted to float32 (nz, ny, nx) only when needed)
        and extents; without extents the nodes sit at 0 .. n - 1 and the
        value range is that of the nodes holding a value."""
        values = np.asarray(values, dtype=np.float32)
        if values.ndim != 3:
            raise Error("values must have three dimensions (nz, ny, nx)")
        self.values = values
        self.extents = _full_extents(values, extents)
        self.description = description

    @property
    def shape(self):
        """(nz, ny, nx)."""
        return self.values.shape

    @property
    def nx(self):
        """Nodes along x."""
        return self.values.shape[2]

    @property
    def ny(self):
        """Nodes along y."""
        return self.values.shape[1]

    @property
    def nz(self):
        """Nodes along z."""
        return self.values.shape[0]

    def __repr__(self):
        e = self.extents
        return (f"Volume(nx={self.nx}, ny={self.ny}, nz={self.nz}, x={e['xMin']}..{e['xMax']}, "
                f"y={e['yMin']}..{e['yMax']}, z={e['zMin']}..{e['zMax']}, "
                f"values={e['valueMin']}..{e['valueMax']})")


def _value_range(values):
    v = values[np.isfinite(values) & (values < 1e10) & (values != np.float32(-1e10))]
    if v.size == 0:
        return 0.0, 0.0
    return float(v.min()), float(v.max())


def _full_extents(values, extents):
    """Every extent key: those given, the rest as a grid of nodes 0 .. n - 1
    and the value range of the nodes holding a value."""
    nz, ny, nx = values.shape
    given = dict(extents or {})
    unknown = set(given) - set(EXTENT_KEYS)
    if unknown:
        raise ValueError("unknown extents keys: " + ", ".join(sorted(unknown)))
    full = {"xMin": 0.0, "xMax": float(nx - 1), "yMin": 0.0, "yMax": float(ny - 1),
            "zMin": 0.0, "zMax": float(nz - 1)}
    if "valueMin" not in given or "valueMax" not in given:
        full["valueMin"], full["valueMax"] = _value_range(values)
    full.update({k: float(v) for k, v in given.items()})
    return full


def _split(volume_or_values, extents):
    """(values, extents) of a Volume or an array, extents given overriding the volume's."""
    if isinstance(volume_or_values, Volume):
        merged = dict(volume_or_values.extents)
        merged.update(extents or {})
        return volume_or_values.values, merged
    # The core fills in what is missing (nodes 0 .. n - 1, the data's value range).
    return volume_or_values, extents


def volume_formats():
    """The volume formats of the registry: a list of dicts with id, name,
    extensions (the first is the one written), read and write (bool); the
    Zarr store (a folder ending in .zarr) among them."""
    return _core.volume_formats()


def read_volume(path, var=None, progress=None):
    """Reads a volume file of any registered format (told by its content),
    a Zarr store (a folder) among them, into a :class:`Volume`.

    var: the variable/property/array to read where a file holds several.
    Blank nodes (stored as -1e10, 1e10 and above, or NaN) come back as NaN.
    Raises :class:`Error` with the reader's message ("打开文件出错！",
    "文件格式不对！", ...), :class:`Cancelled` when progress returned False."""
    values, extents, description = _core.read_volume(os.fspath(path), var, progress)
    return Volume(values, extents, description)


def write_volume(path, values, extents=None, progress=None):
    """Writes values (nz, ny, nx) with extents in the format named by the
    path's extension (``.grd``, ``.vti``, ``.zarr`` the multiscale store,
    ...). NaN nodes are written as each format marks a node without a value.
    A Volume may be passed as values (its extents are used unless extents is
    given). progress is told how the writing goes; the writers finish what
    they start (each puts a complete file in place or leaves the old one)."""
    values, extents = _split(values, extents)
    _core.write_volume(os.fspath(path), values, extents, progress)


def process(volume_or_values, *, edge=False, filter=None, coherence=None, extents=None, threads=None,
            progress=None):
    """One whole-volume step of "数据处理", as ``voxmira-cli process`` runs it.

    Exactly one of: ``edge=True`` (3D Sobel edge detection), ``filter=(type,
    window)`` (type 1 high-pass, 2 band-pass, 3 low-pass; window 7, 19 or 27)
    or ``coherence=(algorithm, shape, width)`` (algorithm 0 cross-correlation,
    1 similarity, 2 eigenstructure; shape 0..4; width w: 2w + 1 samples).
    The computed nodes are mapped onto the extents' valueMin .. valueMax;
    nodes that cannot be computed (no full window, or a blank node in it)
    are NaN. threads: threads to use (the result does not depend on it).

    Returns ``(Volume, info)``, info as the batch tool prints it: computed
    (nodes with a value), resultMin, resultMax (range of the results before
    the mapping). The input is read in place (no copy when it is
    C-contiguous float32) and never changed."""
    values, extents = _split(volume_or_values, extents)
    out, ext, info = _core.process(values, extents, edge, filter, coherence, threads, progress)
    return Volume(out, ext), info


def classify(volume_or_values, *, extents=None, colors=None, progress=None):
    """The colour class of every node, as ``voxmira-cli classes``: the
    default scale spread over valueMin .. valueMax (or the ``.clr``/``.lvl``
    file ``colors`` read into it). Returns ``(classes, scale, histogram)``:
    int16 (nz, ny, nx) (-1 for nodes not drawn), the scale's values, and
    {class: node count}."""
    values, extents = _split(volume_or_values, extents)
    return _core.classify(values, extents, colors, progress)


def cut(volume_or_values, box, *, extents=None, progress=None):
    """The cutting box "切割" as ``voxmira-cli cut``: box (x1, x2, y1, y2,
    z1, z2) in world units, clamped to the grid; every node inside gets class
    -100. Returns ``(classes, removed, box, histogram)`` with the bounds after
    clamping. A reversed box raises Error("切割体大小设置不正确！")."""
    values, extents = _split(volume_or_values, extents)
    return _core.cut(values, extents, tuple(box), progress)


def isosurfaces(volume_or_values, *, extents=None, progress=None):
    """The isosurface of every colour class, as ``voxmira-cli isosurface``.

    A list with one dict per mesh: class; vertices (n, 3) float32 (world
    units, each shared vertex once); normals (n, 3) float32 (not normalised);
    faces: uint32, each polygon as its corner count followed by its vertex
    indices (triangles and quadrilaterals); indices and sides: the same as
    the corner list and the corner count per polygon."""
    values, extents = _split(volume_or_values, extents)
    return _core.isosurfaces(values, extents, progress)


def slice(volume_or_values, axis, index, *, tilt=0, out=None, extents=None):
    """One slice as the slicer's "输出" (``voxmira-cli slice``): axis "x",
    "y" or "z", node index from 0, tilt in whole degrees. Writes out when
    given (``.grd``: a Surfer 6 grid, any other name a comma table). Returns
    ``(image, info)``: float32 (rows, columns), NaN for blank nodes, samples
    outside the grid holding valueMin; info as the batch tool prints it."""
    values, extents = _split(volume_or_values, extents)
    return _core.slice(values, extents, axis, int(index), int(tilt), None if out is None else os.fspath(out))


def grid_points(points, method, lines=None, bounds=None, **options):
    """Scattered points gridded as ``voxmira-cli grid`` grids a point file.

    points: (n, 4) x, y, z, value (or (n, 3): values 0); method 0..5
    (0 近点线性插值, 1 近点Cube插值, 2 局部距离加权插值, 3 全局距离加权插值,
    4 径向基函数插值, 5 the same in blocks); lines (nx, ny, nz) and bounds
    (x0, x1, y0, y1, z0, z1) default to what the gridding dialog proposes.
    options: log (names among "x", "y", "z", "value"), blocks (bx, by, bz),
    progress. Returns ``(Volume, info)``."""
    unknown = set(options) - {"log", "blocks", "progress"}
    if unknown:
        raise TypeError("unknown options: " + ", ".join(sorted(unknown)))
    values, ext, info = _core.grid_points(np.asarray(points, dtype=np.float64), int(method), lines, bounds,
                                          options.get("log"), options.get("blocks"), options.get("progress"))
    return Volume(values, ext), info


def render(volume_or_path, out, size=(800, 800), mode="voxel", rotate=(0, 0, 0), distance=None, extents=None,
           opacity=None):
    """One frame drawn headless as ``voxmira-cli render`` draws it, written to
    out (PNG, BMP or JPEG by extension). volume_or_path: a Volume, an array,
    or the path of a grid or scene file; mode "voxel", "iso" or "volume"
    (direct volume rendering; grids only); rotate (ax, ay, az) degrees;
    distance: camera distance (5, or the scene's); opacity: volume
    rendering's opacity of a shown class over one node spacing (0..1)."""
    if isinstance(volume_or_path, (str, os.PathLike)):
        _core.render(os.fspath(volume_or_path), None, os.fspath(out), tuple(size), mode, tuple(rotate), distance,
                     opacity)
        return
    values, extents = _split(volume_or_path, extents)
    _core.render(values, extents, os.fspath(out), tuple(size), mode, tuple(rotate), distance, opacity)
