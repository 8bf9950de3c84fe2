#!/usr/bin/env python3
"""Generates src/text/codepage_tables.cpp: the code-page tables of the text services.

For each supported ANSI code page it writes the byte -> Unicode table, the classification
flags and case maps of single bytes, the lead bytes, the double-byte -> Unicode rows and the
double-byte case pairs. Only the standard library is used (codecs for the code pages,
unicodedata for categories and case), so the output never depends on an installed locale.
Run it from anywhere; it rewrites the committed file:

    python3 platform/win/tools/gen_codepages.py

The lead-byte ranges are the published ranges of each Windows code page. The codecs here
leave the user-defined rows of some code pages unmapped, so the ranges cannot all be read
off the codecs; the script checks that every byte starting a mapped pair lies in them and
that no byte that decodes alone does.
"""

import codecs
import os
import sys
import unicodedata

LEAD_RANGES = {
    932: [(0x81, 0x9F), (0xE0, 0xFC)],
    936: [(0x81, 0xFE)],
    949: [(0x81, 0xFE)],
    950: [(0x81, 0xFE)],
}
SINGLE_BYTE = [1252, 874]
DOUBLE_BYTE = [932, 936, 949, 950]
# Bytes of 1252 the codec leaves undefined; they map to the C1 control of the same value
# so that narrow -> wide -> narrow gives every byte back.
LOSSLESS_1252 = [0x81, 0x8D, 0x8F, 0x90, 0x9D]
# Pairs the codec maps (ETEN kana and Cyrillic) where the Windows code page has
# user-defined characters: left without a mapping, and so without case.
USER_DEFINED = {950: (0xC6A1, 0xC8FE)}
# Single bytes the codecs here lack but the Windows code page defines.
EXTRA_SINGLE = {936: {0x80: "\u20ac"}}

ALPHA, UPPER, LOWER, DIGIT, LEAD = 1, 2, 4, 8, 16


def codec(cp):
    return codecs.lookup("cp%d" % cp).name


def decode_single(cp, b):
    try:
        s = bytes([b]).decode(codec(cp))
    except UnicodeDecodeError:
        if cp == 1252 and b in LOSSLESS_1252:
            return chr(b)
        return EXTRA_SINGLE.get(cp, {}).get(b)
    return s if len(s) == 1 else None


def encode(cp, ch):
    for b, extra in EXTRA_SINGLE.get(cp, {}).items():
        if ch == extra:
            return bytes([b])
    try:
        return ch.encode(codec(cp))
    except UnicodeEncodeError:
        return None


def single_upper(ch):
    u = ch.upper()
    return u if len(u) == 1 else ch


def single_lower(ch):
    u = ch.lower()
    return u if len(u) == 1 else ch


def flags_of(ch):
    cat = unicodedata.category(ch)
    f = 0
    if cat.startswith("L"):
        f |= ALPHA
    if cat == "Lu":
        f |= UPPER
    if cat == "Ll":
        f |= LOWER
    if cat == "Nd":
        f |= DIGIT
    return f


def is_lead(cp, b):
    return any(lo <= b <= hi for lo, hi in LEAD_RANGES.get(cp, []))


def single_tables(cp):
    uni, flags, upper, lower = [], [], [], []
    for b in range(256):
        if is_lead(cp, b):
            uni.append(0)
            flags.append(LEAD)
            upper.append(b)
            lower.append(b)
            continue
        ch = decode_single(cp, b) if b >= 0x80 else chr(b)
        if ch is None:
            uni.append(0xFFFD)
            flags.append(0)
            upper.append(b)
            lower.append(b)
            continue
        uni.append(ord(ch))
        flags.append(flags_of(ch))
        up, lo = b, b
        e = encode(cp, single_upper(ch))
        if e is not None and len(e) == 1 and single_upper(ch) != ch:
            up = e[0]
        e = encode(cp, single_lower(ch))
        if e is not None and len(e) == 1 and single_lower(ch) != ch:
            lo = e[0]
        upper.append(up)
        lower.append(lo)
    return uni, flags, upper, lower


