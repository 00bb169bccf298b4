#!/usr/bin/python3
"""Writes a written document (the XML upd-convert wrote) with its goods rows repeated in turn to N
rows, numbered from 1: a large note for the printed form's timings without converting one. The
totals stay the sample's; the printed form shows them as the file has them.

Usage: grow_xml.py NOTE.xml OUT.xml N
"""
import re, sys
src, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = open(src, "rb").read().decode("cp1251")
rows = re.findall(r"<СведТов .*?</СведТов>", text, re.S)
first, last = text.index(rows[0]), text.index(rows[-1]) + len(rows[-1])
grown = []
for i in range(n):
    grown.append(re.sub(r'НомСтр="\d+"', f'НомСтр="{i + 1}"', rows[i % len(rows)], count=1))
open(out, "wb").write((text[:first] + "\n".join(grown) + text[last:]).encode("cp1251"))
