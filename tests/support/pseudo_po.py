#!/usr/bin/env python3
"""A pseudo-language from the window's template: every message wrapped in brackets and made
40 % longer, its placeholders ("{}", "{1}", "%d"), line breaks and mnemonic kept.

    pseudo_po.py <template.pot> <out.po>

A text of the window that shows without brackets under this language did not come from the
catalog; one cut off or pushed out of the window shows where a longer language would not fit.
"""
import math
import re
import sys

FILLER = "\u00b7"  # a middle dot: visible, and never in the English


def unquote(lines):
    raw = "".join(lines)
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    while i < len(raw):
        c = raw[i]
        if c == "\\" and i + 1 < len(raw):
            out.append(escapes.get(raw[i + 1], raw[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t") + '"'


def pseudo(text):
    if not text.strip():
        return text
    longer = FILLER * math.ceil(len(text) * 0.4)
    # The brackets go around the whole text, inside a line break that ends it.
    end = "\n" if text.endswith("\n") else ""
    body = text[: len(text) - len(end)]
    return "[" + body + longer + "]" + end


def main(pot_path, out_path):
    text = open(pot_path, encoding="utf-8").read()
    entries = text.split("\n\n")
    out = [
        'msgid ""\nmsgstr ""\n"Language: qps\\n"\n"MIME-Version: 1.0\\n"\n'
        '"Content-Type: text/plain; charset=UTF-8\\n"\n"Content-Transfer-Encoding: 8bit\\n"\n'
        '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"\n'
    ]
    for entry in entries[1:]:
        fields = {}
        current = None
        for line in entry.split("\n"):
            m = re.match(r"^(msgctxt|msgid|msgid_plural|msgstr(?:\[\d\])?) (\".*\")$", line)
            if m:
                current = m.group(1)
                fields[current] = [m.group(2)[1:-1]]
            elif line.startswith('"') and current:
                fields[current].append(line[1:-1])
        if "msgid" not in fields:
            continue
        block = []
        if "msgctxt" in fields:
            block.append("msgctxt " + quote(unquote(fields["msgctxt"])))
        msgid = unquote(fields["msgid"])
        block.append("msgid " + quote(msgid))
        if "msgid_plural" in fields:
            plural = unquote(fields["msgid_plural"])
            block.append("msgid_plural " + quote(plural))
            block.append("msgstr[0] " + quote(pseudo(msgid)))
            block.append("msgstr[1] " + quote(pseudo(plural)))
        else:
            block.append("msgstr " + quote(pseudo(msgid)))
        out.append("\n".join(block) + "\n")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
