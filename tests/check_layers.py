#!/usr/bin/env python3
"""Checks that every source under src/<layer>/ includes project headers only from the layers it
may use, so the arrows between the layers only point down, and the headers of the window toolkit,
the command-line parser and the HTTP client only in the layer that owns each. Prints each wrong
include and exits 1.

    check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

# The layers each layer may include (itself included).
ALLOWED = {
    "base": {"base"},
    "protocol": {"protocol", "base"},
    "line": {"line", "protocol", "base"},
    "app": {"app", "line", "protocol", "base"},
    "services": {"services", "base"},
    "gui": {"gui", "app", "line", "protocol", "services", "base"},
    "cli": {"cli", "app", "line", "protocol", "base"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Libraries by their header folder, and the one layer that may include them.
LIBRARIES = {"wx": "gui", "CLI": "cli", "curl": "services"}
LIBRARY_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^/>]+)/')


def main(src: pathlib.Path) -> int:
    problems = []
    layers = sorted(p.name for p in src.iterdir() if p.is_dir())
    unknown = [layer for layer in layers if layer not in ALLOWED]
    problems += [f"{src / layer}: a folder that is no known layer" for layer in unknown]
    for layer in layers:
        if layer in unknown:
            continue
        for path in sorted((src / layer).rglob("*")):
            if path.suffix not in {".h", ".cpp", ".in"}:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                library = LIBRARY_INCLUDE.match(line)
                if library and LIBRARIES.get(library.group(1), layer) != layer:
                    problems.append(f"{path}:{number}: the {layer} layer includes <{library.group(1)}/...>")
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                first = header.split("/", 1)[0] if "/" in header else None
                if first is None or ".." in header.split("/"):
                    problems.append(f"{path}:{number}: \"{header}\" does not name its layer")
                elif first not in ALLOWED[layer]:
                    problems.append(f"{path}:{number}: the {layer} layer includes \"{header}\"")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
