#!/usr/bin/env python3
# Draws the program's icon: an isometric block of layered voxels. Writes
# voxmira.svg and, with ImageMagick's drawing primitives, the PNG sizes under
# hicolor/ (committed; run again after changing the drawing).
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
LEFT = ['#3050d0', '#2c9ee0', '#22b85a', '#d8cc22', '#ee8a22', '#cc2a22']
RIGHT = ['#2238a0', '#1f78b0', '#188a42', '#a89c18', '#b86618', '#961e18']
TOP_FILL = '#7c96ff'
INK = '#0a0a28'
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

T, UL, UR, C = (128, 20), (34, 74), (222, 74), (128, 128)
LL, LR, B = (34, 182), (222, 182), (128, 236)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def shapes():
    """(kind, points, fill, stroke, width) in a 256 x 256 box, back to front."""
    out = []
    n = len(LEFT)
    for i in range(n):
        t0, t1 = i / n, (i + 1) / n
        out.append(('polygon', [lerp(UL, LL, t0), lerp(C, B, t0), lerp(C, B, t1), lerp(UL, LL, t1)], LEFT[i], None, 0))
        out.append(('polygon', [lerp(C, B, t0), lerp(UR, LR, t0), lerp(UR, LR, t1), lerp(C, B, t1)], RIGHT[i], None, 0))
    out.append(('polygon', [T, UR, C, UL], TOP_FILL, None, 0))
    for k in range(1, 4):
        t = k / 4
        for a, b in ((lerp(UL, T, t), lerp(C, UR, t)), (lerp(UL, C, t), lerp(T, UR, t)),
                     (lerp(UL, C, t), lerp(LL, B, t)), (lerp(C, UR, t), lerp(B, LR, t))):
            out.append(('line', [a, b], None, '#3a3a5a', 2))
    for i in range(1, n):
        t = i / n
        out.append(('line', [lerp(UL, LL, t), lerp(C, B, t)], None, '#3a3a5a', 2))
        out.append(('line', [lerp(C, B, t), lerp(UR, LR, t)], None, '#3a3a5a', 2))
    out.append(('polygon', [T, UR, LR, B, LL, UL], 'none', INK, 6))
    out.append(('polyline', [UL, C, UR], 'none', INK, 6))
    out.append(('line', [C, B], None, INK, 6))
    return out


def pts(points, scale=1.0):
    return ' '.join('%.1f,%.1f' % (x * scale, y * scale) for x, y in points)


def svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
             '  <title>Voxmira</title>']
    for kind, p, fill, stroke, width in shapes():
        style = ' fill="%s"' % (fill or 'none')
        if stroke:
            style += ' stroke="%s" stroke-width="%d" stroke-linejoin="round" stroke-linecap="round"' % (stroke, width)
        if kind == 'line':
            lines.append('  <line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f"%s/>' % (p[0] + p[1] + (style,)))
        else:
            lines.append('  <%s points="%s"%s/>' % (kind, pts(p), style))
    lines.append('</svg>')
    return '\n'.join(lines) + '\n'


def png(size, path):
    big = 1024
    s = big / 256
    args = ['convert', '-size', '%dx%d' % (big, big), 'xc:none']
    for kind, p, fill, stroke, width in shapes():
        args += ['-fill', fill or 'none', '-stroke', stroke or 'none', '-strokewidth', str(width * s)]
        prim = 'line %s' % pts(p, s) if kind == 'line' else '%s %s' % (kind, pts(p, s))
        args += ['-draw', prim]
    args += ['-resize', '%dx%d' % (size, size), path]
    subprocess.run(args, check=True)


def main():
    with open(os.path.join(HERE, 'voxmira.svg'), 'w') as f:
        f.write(svg())
    for size in SIZES:
        folder = os.path.join(HERE, 'hicolor', '%dx%d' % (size, size), 'apps')
        os.makedirs(folder, exist_ok=True)
        png(size, os.path.join(folder, 'voxmira.png'))


if __name__ == '__main__':
    main()
