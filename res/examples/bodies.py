#!/usr/bin/python3
"""Writes bodies.grd, the volume of the isosurface example picture: four
separate bodies of different colour classes (an inclined ore body, a round
body, a flat lens and a steep dyke) in a volume that is otherwise blank.

usage: bodies.py OUT.grd
"""
import math
import struct
import sys

N = 40                 # nodes along every axis
BLANK = 1.0e10         # never drawn
VALUE_MIN, VALUE_MAX = 0.0, 24.0  # the 25-entry scale then puts value v in class v


def body_value(x, y, z):
    """Value at normalised (x, y, z) in 0..1; y is up."""
    # Inclined ore body: an ellipsoid turned 35 degrees about z.
    c, s = math.cos(math.radians(35)), math.sin(math.radians(35))
    px, py, pz = x - 0.36, y - 0.58, z - 0.45
    u, v = c * px + s * py, -s * px + c * py
    if (u / 0.34) ** 2 + (v / 0.13) ** 2 + (pz / 0.2) ** 2 <= 1:
        return 19.5
    # Round body.
    if (x - 0.74) ** 2 + (y - 0.7) ** 2 + (z - 0.66) ** 2 <= 0.18 ** 2:
        return 14.5
    # Flat lens near the bottom.
    if ((x - 0.5) / 0.44) ** 2 + ((y - 0.17) / 0.09) ** 2 + ((z - 0.5) / 0.4) ** 2 <= 1:
        return 9.5
    # Steep dyke: a cylinder from bottom to top.
    if (x - 0.84) ** 2 + (z - 0.2) ** 2 <= 0.08 ** 2 and y > 0.05:
        return 1.5
    return BLANK


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    values = []
    for k in range(N):
        for j in range(N):
            for i in range(N):
                values.append(body_value(i / (N - 1), j / (N - 1), k / (N - 1)))
    with open(sys.argv[1], "wb") as f:
        f.write(b"DSGD")
        f.write(struct.pack("<3i", N, N, N))
        f.write(struct.pack("<8d", 0, 390, -390, 0, 0, 390, VALUE_MIN, VALUE_MAX))
        f.write(struct.pack("<%df" % len(values), *values))


if __name__ == "__main__":
    main()
