"""Reader for Linux console fonts (PSF1 and PSF2, optionally gzip'd)."""
import gzip
import struct


class PsfFont:
    """Glyph bitmaps and the code point -> glyph index map of a PSF file."""

    def __init__(self, width, height, bitmaps, codepoint_map):
        self.width = width
        self.height = height
        self.bitmaps = bitmaps          # list of bytes, row-major, rows padded to bytes
        self.codepoint_map = codepoint_map

    def rows(self, codepoint):
        """The glyph as a list of rows of booleans, or None when missing."""
        index = self.codepoint_map.get(codepoint)
        if index is None:
            return None
        data = self.bitmaps[index]
        row_bytes = (self.width + 7) // 8
        out = []
        for y in range(self.height):
            row = data[y * row_bytes:(y + 1) * row_bytes]
            out.append([bool(row[x // 8] & (0x80 >> (x % 8))) for x in range(self.width)])
        return out


def _read_psf1(data):
    mode, charsize = data[2], data[3]
    count = 512 if mode & 0x01 else 256
    bitmaps = [data[4 + i * charsize:4 + (i + 1) * charsize] for i in range(count)]
    cmap = {}
    if mode & 0x02:  # unicode table of 16-bit entries, 0xFFFF ends a glyph
        pos = 4 + count * charsize
        glyph = 0
        while glyph < count and pos + 1 < len(data):
            (value,) = struct.unpack_from('<H', data, pos)
            pos += 2
            if value == 0xFFFF:
                glyph += 1
            elif value != 0xFFFE:
                cmap.setdefault(value, glyph)
    else:
        cmap = {i: i for i in range(count)}
    return PsfFont(8, charsize, bitmaps, cmap)


def _read_psf2(data):
    (_, _, header_size, flags, count, charsize, height, width) = struct.unpack_from('<8I', data, 0)
    bitmaps = [data[header_size + i * charsize:header_size + (i + 1) * charsize] for i in range(count)]
    cmap = {}
    if flags & 0x01:  # UTF-8 unicode table, 0xFF ends a glyph, 0xFE starts sequences
        pos = header_size + count * charsize
        for glyph in range(count):
            end = data.index(b'\xff', pos)
            entry = data[pos:end].split(b'\xfe')[0]
            for ch in entry.decode('utf-8', errors='ignore'):
                cmap.setdefault(ord(ch), glyph)
            pos = end + 1
    else:
        cmap = {i: i for i in range(count)}
    return PsfFont(width, height, bitmaps, cmap)


def read_psf(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] == b'\x1f\x8b':
        data = gzip.decompress(data)
    if data[:2] == b'\x36\x04':
        return _read_psf1(data)
    if data[:4] == b'\x72\xb5\x4a\x86':
        return _read_psf2(data)
    raise ValueError(f'{path}: not a PSF font')
