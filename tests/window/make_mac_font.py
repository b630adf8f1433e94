#!/usr/bin/env python3
"""Writes a copy of a TrueType font renamed to the family "MAC C Swiss".

Usage: make_mac_font.py SOURCE.ttf TARGET.ttf
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "MAC C Swiss"

font = TTFont(sys.argv[1])
names = font["name"]
for record in names.names:
    if record.nameID in (1, 16):      # family, typographic family
        record.string = FAMILY
    elif record.nameID in (4, 18):    # full name
        record.string = FAMILY
    elif record.nameID == 6:          # PostScript name
        record.string = FAMILY.replace(" ", "")
font.save(sys.argv[2])