def double_tables(cp):
    rows = {}
    ups, lows = [], []
    for lead in range(256):
        if not is_lead(cp, lead):
            continue
        row = []
        for trail in range(0x40, 0x100):
            try:
                s = bytes([lead, trail]).decode(codec(cp))
            except UnicodeDecodeError:
                s = ""
            code = lead * 256 + trail
            lo_hi = USER_DEFINED.get(cp)
            if len(s) != 1 or (lo_hi and lo_hi[0] <= code <= lo_hi[1]):
                row.append(0)
                continue
            row.append(ord(s))
            for fn, out in ((single_upper, ups), (single_lower, lows)):
                t = fn(s)
                if t == s:
                    continue
                e = encode(cp, t)
                if e is not None and len(e) == 2 and is_lead(cp, e[0]):
                    out.append((code, e[0] * 256 + e[1]))
        if any(row):
            rows[lead] = row
    return rows, sorted(ups), sorted(lows)


def check(cp):
    for b in range(0x80, 0x100):
        single = decode_single(cp, b) is not None
        if single and is_lead(cp, b):
            sys.exit("cp%d: byte %02X decodes alone but is listed as a lead byte" % (cp, b))
        if not single and not is_lead(cp, b):
            for t in range(0x40, 0x100):
                try:
                    if len(bytes([b, t]).decode(codec(cp))) == 1:
                        sys.exit("cp%d: byte %02X starts a pair but is no lead byte" % (cp, b))
                except UnicodeDecodeError:
                    pass


def c_array(values, per_line=16, fmt="0x%04X"):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = os.path.join(here, "..", "src", "text", "codepage_tables.cpp")
    out = []
    out.append("// Generated by platform/win/tools/gen_codepages.py from the code-page definitions")
    out.append("// and Unicode categories of Python %d.%d (Unicode %s). Do not edit; run the script."
               % (sys.version_info[0], sys.version_info[1], unicodedata.unidata_version))
    out.append('#include "text/codepage_tables.h"')
    out.append("")
    out.append("namespace win::detail {")
    out.append("namespace {")
    entries = []
    for cp in SINGLE_BYTE + DOUBLE_BYTE:
        check(cp)
        uni, flags, upper, lower = single_tables(cp)
        out.append("")
        out.append("constexpr SingleByteTable kSingle%d = {" % cp)
        out.append("  {\n%s\n  }," % c_array(uni))
        out.append("  {\n%s\n  }," % c_array(flags, 16, "0x%02X"))
        out.append("  {\n%s\n  }," % c_array(upper, 16, "0x%02X"))
        out.append("  {\n%s\n  }," % c_array(lower, 16, "0x%02X"))
        out.append("};")
        rows_name, ups_name, lows_name = "nullptr", "nullptr", "nullptr"
        nups = nlows = 0
        if cp in DOUBLE_BYTE:
            rows, ups, lows = double_tables(cp)
            for lead, row in sorted(rows.items()):
                out.append("constexpr uint16_t kRow%d_%02X[192] = {\n%s\n};" % (cp, lead, c_array(row)))
            out.append("constexpr const uint16_t *kRows%d[256] = {" % cp)
            out.append(c_array(["kRow%d_%02X" % (cp, b) if b in rows else "nullptr" for b in range(256)],
                               4, "%s"))
            out.append("};")
            for name, pairs in (("Upper", ups), ("Lower", lows)):
                out.append("constexpr CasePair k%s%d[] = {" % (name, cp))
                out.append(c_array(["{0x%04X, 0x%04X}" % p for p in pairs], 6, "%s"))
                out.append("};")
            rows_name, ups_name, lows_name = "kRows%d" % cp, "kUpper%d" % cp, "kLower%d" % cp
            nups, nlows = len(ups), len(lows)
        entries.append("  {%d, &kSingle%d, %s, %s, %d, %s, %d}," %
                       (cp, cp, rows_name, ups_name, nups, lows_name, nlows))
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const CodePageTables kCodePageTables[] = {")
    out.extend(entries)
    out.append("};")
    out.append("const size_t kCodePageTableCount = sizeof kCodePageTables / sizeof kCodePageTables[0];")
    out.append("")
    out.append("}  // namespace win::detail")
    with open(out_path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
