#!/usr/bin/env python3
"""Writes resources/mainicon.ico: the application icon, one 62 x 64 image at 32 bits per pixel.

The emblem is a blue rounded tile with three list rows and a magnifying glass, drawn with
4 x 4 supersampling so that the edges are smooth. The output is the same on every run.
"""
import math
import pathlib
import struct

WIDTH, HEIGHT = 62, 64
SAMPLES = 4


def rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def shade(x, y):
    """The colour (r, g, b, a) of one subsample, a in 0..255; (0, 0, 0, 0) outside the emblem."""
    lens_x, lens_y = 39.0, 39.0
    distance = math.hypot(x - lens_x, y - lens_y)
    # The handle of the glass, a thick segment towards the lower right corner.
    t = max(0.0, min(1.0, ((x - 48.0) + (y - 48.0)) / 20.0))
    hx, hy = 48.0 + 9.0 * t, 48.0 + 9.0 * t
    if math.hypot(x - hx, y - hy) <= 3.6:
        return (120, 72, 24, 255)
    if 10.0 <= distance <= 14.5:
        return (250, 196, 40, 255)
    if distance < 10.0:
        return (205, 228, 250, 235)
    if rounded_rect(x, y, 2.0, 3.0, 58.0, 59.0, 10.0):
        # A vertical gradient from a light to a deep blue.
        k = (y - 3.0) / 56.0
        r = int(40 + (12 - 40) * k)
        g = int(110 + (52 - 110) * k)
        b = int(200 + (140 - 200) * k)
        for row_top in (13.0, 24.0, 35.0):
            right = 46.0 if row_top == 13.0 else 27.0
            if rounded_rect(x, y, 10.0, row_top, right, row_top + 5.0, 2.5):
                return (255, 255, 255, 255)
        return (r, g, b, 255)
    return (0, 0, 0, 0)


def pixel(px, py):
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b, a = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    alpha = total[3] / SAMPLES ** 2
    if total[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c / total[3])) for c in total[:3]) + (int(round(alpha)),)


def icon_bytes():
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    colour = bytearray()
    for row in reversed(rows):  # bottom-up, as in every device-independent bitmap
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = (WIDTH + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', WIDTH, HEIGHT, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    target = pathlib.Path(__file__).resolve().parent.parent / 'resources' / 'mainicon.ico'
    target.write_bytes(icon_bytes())
    print(f'{target}: {WIDTH} x {HEIGHT}, 32 bits per pixel')


if __name__ == '__main__':
    main()
