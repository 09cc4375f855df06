#!/usr/bin/env python3
"""Draws the 16x16 toolbar images of the main window and the window icon as PNG files
(src/gui/resources), and the same toolbar images as one bitmap strip for the add-in's window
(src/addin/forms/toolbar.bmp, the DLL's resource). Each image is a character map; each
character a colour of PALETTE.

    tools/make_icons.py [PNG_FOLDER [BITMAP_FOLDER]]
"""
import struct
import sys
import zlib
from pathlib import Path

PALETTE = {
    '.': (0, 0, 0, 0),
    'k': (0, 0, 0, 255),
    'g': (128, 128, 128, 255),
    'l': (192, 192, 192, 255),
    'w': (255, 255, 255, 255),
    'b': (0, 0, 160, 255),
    'B': (64, 128, 255, 255),
    'r': (200, 0, 0, 255),
    'G': (0, 150, 0, 255),
    'y': (255, 255, 192, 255),
    'Y': (224, 176, 0, 255),
    'c': (0, 128, 128, 255),
}

IMAGES = {
    # 1: numbered lines with a green plus
    'button1': [
        "gggggggggggg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkkkkwg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkkkkwg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkkkwwg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkk..GG....",
        "gwwwwwww..GG....",
        "gwbbwkk.GGGGGG..",
        "gwwwwww.GGGGGG..",
        "gggggggg..GG....",
        "..........GG....",
        "................",
        "................",
    ],
    # 2: numbered lines with a red cross
    'button2': [
        "gggggggggggg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkkkkwg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkkkkwg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkkkwwg....",
        "gwwwwwwwwwwg....",
        "gwbbwkkrr..rr...",
        "gwwwwwwwrrrr....",
        "gwbbwkkk.rr.....",
        "gwwwwwwwrrrr....",
        "gggggggrr..rr...",
        "................",
        "................",
        "................",
    ],
    # 3: magnifying glass over a variable box
    'button3': [
        "................",
        "....kkkk........",
        "..kkBBBBkk......",
        "..kBwwBBBk......",
        ".kBwwBBBBBk.....",
        ".kBwBBBBBBk.....",
        ".kBBBBBBBBk.....",
        ".kBBBBBBBBk.....",
        "..kBBBBBBk......",
        "..kkBBBBkkk.....",
        "....kkkk.kkk....",
        "..........kkk...",
        "...........kkk..",
        "............kkk.",
        ".............kk.",
        "................",
    ],
    # 4: a stack of blocks with push and pop arrows
    'button4': [
        "................",
        "..G.........r...",
        ".GGG........r...",
        "GGGGG.......r...",
        "..G.......rrrrr.",
        "..G........rrr..",
        "..G.........r...",
        "..YYYYYYYYYYY...",
        "..YkkkkkkkkkY...",
        "..YYYYYYYYYYY...",
        "..cccccccccccc..",
        "..cwwwwwwwwwwc..",
        "..cccccccccccc..",
        "..YYYYYYYYYYY...",
        "..YkkkkkkkkkY...",
        "..YYYYYYYYYYY...",
    ],
    # 5: a log sheet
    'button5': [
        "..gggggggggg....",
        "..gyyyyyyyygg...",
        "..gykkkkkyygyg..",
        "..gyyyyyyyyggggg",
        "..gykkkkkkkkkyg.",
        "..gyyyyyyyyyyyg.",
        "..gykkkkkkkkyyg.",
        "..gyyyyyyyyyyyg.",
        "..gykkkkkkkkkyg.",
        "..gyyyyyyyyyyyg.",
        "..gykkkkkkyyyyg.",
        "..gyyyyyyyyyyyg.",
        "..gykkkkkkkkkyg.",
        "..gyyyyyyyyyyyg.",
        "..ggggggggggggg.",
        "................",
    ],
    # the window icon: a "T" over a numbered sheet
    'tolvane': [
        "bbbbbbbbbbbbbbbb",
        "bbbbbbbbbbbbbbbb",
        "bbbbbbbbbbbbbbbb",
        ".....bbbbbb.....",
        ".....bbbbbb.....",
        ".....bbbbbb.....",
        ".....bbbbbb.....",
        ".gggggbbbbbgggg.",
        ".gwwwwbbbbbwwwg.",
        ".gwYYwbbbbbkkwg.",
        ".gwwwwbbbbbwwwg.",
        ".gwYYwbbbbbkwwg.",
        ".gwwwwbbbbbwwwg.",
        ".gwYYwkkkkkkkwg.",
        ".gwwwwwwwwwwwwg.",
        ".gggggggggggggg.",
    ],
}


def png(rows):
    height = len(rows)
    width = len(rows[0])
    raw = b''.join(b'\x00' + b''.join(bytes(PALETTE[c]) for c in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


# The colour the toolbar's image list takes as transparent; no image uses it.
MASK = (255, 0, 255)
TOOLBAR = ['button1', 'button2', 'button3', 'button4', 'button5']


def bitmap_strip(images):
    """The images side by side as a 24-bit Windows bitmap (BMP), transparent pixels in MASK."""
    rows = [''.join(image[y] for image in images) for y in range(16)]
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) & ~3
    pixels = b''
    for row in reversed(rows):  # bottom-up
        line = b''
        for c in row:
            r, g, b, a = PALETTE[c]
            assert (r, g, b) != MASK, 'an image uses the mask colour'
            if a == 0:
                r, g, b = MASK
            line += bytes((b, g, r))
        pixels += line + b'\x00' * (stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else 'src/gui/resources')
    out.mkdir(parents=True, exist_ok=True)
    for name, rows in IMAGES.items():
        assert len(rows) == 16 and all(len(r) == 16 for r in rows), name
        (out / f'{name}.png').write_bytes(png(rows))
    forms = Path(sys.argv[2] if len(sys.argv) > 2 else 'src/addin/forms')
    forms.mkdir(parents=True, exist_ok=True)
    (forms / 'toolbar.bmp').write_bytes(bitmap_strip([IMAGES[name] for name in TOOLBAR]))


if __name__ == '__main__':
    main()
