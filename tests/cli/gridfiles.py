"""The 3D grid file ("DSGD") as the batch tool's tests write and read it, independently of the program."""
import struct


def write_grid(path, counts, ext, values):
    with open(path, "wb") as f:
        f.write(b"DSGD" + struct.pack("<3i", *counts) + struct.pack("<8d", *ext))
        f.write(struct.pack("<%df" % len(values), *values))


def read_grid(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"DSGD"
    counts = struct.unpack_from("<3i", data, 4)
    ext = struct.unpack_from("<8d", data, 16)
    n = counts[0] * counts[1] * counts[2]
    return counts, ext, list(struct.unpack_from("<%df" % n, data, 80))
