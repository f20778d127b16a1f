#!/usr/bin/env python3
"""Writes the seed corpus of picture_fuzzer into fuzz/corpus: the valid fixture pictures of
tests/data, each behind the eight option bytes the fuzzer reads first. All zero gives the window's
defaults; a few seeds choose other options, so that every pass is reached from the start. The
WebP seeds are made from the fixtures by libwebp's own tools (cwebp and img2webp, Debian's
`webp`): lossless with alpha, lossy, lossy with alpha, and an animation of two frames."""

import pathlib
import struct
import subprocess
import tempfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "tests" / "data"
# The settings in the order of the table (engine/settings/settings_table.h), as the fuzzer reads
# them: flags and choices a bit each, colours and sizes two bits at an even bit, from byte 0; texts
# a nibble each from byte FLAG_BYTES.
FLAGS = ["NoColspan", "NoRowspan", "NoBothspan", "AddQuotes", "ColspanSkipTopLine",
         "RowspanSkipLeftLine", "NetscapeFiller", "NoCellSize", "ColspanFirst", "CapitalLetters",
         "Exact", "Compact", ("MaxBytes", ["", "40", "2K", "300"]), "Transparent",
         ("TransparentColor", ["", "FFFFFF", "#000000", "1e90Ff"]),
         ("Background", ["", "FFFFFF", "#000000", "1e90Ff"])]
TEXTS = ["CellWidth", "CellHeight", "Border", "CellSpacing", "CellPadding", "ColorMerge"]
TEXT_VALUES = ["", "0", "1", "2", "-2", " 1 2", "&H1F", "0.5", "1e3", "&H", "&O17", "&HFFFFFFFF",
               "", "3.7", "-0.5", "99999999999999999999"]
FLAG_BYTES, TEXT_BYTES = 4, 4


