#!/usr/bin/python3
"""Writes src/common/PyInitialsTable.inc: the pinyin initial of every GBK
double-byte code.

    /usr/bin/python3 tools/gen_pyinitials.py [--unihan Unihan_Readings.txt.bz2] OUTPUT

The table has one row per lead byte 0x81..0xFE and one character per trail byte
0x40..0xFE: the upper-case initial of the character's reading, or '0' when the
code has none (symbol rows A1 to A9, user-defined areas, unused codes).

A character's letter comes from the first of these that has one:
  1. FIXED_READINGS, the readings our codes have always used;
  2. for the first level of GB2312 (B0A1..D7F9, trail bytes A1..FE), the
     character's place in that level, which is ordered by the common reading
     (LEVEL1_LETTERS);
  3. Unihan: the first kMandarin reading, that of the ideograph a compatibility
     ideograph duplicates, or OWN_READINGS.
Unihan's first reading is sometimes the rarer one (茄 jiā, 咳 hāi, 脯 pú), which
is why the first level, where shop goods' names live, goes by place.

The generator fails when a GBK ideograph is left without a letter, and when a
first-level character's place letter is none of its Unihan readings or is not
the letter the table gives it.
"""

import argparse
import bz2
import re
import sys
import unicodedata

DEFAULT_UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
DEFAULT_VARIANTS = "/usr/share/unicode/Unihan_IRGSources.txt.bz2"

LEAD_FIRST, LEAD_LAST = 0x81, 0xFE
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFE
SYMBOL_ROWS = range(0xA1, 0xAA)  # A1..A9 never carry a reading

# Characters with several readings: the one our codes have always used. These
# come before the first level's order, which files 行 under xing and 长 under chang.
FIXED_READINGS = {
    "行": "H",  # hang
    "长": "Z",  # zhang
    "重": "Z",  # zhong
    "乐": "L",  # le
    "率": "L",  # lv
}

# The first level of GB2312 is sorted by the common reading, so a character's
# place gives its initial: each entry is the first code of a letter (no word
# starts with I, U or V). Every one of the 3,755 characters has its place letter
# among its Unihan readings (all fields, see readings_of), and moving any entry
# by one code breaks that for the character it passes over, so the readings pin
# every boundary; check() repeats the first test on each run. Only about
# twenty characters (泊 辟 匙 蛤 咳 茄 椎 ...) have a first kMandarin reading of
# another letter.
LEVEL1_FIRST, LEVEL1_LAST = 0xB0A1, 0xD7F9
LEVEL1_LETTERS = [
    (0xB0A1, "A"), (0xB0C5, "B"), (0xB2C1, "C"), (0xB4EE, "D"), (0xB6EA, "E"),
    (0xB7A2, "F"), (0xB8C1, "G"), (0xB9FE, "H"), (0xBBF7, "J"), (0xBFA6, "K"),
    (0xC0AC, "L"), (0xC2E8, "M"), (0xC4C3, "N"), (0xC5B6, "O"), (0xC5BE, "P"),
    (0xC6DA, "Q"), (0xC8BB, "R"), (0xC8F6, "S"), (0xCBFA, "T"), (0xCDDA, "W"),
    (0xCEF4, "X"), (0xD1B9, "Y"), (0xD4D1, "Z"),
]

# GBK's last ideographs, which Windows' code page 936 maps to private-use
# characters (U+E815..U+E864). GB18030 maps most of them to the ideographs they
# are (FE55 to U+3473 㑳). Python's gb18030 codec holds the mapping of the 2005
# edition, the same as ICU's converter that the tests use; the codes it maps to
# radicals or leaves private get no letter.
GB18030_AREA = range(0xFE50, 0xFEA1)

# Unihan fields that hold pinyin readings.
READING_FIELDS = ("kMandarin", "kTGHZ2013", "kXHC1983", "kHanyuPinyin", "kHanyuPinlu")

# GBK ideographs Unihan gives no Mandarin reading. The unit characters are read
# as the words they stand for (兙 shike, 瓩 qianwa); the Japanese-only ones take
# the initial of their phonetic part.
OWN_READINGS = {
    "\u5159": "S",  # 兙 shike
    "\u5161": "B",  # 兡 baike
    "\u55E7": "J",  # 嗧 jialun
    "\u685B": "K",  # 桛
    "\u70EA": "G",  # 烪 guan
    "\u74E7": "S",  # 瓧 shike
    "\u74F0": "F",  # 瓰 fenke
    "\u74F1": "H",  # 瓱 haoke
    "\u74FC": "L",  # 瓼 li
    "\u7505": "L",  # 甅 like
    "\uFA0E": "K",  # 﨎
    "\uFA0F": "G",  # 﨏 gu
    "\uFA11": "Q",  # 﨑 qi, as 崎
    "\uFA13": "S",  # 﨓
    "\uFA14": "S",  # 﨔
    "\uFA1F": "L",  # 﨟 la
    "\uFA21": "X",  # 﨡
    "\uFA23": "Z",  # 﨣
    "\uFA24": "J",  # 﨤 ji
    "\uFA27": "X",  # 﨧
    "\uFA28": "X",  # 﨨
    "\uFA29": "D",  # 﨩
}


