#!/usr/bin/env python3
"""Writes the seed corpus of picture_fuzzer into fuzz/corpus: the valid fixture pictures of
tests/data, each behind the five option bytes the fuzzer reads first. All zero gives the window's
defaults; a few seeds choose other options, so that every pass is reached from the start."""

import pathlib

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
]

for name, fixture, options in SEEDS:
    (HERE / "corpus" / name).write_bytes(options + (DATA / fixture).read_bytes())
