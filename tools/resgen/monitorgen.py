#!/usr/bin/python3
"""Draw the monitor bezel picture: a beige CRT casing around a transparent
820x615 screen opening, with a bevel, a maker's strip and a power lamp.

usage: monitorgen.py OUT.png
"""
import struct
import sys
import zlib

SCREEN_W, SCREEN_H = 820, 615
MARGIN_X, MARGIN_TOP, MARGIN_BOTTOM = 70, 60, 110
WIDTH = SCREEN_W + 2 * MARGIN_X
HEIGHT = SCREEN_H + MARGIN_TOP + MARGIN_BOTTOM
CASE_RADIUS = 36
SCREEN_RADIUS = 18
BEVEL = 14

CASING = (196, 188, 166)
CASING_DARK = (150, 143, 124)
BEVEL_COLOR = (92, 88, 80)
LAMP = (60, 220, 90)
STRIP = (120, 114, 100)


def rounded_rect_distance(x, y, x0, y0, x1, y1, radius):
    """Signed distance (pixels) from a point to a rounded rectangle; < 0 inside."""
    cx = min(max(x, x0 + radius), x1 - radius)
    cy = min(max(y, y0 + radius), y1 - radius)
    dx, dy = x - cx, y - cy
    return (dx * dx + dy * dy) ** 0.5 - radius


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    outer = rounded_rect_distance(px, py, 0, 0, WIDTH, HEIGHT, CASE_RADIUS)
    if outer > 0.5:
        return (0, 0, 0, 0)
    sx0, sy0 = MARGIN_X, MARGIN_TOP
    sx1, sy1 = MARGIN_X + SCREEN_W, MARGIN_TOP + SCREEN_H
    hole = rounded_rect_distance(px, py, sx0, sy0, sx1, sy1, SCREEN_RADIUS)
    if hole < 0:
        return (0, 0, 0, 0)
    if hole < BEVEL:
        # the recessed frame darkens towards the glass
        rgb = mix(BEVEL_COLOR, CASING_DARK, hole / BEVEL)
    else:
        rgb = mix(CASING, CASING_DARK, y / HEIGHT * 0.6)
    lamp = ((px - (WIDTH - 90)) ** 2 + (py - (HEIGHT - 55)) ** 2) ** 0.5
    if lamp < 6:
        rgb = LAMP
    strip = rounded_rect_distance(px, py, 80, HEIGHT - 64, 300, HEIGHT - 46, 4)
    if strip < 0:
        rgb = STRIP
    alpha = 255 if outer < -0.5 else int(255 * (0.5 - outer))
    return rgb + (alpha,)


def png_chunk(tag, data):
    body = tag + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b''.join(b'\x00' + bytes(row) for row in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(png_chunk(b'IHDR', header))
        f.write(png_chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(png_chunk(b'IEND', b''))


def main(out_path):
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            row.extend(pixel(x, y))
        rows.append(row)
    write_png(out_path, WIDTH, HEIGHT, rows)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(sys.argv[1])
