#!/usr/bin/env python3
"""Writes the seed corpus of picture_fuzzer into fuzz/corpus: the valid fixture pictures of
tests/data, each behind the five option bytes the fuzzer reads first. All zero gives the window's
defaults; a few seeds choose other options, so that every pass is reached from the start. The
WebP seeds are made from the fixtures by libwebp's own tools (cwebp and img2webp, Debian's
`webp`): lossless with alpha, lossy, lossy with alpha, and an animation of two frames."""

import pathlib
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "tests" / "data"

DEFAULTS = bytes(5)
SEEDS = [
    # (seed name, fixture, option bytes)
    ("bmp", "3x2.bmp", DEFAULTS),
    ("bmp-rowspan-first", "priority.bmp", bytes([0x00, 0x01, 0, 0, 0])),
    ("bmp-quotes-netscape-little", "3x2.bmp", bytes([0x48, 0x02, 0, 0, 0])),
    ("bmp-no-cell-size-texts", "3x2.bmp", bytes([0x80, 0x00, 0x43, 0x65, 0x06])),
    ("gif", "3x2.gif", DEFAULTS),
    ("gif-transparent-skip-lines", "transparent.gif", bytes([0x30, 0, 0, 0, 0])),
    ("gif-animated", "animated.gif", DEFAULTS),
    ("jpeg", "grey-blocks.jpg", DEFAULTS),
    ("jpeg-exif-color-merge", "exif-rotated.jpg", bytes([0, 0, 0, 0, 0x70])),
    ("png-alpha", "alpha.png", DEFAULTS),
    ("png-widest-no-spans", "wide-32768.png", bytes([0x07, 0, 0, 0, 0])),
    ("png-alpha-exact", "alpha.png", bytes([0x00, 0x04, 0, 0, 0])),
    ("gif-exact-texts", "transparent.gif", bytes([0x88, 0x04, 0x43, 0x65, 0x06])),
    # --transparent over a black --background; --transparent-color FFFFFF with --transparent and
    # --exact; --transparent-color FFFFFF alone
    ("png-alpha-transparent-black", "alpha.png", bytes([0x00, 0x88, 0, 0, 0])),
    ("gif-transparent-color-exact", "transparent.gif", bytes([0x00, 0x1C, 0, 0, 0])),
    ("bmp-transparent-color", "3x2.bmp", bytes([0x00, 0x10, 0, 0, 0])),
]

for name, fixture, options in SEEDS:
    (HERE / "corpus" / name).write_bytes(options + (DATA / fixture).read_bytes())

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
