#!/usr/bin/env python3
"""Checks the documentation a reader follows from the README:

- every relative link and picture in README.md, docs/*.md and tests/README.md leads to a file or
  folder of the source tree, and a link to a heading (#name) to a heading that exists there;
- README.md starts with its two set-up commands, `scripts/dev.sh run` and `scripts/dev.sh test`,
  and nothing else in its first code block.

Prints each problem and exits 1.

    check_docs.py SOURCE_DIR
"""
import pathlib
import re
import sys

# [text](target) and ![text](target); the target ends at a blank or the closing parenthesis.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^(```|~~~)")
SETUP_COMMANDS = ["scripts/dev.sh run", "scripts/dev.sh test"]


def anchor(heading: str) -> str:
    """The fragment a heading gets on the usual Markdown hosts: lower case, punctuation dropped,
    blanks as hyphens."""
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(text: str):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line.strip()):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def anchors_of(path: pathlib.Path) -> set:
    return {anchor(m.group(1)) for _, line in prose_lines(path.read_text(encoding="utf-8"))
            if (m := HEADING.match(line))}


def check_links(root: pathlib.Path, page: pathlib.Path) -> list:
    problems = []
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        # Inline code is not a link.
        line = re.sub(r"`[^`]*`", "", line)
        for match in LINK.finditer(line):
            target = match.group(1)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # an address (https:, mailto:), not a file of the tree
            where = f"{page.relative_to(root)}:{number}: {target}"
            path_part, _, fragment = target.partition("#")
            linked = (page.parent / path_part).resolve() if path_part else page
            if not linked.exists():
                problems.append(f"{where}: no such file")
                continue
            try:
                linked.relative_to(root)
            except ValueError:
                problems.append(f"{where}: leads out of the source tree")
                continue
            if fragment and linked.suffix == ".md" and fragment not in anchors_of(linked):
                problems.append(f"{where}: no heading #{fragment} in {linked.relative_to(root)}")
    return problems


def check_setup_commands(readme: pathlib.Path) -> list:
    lines = readme.read_text(encoding="utf-8").splitlines()
    # The title, then the first code block.
    body = [line for line in lines[1:] if line.strip()]
    if not body or not FENCE.match(body[0]):
        return ["README.md: the first thing after the title is not the block of set-up commands"]
    commands = []
    for line in body[1:]:
        if FENCE.match(line):
            break
        commands.append(line.split("#", 1)[0].strip())
    if commands != SETUP_COMMANDS:
        return [f"README.md: the set-up commands are {commands}, not {SETUP_COMMANDS}"]
    return []


def main(root: pathlib.Path) -> int:
    root = root.resolve()
    pages = [root / "README.md", root / "tests" / "README.md", *sorted((root / "docs").glob("*.md"))]
    problems = []
    for page in pages:
        if not page.is_file():
            problems.append(f"{page.relative_to(root)}: missing")
            continue
        problems += check_links(root, page)
    problems += check_setup_commands(root / "README.md")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(pathlib.Path(sys.argv[1])))
