#!/usr/bin/env python3
"""Writes framework/core/text/unicode_case_tables.inc: the Unicode 4.0 simple case mappings and
general categories as run-length coded constant streams.

Debian ships only current Unicode data, so the 4.0 repertoire is rebuilt from it: a code point
counts only when DerivedAge.txt dates it 4.0 or earlier, and a mapping is kept only when both of
its code points do. A "First"/"Last" range ends at its last code point assigned by 4.0 (U+9FA5 for
the CJK block). Categories that changed after 4.0 keep their current value.

Run (needs the Debian package unicode-data), from the repository root:
    python3 tools/unicode/make_case_tables.py > framework/core/text/unicode_case_tables.inc
Optional arguments: the paths of UnicodeData.txt and DerivedAge.txt.

Stream format (read by decodeRunLength in unicode_case.cpp): a sequence of runs. A header byte
below 0x80 is not a header: the run has length 1 and the value starts at that byte. 11xxxxxx is a
run of (x + 1) entries; 10xxxxxx followed by a byte y is a run of (x * 256 + y + 65) entries. The
value follows the header, 1 byte or 2 bytes big-endian; delta values are 15-bit two's complement,
so a literal value never looks like a header.
"""
import sys

UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt"
DERIVED_AGE = "/usr/share/unicode/DerivedAge.txt"
LIMIT = 0x2FA1E
CATEGORY_BLOCK = 128
DELTA_BLOCK = 512

CATEGORY_CODES = {
    "Lo": 0x10, "Lu": 0x11, "Ll": 0x12, "Lt": 0x13, "Lm": 0x14,
    "Mn": 0x21, "Mc": 0x22, "Me": 0x23,
    "Nl": 0x30, "No": 0x30, "Nd": 0x31,
    "Po": 0x40, "Pc": 0x41, "Pd": 0x42, "Ps": 0x43, "Pe": 0x44, "Pi": 0x45, "Pf": 0x46,
    "So": 0x50, "Sm": 0x51, "Sc": 0x52, "Sk": 0x53,
    "Zs": 0x61, "Zl": 0x62, "Zp": 0x63,
    "Cc": 0x71, "Cf": 0x72, "Cs": 0x73, "Co": 0x74,
}


def read_ages(path):
    """Code points assigned in Unicode 4.0 or earlier."""
    assigned = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, age = (part.strip() for part in line.split(";"))
            major, minor = (int(x) for x in age.split("."))
            if (major, minor) > (4, 0):
                continue
            first, _, last = cps.partition("..")
            for cp in range(int(first, 16), int(last or first, 16) + 1):
                assigned.add(cp)
    return assigned


def read_data(path, assigned):
    category = [0] * LIMIT
    lower = [0] * LIMIT
    upper = [0] * LIMIT
    title = [0] * LIMIT
    range_first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            name, gc = fields[1], fields[2]
            if name.endswith(", First>"):
                range_first = cp
                continue
            if name.endswith(", Last>"):
                first = range_first
                range_first = None
                if first not in assigned:
                    continue
                last = max(c for c in range(first, cp + 1) if c in assigned)
                for c in (first, last):
                    if c < LIMIT:
                        category[c] = CATEGORY_CODES[gc]
                continue
            if cp >= LIMIT or cp not in assigned:
                continue
            category[cp] = CATEGORY_CODES[gc]

            def delta(field):
                if not field:
                    return 0
                target = int(field, 16)
                return target - cp if target in assigned else 0

            upper[cp] = delta(fields[12])
            lower[cp] = delta(fields[13])
            title[cp] = delta(fields[14]) if fields[14] else upper[cp]
    return category, lower, upper, title


def blocks_of(tables, size, store, numbers):
    """Splits each table into blocks, shares equal blocks in store, returns the block numbers."""
    indexes = []
    for table in tables:
        index = []
        for start in range(0, len(table), size):
            block = tuple(table[start:start + size])
            block += (0,) * (size - len(block))
            if block not in numbers:
                numbers[block] = len(store)
                store.append(block)
            index.append(numbers[block])
        indexes.append(index)
    return indexes


def run_length(values, width):
    out = bytearray()
    i = 0
    while i < len(values):
        value = values[i]
        n = 1
        while i + n < len(values) and values[i + n] == value and n < 16448:
            n += 1
        raw = value.to_bytes(width, "big")
        if n == 1 and raw[0] < 0x80:
            pass
        elif n <= 64:
            out.append(0xC0 | (n - 1))
        else:
            out += bytes((0x80 | ((n - 65) >> 8), (n - 65) & 0xFF))
        out += raw
        i += n
    return bytes(out)


def emit(name, data):
    lines = ["constexpr std::uint8_t %s[] = {" % name]
    for start in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[start:start + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    data_path = sys.argv[1] if len(sys.argv) > 1 else UNICODE_DATA
    age_path = sys.argv[2] if len(sys.argv) > 2 else DERIVED_AGE
    assigned = read_ages(age_path)
    # Noncharacters carry an age too, but no data.
    top = max(c for c in assigned if c < 0xE0000 and (c & 0xFFFE) != 0xFFFE)
    if top + 1 != LIMIT:
        sys.exit("unexpected repertoire end U+%04X" % top)
    category, lower, upper, title = read_data(data_path, assigned)

    for table in (lower, upper, title):
        if any(not -0x4000 <= d < 0x4000 for d in table):
            sys.exit("case delta does not fit in 15 bits")

    category_store = []
    (category_index,) = blocks_of([category], CATEGORY_BLOCK, category_store, {})
    delta_store = []
    lower_index, upper_index, title_index = blocks_of([lower, upper, title], DELTA_BLOCK, delta_store, {})
    if len(category_store) > 0x80 or len(delta_store) > 0x80:
        sys.exit("too many blocks for one-byte block numbers")

    streams = [
        ("kCategoryBlocksStream", run_length([v for b in category_store for v in b], 1)),
        ("kDeltaBlocksStream", run_length([v & 0x7FFF for b in delta_store for v in b], 2)),
        ("kCategoryIndexStream", run_length(category_index, 1)),
        ("kLowerIndexStream", run_length(lower_index, 1)),
        ("kUpperIndexStream", run_length(upper_index, 1)),
        ("kTitleIndexStream", run_length(title_index, 1)),
    ]
    total = sum(len(s) for _, s in streams)
    out = [
        "// Generated by tools/unicode/make_case_tables.py from UnicodeData.txt and DerivedAge.txt",
        "// (Unicode 4.0 repertoire). Do not edit; run the tool again.",
        "// %d bytes of run-length streams." % total,
        "",
        "constexpr std::uint32_t kUnicodeLimit = 0x%X;" % LIMIT,
        "constexpr std::size_t kCategoryBlockSize = %d;" % CATEGORY_BLOCK,
        "constexpr std::size_t kDeltaBlockSize = %d;" % DELTA_BLOCK,
        "constexpr std::size_t kCategoryBlockCount = %d;" % len(category_store),
        "constexpr std::size_t kDeltaBlockCount = %d;" % len(delta_store),
        "constexpr std::size_t kCategoryIndexCount = %d;" % len(category_index),
        "constexpr std::size_t kDeltaIndexCount = %d;" % len(lower_index),
        "",
    ]
    for name, data in streams:
        out.append(emit(name, data))
        out.append("")
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
