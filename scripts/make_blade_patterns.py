#!/usr/bin/env python3
"""Writes the blade calibration patterns resources/System/BladeCal_Small.plt and BladeCal_Large.plt.

Sixteen squares in rows A-D and columns 0-3, each cut with the drag-knife compensation of its own
blade offset (A0 the smallest, D3 the largest, equally spaced), so the square whose corners come out
cleanest names the blade's real offset. Rows and columns are labelled with stroke letters and digits.

The program mirrors every pen move's second coordinate against the frame's second size when it loads
the file, so the file holds that coordinate mirrored: plotter units of 1/40 mm, the job's Y (feed)
first and its X (across) second. A command that starts with a line break is not mirrored, so the moves
stand on one line after "IN;".
"""
import math
import os

GLYPHS = {  # strokes in a box 0.6 wide and 1 high, x right, y down
    "A": [[(0, 1), (0.3, 0), (0.6, 1)], [(0.12, 0.6), (0.48, 0.6)]],
    "B": [[(0, 1), (0, 0), (0.4, 0), (0.55, 0.12), (0.55, 0.38), (0.4, 0.5), (0, 0.5)],
          [(0.4, 0.5), (0.6, 0.62), (0.6, 0.88), (0.45, 1), (0, 1)]],
    "C": [[(0.6, 0.1), (0.45, 0), (0.15, 0), (0, 0.15), (0, 0.85), (0.15, 1), (0.45, 1), (0.6, 0.9)]],
    "D": [[(0, 0), (0, 1), (0.35, 1), (0.6, 0.75), (0.6, 0.25), (0.35, 0), (0, 0)]],
    "0": [[(0.15, 0), (0.45, 0), (0.6, 0.15), (0.6, 0.85), (0.45, 1), (0.15, 1), (0, 0.85), (0, 0.15), (0.15, 0)]],
    "1": [[(0.15, 0.2), (0.35, 0), (0.35, 1)], [(0.1, 1), (0.6, 1)]],
    "2": [[(0, 0.15), (0.15, 0), (0.45, 0), (0.6, 0.15), (0.6, 0.4), (0, 1), (0.6, 1)]],
    "3": [[(0, 0.1), (0.15, 0), (0.45, 0), (0.6, 0.15), (0.6, 0.35), (0.45, 0.5), (0.2, 0.5)],
          [(0.45, 0.5), (0.6, 0.65), (0.6, 0.85), (0.45, 1), (0.15, 1), (0, 0.9)]],
}


def compensated_square(x0, y0, side, offset, overcut):
    """The holder's path for a square cut with a drag knife that trails by offset (mm)."""
    corners = [(x0, y0), (x0 + side, y0), (x0 + side, y0 + side), (x0, y0 + side)]
    dirs = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    start = (x0 + side / 2, y0)
    pts = [(start[0] + offset, start[1])]
    for i in range(4):
        c = corners[(i + 1) % 4]
        d, n = dirs[i], dirs[(i + 1) % 4]
        pts.append((c[0] + offset * d[0], c[1] + offset * d[1]))
        a0, a1 = math.atan2(d[1], d[0]), math.atan2(n[1], n[0])
        if a1 < a0:
            a1 += 2 * math.pi
        steps = 9
        for k in range(1, steps + 1):
            a = a0 + (a1 - a0) * k / steps
            pts.append((c[0] + offset * math.cos(a), c[1] + offset * math.sin(a)))
    pts.append((start[0] + offset + overcut, start[1]))
    return pts


def glyph_strokes(ch, x0, y0, height):
    return [[(x0 + px * height, y0 + py * height) for px, py in s] for s in GLYPHS[ch]]


def build(side, pitch, glyph, margin, low, high):
    strokes = []  # each a polyline in mm: x across, y feed
    top = margin + glyph + 3
    left = margin + glyph * 0.6 + 3
    for col in range(4):
        strokes += glyph_strokes(str(col), left + col * pitch + side / 2 - glyph * 0.3, margin, glyph)
    for row in range(4):
        y = top + row * pitch
        strokes += glyph_strokes("ABCD"[row], margin, y + side / 2 - glyph / 2, glyph)
        for col in range(4):
            k = 4 * row + col
            offset = low + (high - low) * k / 15
            strokes.append(compensated_square(left + col * pitch, y, side, offset, 0.5))
    width = left + 3 * pitch + side + margin + 1
    length = top + 3 * pitch + side + margin + 1
    return strokes, width, length


def unit(v):
    return int(round(v * 40))


def write(path, strokes, width, length):
    w, l = unit(width), unit(length)
    commands = []
    for s in strokes:
        for i, (x, y) in enumerate(s):
            commands.append("%s%d,%d " % ("U" if i == 0 else "D", unit(y), w - unit(x)))
    text = "IN;\r\nFSIZE%d,%d;U0,%d " % (l, w, w) + "".join(commands) + "U%d,%d !PG;\r\n" % (l + 400, w)
    with open(path, "w", newline="") as f:
        f.write(text)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "System")
    s, w, l = build(side=6, pitch=10, glyph=3, margin=2, low=0.2, high=0.575)
    write(os.path.join(here, "BladeCal_Small.plt"), s, w, l)
    s, w, l = build(side=12, pitch=18, glyph=5, margin=3, low=0.6, high=0.975)
    write(os.path.join(here, "BladeCal_Large.plt"), s, w, l)


if __name__ == "__main__":
    main()