def options(*flags, **values):
    """The option bytes that set the named flags (to the value other than the default) and the
    named colours, sizes and texts (to one of the values the fuzzer offers)."""
    data = bytearray(FLAG_BYTES + TEXT_BYTES)
    bit = 0
    for entry in FLAGS:
        if isinstance(entry, tuple):
            name, choices = entry
            bit += bit % 2
            if name in values:
                data[bit // 8] |= choices.index(values[name]) << (bit % 8)
            bit += 2
        else:
            if entry in flags:
                data[bit // 8] |= 1 << (bit % 8)
            bit += 1
    for nibble, name in enumerate(TEXTS):
        if name in values:
            data[FLAG_BYTES + nibble // 2] |= TEXT_VALUES.index(values[name]) << (4 * (nibble % 2))
    return bytes(data)


TEXT_OPTIONS = {"CellWidth": "2", "CellHeight": "-2", "Border": " 1 2", "CellSpacing": "&H1F",
                "CellPadding": "&H1F"}
DEFAULTS = options()
SEEDS = [
    # (seed name, fixture, option bytes)
    ("bmp", "3x2.bmp", DEFAULTS),
    ("bmp-rowspan-first", "priority.bmp", options("ColspanFirst")),
    ("bmp-quotes-netscape-little", "3x2.bmp", options("AddQuotes", "NetscapeFiller", "CapitalLetters")),
    ("bmp-no-cell-size-texts", "3x2.bmp", options("NoCellSize", **TEXT_OPTIONS)),
    ("gif", "3x2.gif", DEFAULTS),
    ("gif-transparent-skip-lines", "transparent.gif", options("ColspanSkipTopLine", "RowspanSkipLeftLine")),
    ("gif-animated", "animated.gif", DEFAULTS),
    ("jpeg", "grey-blocks.jpg", DEFAULTS),
    ("jpeg-exif-color-merge", "exif-rotated.jpg", options(ColorMerge="0.5")),
    ("png-alpha", "alpha.png", DEFAULTS),
    ("png-widest-no-spans", "wide-32768.png", options("NoColspan", "NoRowspan", "NoBothspan")),
    ("png-alpha-exact", "alpha.png", options("Exact")),
    ("gif-exact-texts", "transparent.gif", options("AddQuotes", "NoCellSize", "Exact", **TEXT_OPTIONS)),
    # --transparent over a black --background; --transparent-color FFFFFF with --transparent and
    # --exact; --transparent-color FFFFFF alone
    ("png-alpha-transparent-black", "alpha.png", options("Transparent", Background="#000000")),
    ("gif-transparent-color-exact", "transparent.gif",
     options("Exact", "Transparent", TransparentColor="FFFFFF")),
    ("bmp-transparent-color", "3x2.bmp", options(TransparentColor="FFFFFF")),
    # --exact --compact; --max-bytes that most exact tables fit, that none fits, and a lossy one
    # with --compact and --transparent
    ("bmp-exact-compact", "priority.bmp", options("Exact", "Compact")),
    ("png-alpha-max-bytes", "alpha.png", options(MaxBytes="2K")),
    ("gif-max-bytes-too-small", "transparent.gif", options(MaxBytes="40")),
    ("png-alpha-max-bytes-lossy", "alpha.png", options("Compact", "Transparent", MaxBytes="300")),
]


for name, fixture, option_bytes in SEEDS:
    (HERE / "corpus" / name).write_bytes(option_bytes + (DATA / fixture).read_bytes())


# Pictures that the decoders read as the browsers do where the format leaves room, made here byte
# by byte: run-length codes with a delta and early ends of line, the short OS/2 2.x header, an
# OS/2 1.x picture of 40 rows, a 16-bit BMP with a 12-bit mask, a GIF whose
# image reaches past its screen, a PNG whose tRNS is longer than its palette behind a zTXt, and a
# JPEG whose Exif segment follows an XMP one. Each also with --transparent-color FFFFFF.
def bmp(info_size, fields, rest, offset):
    info = b"".join(struct.pack("<" + kind, value) for value, kind in fields).ljust(info_size - 4, b"\0")
    body = struct.pack("<I", info_size) + info + rest
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def info(width, height, bits, compression=0, colors=0):
    return [(width, "i"), (height, "i"), (1, "H"), (bits, "H"), (compression, "I"), (0, "I"),
            (0, "i"), (0, "i"), (colors, "I")]


def gif_past_the_screen():
    gif = b"GIF89a" + struct.pack("<HH", 2, 1) + bytes([0x80, 1, 0]) + bytes([255, 0, 0, 0, 0, 255])
    gif += b"\x21\xf9\x04\x01\x00\x00\x01\x00"  # index 1 transparent
    gif += b"\x2c" + struct.pack("<HHHH", 1, 0, 2, 2) + b"\x00"
    # LZW of code size 2: clear, 0, 0, 0, 1, end; the codes widen as the table fills
    data, bits, count, width, next_code, first = bytearray(), 0, 0, 3, 6, True
    for code in [4, 0, 0, 0, 1, 5]:
        bits |= code << count
        count += width
        while count >= 8:
            data.append(bits & 255)
            bits >>= 8
            count -= 8
        if first:
            first = False
            continue
        next_code += 1
        if next_code == 1 << width and width < 12:
            width += 1
    if count:
        data.append(bits & 255)
    return gif + b"\x02" + bytes([len(data)]) + data + b"\x00\x3b"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_long_trns():
    header = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 1, 8, 3, 0, 0, 0))
    chunks = [(b"PLTE", bytes([255, 0, 0, 0, 0, 255])),
              (b"zTXt", b"k\0\0" + zlib.compress(b"x" * 5000)), (b"tRNS", bytes([0, 128, 7, 7]))]
    return (b"\x89PNG\r\n\x1a\n" + header + b"".join(png_chunk(k, d) for k, d in chunks)
            + png_chunk(b"IDAT", zlib.compress(bytes([0, 0, 1, 1]))) + png_chunk(b"IEND", b""))


PALETTE = bytes([255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 9, 9, 9, 0])
XMP = b"http://ns.adobe.com/xap/1.0/\0<x/>"
EXIF_JPEG = (DATA / "exif-rotated.jpg").read_bytes()
BROWSER_SEEDS = [
    ("bmp-rle8-delta", bmp(40, info(6, 3, 8, 1, 4), PALETTE + bytes(
        [2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 6, 1, 2, 3, 1, 2, 3, 0, 1]), 70)),
    ("bmp-rle4-end-of-line", bmp(40, info(5, 3, 4, 2, 4), PALETTE + bytes(
        [3, 0x12, 0, 0, 5, 0x31, 0, 2, 0, 1, 0, 1]), 70)),
    ("bmp-os2-short-header", bmp(16, [(3, "i"), (2, "i"), (1, "H"), (24, "H")], bytes(range(24)), 30)),
    ("bmp-os2-tall", bmp(12, [(1, "H"), (40, "H"), (1, "H"), (1, "H")],
                         bytes([255, 0, 0, 0, 0, 255]) + bytes(4 * 40), 32)),
    ("bmp-16-wide-masks", bmp(40, info(4, 2, 16, 3), struct.pack("<III", 0xFFF0, 0, 0xF)
                              + bytes(range(16)), 66)),
    ("gif-past-the-screen", gif_past_the_screen()),
    ("png-long-trns", png_long_trns()),
    ("jpeg-xmp-first", EXIF_JPEG[:2] + b"\xff\xe1" + struct.pack(">H", len(XMP) + 2) + XMP
     + EXIF_JPEG[2:]),
]
for name, picture in BROWSER_SEEDS:
    (HERE / "corpus" / name).write_bytes(DEFAULTS + picture)
    (HERE / "corpus" / (name + "-transparent-color")).write_bytes(options(TransparentColor="FFFFFF") + picture)

WEBP_SEEDS = [
    # (seed name, tool and its arguments before the input and the output), made from alpha.png
    ("webp-lossless-alpha", ["cwebp", "-quiet", "-lossless", "-exact"]),
    ("webp-lossy", ["cwebp", "-quiet", "-q", "75", "-noalpha"]),
    ("webp-lossy-alpha", ["cwebp", "-quiet", "-q", "50", "-alpha_q", "50"]),
]
with tempfile.TemporaryDirectory() as work:
    for name, command in WEBP_SEEDS:
        out = pathlib.Path(work) / (name + ".webp")
        subprocess.run(command + [str(DATA / "alpha.png"), "-o", str(out)], check=True)
        (HERE / "corpus" / name).write_bytes(DEFAULTS + out.read_bytes())
    animated = pathlib.Path(work) / "animated.webp"
    subprocess.run(["img2webp", "-loop", "0", "-lossless", str(DATA / "alpha.png"), "-d", "100",
                    "-lossy", "-q", "60", str(DATA / "alpha.png"), "-o", str(animated)],
                   check=True, stdout=subprocess.DEVNULL)
    (HERE / "corpus" / "webp-animated").write_bytes(DEFAULTS + animated.read_bytes())
