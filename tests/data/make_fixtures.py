#!/usr/bin/env python3
"""Writes the fixture pictures of tests/data and, beside each, the HTML table expected from it
(too-wide.png, wide-32769.png, huge.*, too-large.png and tall-huge.* have none: they are there
to be refused).

Run it from anywhere: `python3 tests/data/make_fixtures.py`. It needs nothing beyond Python's
standard library, so every byte of every fixture is decided here and can be read here: the BMPs
are plain 24-bit files, the GIFs use uncompressed LZW (9-bit codes, a clear code every 250
pixels, which every decoder reads), the PNG is built with zlib, and the JPEGs are baseline
greyscale files whose 8x8 blocks each hold one grey at quantiser 1, so any decoder gives the
exact greys back (a flat block has only its DC coefficient, which is exact).

The expected tables are written out literally, worked out by hand from the conversion rules, and
not produced by the program: they are what the program is checked against.
"""

import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
A_COLOR, B_COLOR = (0x12, 0x34, 0x56), (0xAB, 0xCD, 0xEF)  # distinct bytes catch channel swaps


def write(name, data):
    (HERE / name).write_bytes(data)


def write_html(name, lines):
    # The output is bytes: every line ends in CR LF, no byte-order mark, nothing after the last.
    write(name, b"".join(line.encode("ascii") + b"\r\n" for line in lines))


# --- BMP ----------------------------------------------------------------------------------------

def bmp_header_only(width, height):
    """A 24-bit BMP header stating this size, followed by a few bytes of pixels instead of all."""
    pixels = b"\0" * 8
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return header + info + pixels


def bmp(rows):
    """A 24-bit uncompressed BMP; `rows` top to bottom, each a list of (r, g, b)."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):  # BMP stores the bottom row first
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


# --- GIF ----------------------------------------------------------------------------------------

def lzw_uncompressed(indices):
    """GIF image data with LZW minimum code size 8 and no compression at all: every pixel is its
    own 9-bit code. The decoder adds a table entry for every code after the first; a clear code
    every 250 pixels keeps the table below 512 entries, so the codes never grow to 10 bits."""
    clear, end = 256, 257
    codes = []
    for start in range(0, len(indices), 250):
        codes.append(clear)
        codes.extend(indices[start:start + 250])
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:  # least significant bit first
        bits |= code << count
        count += 9
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes((len(out[i:i + 255]),)) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes((8,)) + blocks + b"\0"


def gif(width, height, palette, frames, transparent=None, delay=None):
    """A GIF89a with a global colour table of 2, 4, ... entries and one image per frame (each
    covering the whole screen; `frames` are lists of palette indices, row by row)."""
    size_bits = max(1, (len(palette) - 1).bit_length())
    table = b"".join(bytes(c) for c in palette) + b"\0\0\0" * ((1 << size_bits) - len(palette))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (size_bits - 1), 0, 0)
    out += table
    if len(frames) > 1:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for indices in frames:
        if transparent is not None or delay is not None:
            flags = 0x04 | (0x01 if transparent is not None else 0)  # keep the frame, transparency
            out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, flags, delay or 0, transparent or 0, 0)
        out += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        out += lzw_uncompressed(indices)
    return out + b";"


def gif_huge_screen(width, height):
    """A GIF whose logical screen is this size, with one pixel of image data on it."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes(RED + BLUE)
    return out + struct.pack("<BHHHHB", 0x2C, 0, 0, 1, 1, 0) + lzw_uncompressed([0]) + b";"


# --- PNG ----------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_header_only(width, height):
    """A PNG that states its size and holds almost no pixels: enough for a reader to refuse it by
    its size before decoding, which is all the failure tests need."""
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(b"\0" * 16))
            + png_chunk(b"IEND", b""))


