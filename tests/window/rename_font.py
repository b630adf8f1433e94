#!/usr/bin/env python3
"""Writes a copy of a TrueType font renamed to another family.

Usage: rename_font.py SOURCE.ttf TARGET.ttf FAMILY
"""
import sys

from fontTools.ttLib import TTFont

source, target, family = sys.argv[1:4]

font = TTFont(source)
names = font["name"]
for record in names.names:
    if record.nameID in (1, 16):      # family, typographic family
        record.string = family
    elif record.nameID in (4, 18):    # full name
        record.string = family
    elif record.nameID == 6:          # PostScript name
        record.string = family.replace(" ", "")
font.save(target)
