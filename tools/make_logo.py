#!/usr/bin/env python3
"""Draws the About window's logo: an open book of table rows, with a search lens, on a blue disc.

Writes a 400 x 400 BMP with 32 bits per pixel (BITMAPV4HEADER, BI_BITFIELDS with an alpha
mask), every pixel opaque. Standard library only; the output is byte-for-byte reproducible.

    python3 tools/make_logo.py [resources/logo.bmp]
"""

import math
import struct
import sys
from pathlib import Path

SIZE = 400

NAVY = (18, 48, 107)
DISC_TOP = (47, 111, 208)
DISC_BOTTOM = (22, 66, 146)
GOLD = (242, 182, 50)
PAGE = (255, 255, 255)
PAGE_SHADE = (226, 234, 247)
ROW = (127, 163, 217)
HIT = (255, 224, 138)
LENS = (214, 231, 252)


def length(x, y):
    return math.hypot(x, y)


def sd_circle(px, py, cx, cy, r):
    return length(px - cx, py - cy) - r


def sd_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(1.0, max(0.0, t))
    return length(px - ax - t * dx, py - ay - t * dy) - width / 2


def sd_polygon(px, py, pts):
    """Signed distance to a simple polygon: negative inside."""
    d = (px - pts[0][0]) ** 2 + (py - pts[0][1]) ** 2
    sign = 1.0
    j = len(pts) - 1
    for i in range(len(pts)):
        (xi, yi), (xj, yj) = pts[i], pts[j]
        ex, ey = xj - xi, yj - yi
        wx, wy = px - xi, py - yi
        t = min(1.0, max(0.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        bx, by = wx - ex * t, wy - ey * t
        d = min(d, bx * bx + by * by)
        c1, c2, c3 = py >= yi, py < yj, ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            sign = -sign
        j = i
    return sign * math.sqrt(d)


class Shape:
    """A filled shape: a signed distance function, its colour and a bounding box for speed."""

    def __init__(self, colour, box, sdf):
        self.colour = colour
        self.box = box
        self.sdf = sdf

    def coverage(self, px, py):
        x0, y0, x1, y1 = self.box
        if px < x0 - 1 or px > x1 + 1 or py < y0 - 1 or py > y1 + 1:
            return 0.0
        return min(1.0, max(0.0, 0.5 - self.sdf(px, py)))


def polygon(colour, pts):
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return Shape(colour, (min(xs), min(ys), max(xs), max(ys)), lambda x, y: sd_polygon(x, y, pts))


def disc(colour, cx, cy, r):
    return Shape(colour, (cx - r, cy - r, cx + r, cy + r), lambda x, y: sd_circle(x, y, cx, cy, r))


def ring(colour, cx, cy, r, width):
    half = r + width / 2
    return Shape(colour, (cx - half, cy - half, cx + half, cy + half),
                 lambda x, y: abs(sd_circle(x, y, cx, cy, r)) - width / 2)


def segment(colour, ax, ay, bx, by, width):
    h = width / 2
    return Shape(colour, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h),
                 lambda x, y: sd_segment(x, y, ax, ay, bx, by, width))


def page_rows(x_from, x_to, top_at, count, step, first):
    """Lines that follow a page's slanted top edge: the rows of a table."""
    return [segment(ROW, x_from, top_at(x_from) + first + k * step,
                    x_to, top_at(x_to) + first + k * step, 3) for k in range(count)]


def build_shapes():
    shapes = [
        ring(NAVY, 200, 200, 178, 10),
        # The book's cover, a gold edge under the pages.
        polygon(GOLD, [(58, 148), (200, 172), (342, 148), (342, 300), (200, 324), (58, 300)]),
    ]
    left = [(70, 134), (194, 156), (194, 306), (70, 284)]
    right = [(206, 156), (330, 134), (330, 284), (206, 306)]
    shapes += [polygon(PAGE, left), polygon(PAGE, right),
               polygon(PAGE_SHADE, [(184, 154), (194, 156), (194, 306), (184, 304)]),
               polygon(PAGE_SHADE, [(206, 156), (216, 154), (216, 304), (206, 306)])]

    def left_top(x):
        return 134 + (x - 70) * 22 / 124

    def right_top(x):
        return 156 - (x - 206) * 22 / 124

    # The row found by the search, highlighted on the right page.
    shapes.append(polygon(HIT, [(216, right_top(216) + 64), (320, right_top(320) + 64),
                                (320, right_top(320) + 84), (216, right_top(216) + 84)]))
    shapes += page_rows(82, 184, left_top, 7, 20, 24)
    shapes += page_rows(216, 320, right_top, 7, 20, 24)
    # The code column of the table on each page.
    shapes.append(segment(ROW, 108, left_top(108) + 24, 108, left_top(108) + 144, 3))
    shapes.append(segment(ROW, 242, right_top(242) + 24, 242, right_top(242) + 144, 3))
    shapes += [
        segment(NAVY, 200, 160, 200, 318, 4),
        # The search lens over the bottom right of the book.
        disc(LENS, 292, 266, 34),
        ring(GOLD, 292, 266, 34, 10),
        segment(GOLD, 318, 292, 346, 320, 16),
        ring(NAVY, 292, 266, 39.5, 1.5),
    ]
    return shapes


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def render():
    shapes = build_shapes()
    backdrop = disc(None, 200, 200, 178)
    pixels = []
    for y in range(SIZE):
        py = y + 0.5
        disc_colour = lerp(DISC_TOP, DISC_BOTTOM, y / (SIZE - 1))
        paper = lerp((246, 249, 255), (222, 231, 245), y / (SIZE - 1))
        row = []
        for x in range(SIZE):
            px = x + 0.5
            colour = lerp(paper, disc_colour, backdrop.coverage(px, py))
            for shape in shapes:
                c = shape.coverage(px, py)
                if c > 0.0:
                    colour = lerp(colour, shape.colour, c)
            row.append(colour)
        pixels.append(row)
    return pixels


def bmp_bytes(pixels):
    height, width = len(pixels), len(pixels[0])
    image = bytearray()
    for row in reversed(pixels):  # BMP rows run bottom-up
        for r, g, b in row:
            image += bytes((b, g, r, 255))
    header_size = 108  # BITMAPV4HEADER
    offset = 14 + header_size
    file_header = struct.pack('<2sIHHI', b'BM', offset + len(image), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', header_size, width, height, 1, 32, 3, len(image),
                       3780, 3780, 0, 0)
    masks = struct.pack('<IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    colour_space = struct.pack('<I', 0x73524742) + bytes(36) + bytes(12)  # 'sRGB', no endpoints or gamma
    return file_header + info + masks + colour_space + bytes(image)


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / 'resources' / 'logo.bmp'
    target.write_bytes(bmp_bytes(render()))
    print(f'{target}: {SIZE} x {SIZE}, 32 bits per pixel')


if __name__ == '__main__':
    main()
