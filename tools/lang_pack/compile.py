#!/usr/bin/env python3
"""Compiles a language pack source into a ".zvkLang" language resource file.

The source is UTF-8 text. Lines starting with "@" set the file's description:
  @lang <tag>                  language tag, as "en-US"
  @native-language <text>      the language's own name
  @native-country <text>       the country's own name
  @apid <module>               the pack (module) the file belongs to
  @apid-text <text>            kept beside the module name
  @author <text>
  @comment <text>
Every other non-empty line not starting with "#" is a key, a tab and its text; "\\n" and "\\t" in
the text stand for a line break and a tab.

Usage: compile.py <source> <output.zvkLang>
"""
import struct
import sys


def text(value):
    units = value.encode("utf-16-le")
    return struct.pack("<i", len(units) // 2 + 1) + units + b"\0\0"


def chunk(name, payload):
    return name.encode("ascii") + struct.pack("<q", len(payload)) + payload


def unescape(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"n": "\n", "t": "\t", "\\": "\\"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def compile_pack(source):
    fields = {}
    entries = []
    for number, line in enumerate(source.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("@"):
            name, _, value = line[1:].partition(" ")
            fields[name] = value.strip()
            continue
        key, tab, value = line.partition("\t")
        if not tab or not key:
            raise SystemExit(f"line {number}: expected a key, a tab and a text")
        entries.append((key, unescape(value)))
    if "lang" not in fields or "apid" not in fields:
        raise SystemExit("the source needs @lang and @apid")

    table = struct.pack("<i", len(entries))
    for index, (key, value) in enumerate(entries, 1):
        table += struct.pack("<i", index) + text(key) + text(value) + struct.pack("<i", 0) + text("")
    chunks = chunk("lang", text(fields["lang"]) + text(fields.get("native-language", "")) +
                   text(fields.get("native-country", "")))
    chunks += chunk("apid", text(fields["apid"]) + text(fields.get("apid-text", "")))
    if "comment" in fields:
        chunks += chunk("cmnt", text(fields["comment"]))
    if "author" in fields:
        chunks += chunk("xdid", struct.pack("<i", 1) + text("ZVK_LANG_AUTHOR") + text(fields["author"]))
    chunks += chunk("STMP", chunk("data", table))
    return b"URESFILE" + struct.pack("<q", len(chunks)) + chunks


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        data = compile_pack(source.read())
    with open(sys.argv[2], "wb") as output:
        output.write(data)


main()
