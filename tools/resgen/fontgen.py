#!/usr/bin/python3
"""Build the console's TrueType font from an 8x16 VGA console font.

Every lit pixel becomes part of a square outline, so that at 16 pixels
(one font unit grid step per pixel) the rasterised glyphs are exactly the
console bitmaps: 8 pixels of advance, 16 pixels of line height.

usage: fontgen.py SOURCE.psf.gz OUT.ttf
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

import psf

UNITS_PER_PIXEL = 64
ASCENT_PIXELS = 12   # rows above the baseline; the VGA descenders use the other 4

# Printable ASCII plus the box-drawing characters the console frames use.
BOX_DRAWING = [0x2500, 0x2550, 0x2551, 0x2554, 0x2557, 0x255A, 0x255D, 0x255F, 0x2562]
CODEPOINTS = list(range(0x20, 0x7F)) + BOX_DRAWING


def pixel_runs(row):
    """(start, end) column spans of lit pixels in one row."""
    runs, start = [], None
    for x, lit in enumerate(row + [False]):
        if lit and start is None:
            start = x
        elif not lit and start is not None:
            runs.append((start, x))
            start = None
    return runs


def glyph_from_rows(rows):
    pen = TTGlyphPen(None)
    for y, row in enumerate(rows):
        top = (ASCENT_PIXELS - y) * UNITS_PER_PIXEL
        bottom = top - UNITS_PER_PIXEL
        for x0, x1 in pixel_runs(row):
            left, right = x0 * UNITS_PER_PIXEL, x1 * UNITS_PER_PIXEL
            # clockwise, as TrueType fills it
            pen.moveTo((left, bottom))
            pen.lineTo((left, top))
            pen.lineTo((right, top))
            pen.lineTo((right, bottom))
            pen.closePath()
    return pen.glyph()


def notdef_rows():
    """A hollow box: what a renderer shows for a character the font lacks."""
    rows = [[False] * 8 for _ in range(16)]
    for y in range(2, 14):
        rows[y] = [True] * 8 if y in (2, 13) else [x in (0, 7) for x in range(8)]
    return rows


def build(source, out_path):
    vga = psf.read_psf(source)
    if (vga.width, vga.height) != (8, 16):
        raise SystemExit(f'{source}: expected an 8x16 font, got {vga.width}x{vga.height}')
    advance = vga.width * UNITS_PER_PIXEL
    names = ['.notdef']
    glyphs = {'.notdef': glyph_from_rows(notdef_rows())}
    cmap = {}
    for cp in CODEPOINTS:
        rows = vga.rows(cp)
        if rows is None:
            raise SystemExit(f'{source}: no glyph for U+{cp:04X}')
        name = f'uni{cp:04X}'
        names.append(name)
        glyphs[name] = glyph_from_rows(rows)
        cmap[cp] = name

    ascent = ASCENT_PIXELS * UNITS_PER_PIXEL
    descent = (vga.height - ASCENT_PIXELS) * UNITS_PER_PIXEL
    fb = FontBuilder(vga.height * UNITS_PER_PIXEL, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (advance, getattr(glyphs[n], 'xMin', 0)) for n in names})
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({'familyName': 'Zorvath Console VGA', 'styleName': 'Regular'})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent,
                xAvgCharWidth=advance)
    fb.setupPost(isFixedPitch=1)
    fb.save(out_path)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    build(sys.argv[1], sys.argv[2])
