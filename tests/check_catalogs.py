#!/usr/bin/env python3
"""The window's catalogs are current and complete.

    check_catalogs.py <source tree> <cmake> <xgettext> <msgfmt>

- po/orven-dmx-config.pot is what the sources give now (cmake/MakePot.cmake run again);
- every po/<lang>.po passes msgfmt --check;
- no shipped language has an untranslated or fuzzy entry, or one that lost a placeholder
  ("{}", "{1}", "%d"), a line break or its mnemonic ("&").
"""
import os
import re
import subprocess
import sys
import tempfile


def entries(path):
    """(context, msgid, plural, [msgstr...], flags) of a .po file, the header left out."""
    text = open(path, encoding="utf-8").read()
    found = []
    for block in text.split("\n\n"):
        fields, current, flags = {}, None, ""
        for line in block.split("\n"):
            if line.startswith("#,"):
                flags += line
            m = re.match(r"^(msgctxt|msgid|msgid_plural|msgstr(?:\[\d\])?) \"(.*)\"$", line)
            if m:
                current = m.group(1)
                fields[current] = m.group(2)
            elif line.startswith('"') and current:
                fields[current] += line[1:-1]
        if "msgid" not in fields or fields["msgid"] == "":
            continue
        strs = [v for k, v in sorted(fields.items()) if k.startswith("msgstr")]
        found.append((fields.get("msgctxt"), fields["msgid"], fields.get("msgid_plural"), strs, flags))
    return found


def marks(text):
    return (
        len(re.findall(r"\{\d*\}", text)),
        len(re.findall(r"%[a-z]", text)),
        text.count("\\n"),
        text.replace("&&", "").count("&"),
    )


def main(tree, cmake, xgettext, msgfmt):
    problems = []
    pot = os.path.join(tree, "po", "orven-dmx-config.pot")
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "fresh.pot")
        subprocess.run([cmake, "-DSOURCE_DIR=" + tree, "-DOUTPUT=" + fresh, "-DXGETTEXT=" + xgettext, "-P",
                        os.path.join(tree, "cmake", "MakePot.cmake")], check=True)
        if open(fresh, encoding="utf-8").read() != open(pot, encoding="utf-8").read():
            problems.append("po/orven-dmx-config.pot is not what the sources give: run the build's orven_pot "
                            "target, then orven_po, and translate what changed")
    template = {(c, i) for c, i, _, _, _ in entries(pot)}
    languages = sorted(f for f in os.listdir(os.path.join(tree, "po")) if f.endswith(".po"))
    if not languages:
        problems.append("no po/<lang>.po at all")
    for name in languages:
        po = os.path.join(tree, "po", name)
        checked = subprocess.run([msgfmt, "--check", "-o", os.devnull, po], capture_output=True, text=True)
        if checked.returncode != 0:
            problems.append(name + ": msgfmt --check: " + checked.stderr.strip())
        have = set()
        for context, msgid, plural, strs, flags in entries(po):
            have.add((context, msgid))
            label = name + ": " + repr(msgid[:60])
            if "fuzzy" in flags:
                problems.append(label + " is fuzzy")
            if not strs or any(s == "" for s in strs):
                problems.append(label + " is not translated")
                continue
            for s in strs:
                # A placeholder may be numbered in the translation; their count stays.
                if marks(s) != marks(msgid):
                    problems.append(label + ": placeholders, line breaks or mnemonic differ in " + repr(s[:60]))
        for missing in sorted(template - have, key=str):
            problems.append(name + ": " + repr(missing[1][:60]) + " from the template is missing")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