def read_unihan(path, fields):
    """Maps field -> code point -> value for the given Unihan fields."""
    out = {field: {} for field in fields}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[1] in out:
                out[parts[1]][int(parts[0][2:], 16)] = parts[2]
    return out


def initial(reading):
    """Upper-case first letter of a toned pinyin reading ("xíng" -> "X")."""
    letter = unicodedata.normalize("NFD", reading)[0].upper()
    if not ("A" <= letter <= "Z"):
        raise ValueError("reading without a Latin initial: %r" % reading)
    return letter


def readings_of(cp, unihan):
    """Initials of every reading Unihan gives the code point, in any field.
    Values look like "zhǎng", "038.110:cháng 466.110:zhǎng", "diào(390) tiáo(213)"."""
    letters = set()
    for field in READING_FIELDS:
        for entry in unihan[field].get(cp, "").split():
            for reading in entry.rpartition(":")[2].split(","):
                reading = re.sub(r"\(\d+\)$", "", reading)
                if reading:
                    letters.add(initial(reading))
    return letters


def is_ideograph(ch):
    return unicodedata.name(ch, "").startswith(("CJK UNIFIED IDEOGRAPH", "CJK COMPATIBILITY IDEOGRAPH"))


def character(code):
    """The character a GBK code stands for, or None."""
    lead, trail = code >> 8, code & 0xFF
    if lead in SYMBOL_ROWS or trail == 0x7F:
        return None
    raw = bytes([lead, trail])
    try:
        return raw.decode("gbk")
    except UnicodeDecodeError:
        pass  # user-defined area or unused code
    if code in GB18030_AREA:
        ch = raw.decode("gb18030")
        if is_ideograph(ch):
            return ch
    return None


def level1_letter(code):
    """The letter of a first-level code's place, or None outside the level."""
    # Trail bytes below A1 in these rows are GBK's own additions.
    if not (LEVEL1_FIRST <= code <= LEVEL1_LAST) or (code & 0xFF) < 0xA1:
        return None
    letter = None
    for first, boundary_letter in LEVEL1_LETTERS:
        if code >= first:
            letter = boundary_letter
    return letter


def unihan_letter(ch, unihan, compat):
    cp = ord(ch)
    mandarin = unihan["kMandarin"]
    if cp in mandarin:
        return initial(mandarin[cp].split()[0])
    # A compatibility ideograph reads as the ideograph it duplicates.
    if cp in compat:
        target = int(compat[cp].split()[0][2:], 16)
        if target in mandarin:
            return initial(mandarin[target].split()[0])
    return OWN_READINGS.get(ch)


def letter_of(code, unihan, compat):
    ch = character(code)
    if ch is None:
        return None
    if ch in FIXED_READINGS:
        return FIXED_READINGS[ch]
    return level1_letter(code) or unihan_letter(ch, unihan, compat)


def all_codes():
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            yield lead << 8 | trail


def check(letters, unihan):
    """Messages for every ideograph without a letter and every first-level
    character whose letter is not its place's or whose place the readings deny."""
    problems = []
    for code in all_codes():
        ch = character(code)
        if ch is None or not is_ideograph(ch):
            continue
        if letters[code] is None:
            problems.append("%04X %s has no reading" % (code, ch))
        place = level1_letter(code)
        if place is None or ch in FIXED_READINGS:
            continue
        if letters[code] != place:
            problems.append("%04X %s gets %s, its place says %s" % (code, ch, letters[code], place))
        if place not in readings_of(ord(ch), unihan):
            problems.append("%04X %s has no reading with %s, the letter of its place"
                            % (code, ch, place))
    return problems


def write_table(letters, out):
    out.write("// Generated by tools/gen_pyinitials.py from the order of GB2312's first level\n")
    out.write("// and the Unihan readings; do not edit. One row per GBK lead byte 0x81..0xFE,\n")
    out.write("// one character per trail byte 0x40..0xFE: the pinyin initial, '0' for none.\n")
    out.write("static const char kPyInitialRows[%d][%d] = {\n"
              % (LEAD_LAST - LEAD_FIRST + 1, TRAIL_LAST - TRAIL_FIRST + 2))
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        row = "".join(letters[lead << 8 | trail] or "0"
                      for trail in range(TRAIL_FIRST, TRAIL_LAST + 1))
        out.write('    "%s",  // %02X\n' % (row, lead))
    out.write("};\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--unihan", default=DEFAULT_UNIHAN)
    ap.add_argument("--variants", default=DEFAULT_VARIANTS)
    ap.add_argument("output")
    args = ap.parse_args()

    unihan = read_unihan(args.unihan, READING_FIELDS)
    compat = read_unihan(args.variants, ["kCompatibilityVariant"])["kCompatibilityVariant"]
    letters = {code: letter_of(code, unihan, compat) for code in all_codes()}
    problems = check(letters, unihan)
    if problems:
        sys.stderr.write("".join(p + "\n" for p in problems))
        return 1
    with open(args.output, "w", encoding="ascii", newline="\n") as out:
        write_table(letters, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