def png_rgb_row(width, color):
    """An 8-bit RGB PNG one pixel high, every pixel `color`: a very wide picture in a few bytes."""
    raw = b"\0" + bytes(color) * width
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, 1, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def png_rgba(rows):
    """An 8-bit RGBA PNG; `rows` top to bottom, each a list of (r, g, b, a), not premultiplied."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


# --- JPEG ---------------------------------------------------------------------------------------

class BitWriter:
    def __init__(self):
        self.out, self.bits, self.count = bytearray(), 0, 0

    def put(self, value, length):
        for i in reversed(range(length)):  # most significant bit first
            self.bits = (self.bits << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.bits)
                if self.bits == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.bits, self.count = 0, 0

    def finish(self):
        while self.count:
            self.put(1, 1)  # pad with ones
        return bytes(self.out)


def jpeg_grey_blocks(blocks, exif_orientation=None):
    """A baseline greyscale JPEG; `blocks` is rows of 8x8 block greys (0-255), top to bottom."""
    height, width = 8 * len(blocks), 8 * len(blocks[0])

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    out = b"\xFF\xD8"
    if exif_orientation is not None:
        # Exif APP1: a little-endian TIFF header and one IFD holding only the orientation tag.
        tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1)
        tiff += struct.pack("<HHIHH", 0x0112, 3, 1, exif_orientation, 0) + struct.pack("<I", 0)
        out += segment(0xE1, b"Exif\0\0" + tiff)
    out += segment(0xDB, b"\x00" + b"\x01" * 64)  # quantiser 1 everywhere: quality 100
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    # DC table: categories 0 to 11, each a 4-bit code (0000 to 1011). AC table: end of block only,
    # the code "0".
    out += segment(0xC4, b"\x00" + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12)))
    out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    out += segment(0xDA, b"\x01\x01\x00\x00\x3F\x00")
    writer, previous = BitWriter(), 0
    for block_row in blocks:
        for grey in block_row:
            dc = 8 * (grey - 128)  # the DC coefficient of a flat block, level-shifted
            diff, previous = dc - previous, dc
            category = abs(diff).bit_length()
            writer.put(category, 4)
            if category:
                writer.put(diff if diff > 0 else diff + (1 << category) - 1, category)
            writer.put(0, 1)  # end of block: every AC coefficient is 0
    return out + writer.finish() + b"\xFF\xD9"


# --- The fixtures and their tables --------------------------------------------------------------

def cell(width, height, color, colspan=0, rowspan=0):
    """A cell; one whose colour is None is a transparent one, without BGCOLOR."""
    spans = (f" COLSPAN={colspan}" if colspan else "") + (f" ROWSPAN={rowspan}" if rowspan else "")
    background = f" BGCOLOR=#{color}" if color is not None else ""
    return f"<TD WIDTH={width} HEIGHT={height}{background}{spans}></TD>"


def row(*cells):
    return "<TR>" + "".join(cells) + "</TR>"


TABLE_START = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>"


def main():
    # 3 x 2 with a COLSPAN cell, a ROWSPAN cell and plain ones: red red blue / green white blue.
    example = [[RED, RED, BLUE], [GREEN, WHITE, BLUE]]
    write("3x2.bmp", bmp(example))
    write("3x2.gif", gif(3, 2, [RED, BLUE, GREEN, WHITE], [[0, 0, 1, 2, 3, 1]]))
    write_html("3x2.html", [
        TABLE_START,
        row(cell(2, 1, "FF0000", colspan=2), cell(1, 2, "0000FF", rowspan=2)),
        row(cell(1, 1, "00FF00"), cell(1, 1, "FFFFFF")),
        "</TABLE>",
    ])
    # --letters little --quotes --netscape: quoted values (the "#" inside the quotes), the filler
    # table in every cell, quoted too, and every line in small letters.
    filler = '<table border="0" cellspacing="0" cellpadding="0"><tr><td></td></tr></table>'
    write_html("3x2-little-quotes-netscape.html", [
        '<table border="0" cellspacing="0" cellpadding="0">',
        '<tr><td width="2" height="1" bgcolor="#ff0000" colspan="2">' + filler + "</td>"
        + '<td width="1" height="2" bgcolor="#0000ff" rowspan="2">' + filler + "</td></tr>",
        '<tr><td width="1" height="1" bgcolor="#00ff00">' + filler + "</td>"
        + '<td width="1" height="1" bgcolor="#ffffff">' + filler + "</td></tr>",
        "</table>",
    ])
    # --no-cell-size --width 2 --height 5 --border -2 --cell-spacing " 1 2" --cell-padding &H1F:
    # the sign is dropped, blanks inside a number are passed over, &H is hexadecimal, and the
    # table carries the whole picture's size (2 x 3 columns, 5 x 2 rows) instead of the cells.
    # That is the window's reading of its boxes; the command line, which takes whole numbers
    # only, gives the same table from --border 2 --cell-spacing 12 --cell-padding 31.
    write_html("3x2-no-cell-size.html", [
        "<TABLE BORDER=2 CELLSPACING=12 CELLPADDING=31 WIDTH=6 HEIGHT=10>",
        "<TR><TD BGCOLOR=#FF0000 COLSPAN=2></TD><TD BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD BGCOLOR=#00FF00></TD><TD BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>",
    ])

    # A A A / A B B: the two merge orders give different tables for this one.
    write("priority.bmp", bmp([[A_COLOR] * 3, [A_COLOR, B_COLOR, B_COLOR]]))
    write_html("priority.html", [
        TABLE_START,
        row(cell(3, 1, "123456", colspan=3)),
        row(cell(1, 1, "123456"), cell(2, 1, "ABCDEF", colspan=2)),
        "</TABLE>",
    ])
    write_html("priority-rowspan.html", [
        TABLE_START,
        row(cell(1, 2, "123456", rowspan=2), cell(2, 1, "123456", colspan=2)),
        row(cell(2, 1, "ABCDEF", colspan=2)),
        "</TABLE>",
    ])

    # 16 x 16 in four flat 8 x 8 greys: each block becomes one cell of COLSPAN 8 and ROWSPAN 8,
    # and the rows a block covers from above stay empty.
    write("grey-blocks.jpg", jpeg_grey_blocks([[0x20, 0x60], [0xA0, 0xE0]]))
    write_html("grey-blocks.html", [TABLE_START]
               + [row(cell(8, 8, "202020", 8, 8), cell(8, 8, "606060", 8, 8))] + ["<TR></TR>"] * 7
               + [row(cell(8, 8, "A0A0A0", 8, 8), cell(8, 8, "E0E0E0", 8, 8))] + ["<TR></TR>"] * 7
               + ["</TABLE>"])

    # Stored 16 wide and 8 high, dark left block and light right block, with EXIF orientation 6
    # (turn a quarter clockwise to view): the picture seen is 8 wide and 16 high, dark on top.
    write("exif-rotated.jpg", jpeg_grey_blocks([[0x30, 0xD0]], exif_orientation=6))
    write_html("exif-rotated.html", [TABLE_START]
               + [row(cell(8, 8, "303030", 8, 8))] + ["<TR></TR>"] * 7
               + [row(cell(8, 8, "D0D0D0", 8, 8))] + ["<TR></TR>"] * 7
               + ["</TABLE>"])

    # red, transparent (its palette entry is green), white, blue: the transparent pixel comes out
    # exactly white, so it merges with the white one beside it.
    write("transparent.gif", gif(4, 1, [RED, BLUE, GREEN, WHITE], [[0, 2, 3, 1]], transparent=2))
    write_html("transparent.html", [
        TABLE_START,
        row(cell(1, 1, "FF0000"), cell(2, 1, "FFFFFF", colspan=2), cell(1, 1, "0000FF")),
        "</TABLE>",
    ])

    # With --transparent the transparent pixel is a cell without BGCOLOR, apart from the white one.
    write_html("transparent-kept.html", [
        TABLE_START,
        row(cell(1, 1, "FF0000"), cell(1, 1, None), cell(1, 1, "FFFFFF"), cell(1, 1, "0000FF")),
        "</TABLE>",
    ])
    # With --transparent-color FFFFFF alone the transparent pixel is composed over white first,
    # and then, with the white one, made transparent: one cell without BGCOLOR for both.
    write_html("transparent-white-kept.html", [
        TABLE_START,
        row(cell(1, 1, "FF0000"), cell(2, 1, None, colspan=2), cell(1, 1, "0000FF")),
        "</TABLE>",
    ])

    # Two frames, red blue and then green green: only the first one is converted.
    write("animated.gif", gif(2, 1, [RED, BLUE, GREEN, WHITE], [[0, 1], [2, 2]], delay=50))
    write_html("animated.html", [
        TABLE_START,
        row(cell(1, 1, "FF0000"), cell(1, 1, "0000FF")),
        "</TABLE>",
    ])

    # Opaque, half-transparent red, fully transparent black, quarter-opaque blue, composed over
    # white: premultiplied c + (255 - a) gives 255,127,127 (128 + 127), 255,255,255 and
    # 191,191,255 (64 + 191).
    write("alpha.png", png_rgba([[A_COLOR + (255,), (255, 0, 0, 128)],
                                 [(0, 0, 0, 0), (0, 0, 255, 64)]]))
    write_html("alpha.html", [
        TABLE_START,
        row(cell(1, 1, "123456"), cell(1, 1, "FF7F7F")),
        row(cell(1, 1, "FFFFFF"), cell(1, 1, "BFBFFF")),
        "</TABLE>",
    ])
    # With --transparent --background 000000: the transparent pixel is a cell without BGCOLOR,
    # the others composed over black, premultiplied c alone: 128,0,0 and 0,0,64.
    write_html("alpha-transparent-black.html", [
        TABLE_START,
        row(cell(1, 1, "123456"), cell(1, 1, "800000")),
        row(cell(1, 1, None), cell(1, 1, "000040")),
        "</TABLE>",
    ])

    # The widest picture a run takes, in one colour: COLSPAN stops at 1000, so the row is 32
    # cells of 1000 and one of the 768 left.
    write("wide-32768.png", png_rgb_row(32768, A_COLOR))
    write_html("wide-32768.html", [
        TABLE_START,
        row(*([cell(1000, 1, "123456", colspan=1000)] * 32 + [cell(768, 1, "123456", colspan=768)])),
        "</TABLE>",
    ])

    # Failures, no table: pictures too wide for the run (one pixel too wide, and headers that
    # claim the largest sizes the formats hold over a few bytes of data), and pictures too large
    # to decode in memory.
    write("too-wide.png", png_header_only(40000, 1))
    write("wide-32769.png", png_rgb_row(32769, A_COLOR))
    write("huge.bmp", bmp_header_only(65535, 65535))
    write("huge.gif", gif_huge_screen(65535, 65535))
    write("too-large.png", png_header_only(30000, 30000))
    write("tall-huge.bmp", bmp_header_only(20000, 65535))
    write("tall-huge.gif", gif_huge_screen(20000, 65535))


if __name__ == "__main__":
    main()
