#!/usr/bin/env python3
"""Copies the usage examples out of a header's comment into files the build compiles.

An example is a run of comment lines indented as code ("//   ...") between "// clang-format off" and
"// clang-format on" (which also keeps clang-format from reflowing it into broken code). The Nth example
of src/<dir>/<Name>.h is written to OUT/<dir>/<Name>.N.inc, headed by a #line naming the header's line,
so that a compile error points at the comment. The context file, which includes each example where it
belongs, must include every one: an example it leaves out would go unchecked and rot.

usage: header_examples.py REPO HEADER CONTEXT OUT STAMP   (HEADER relative to REPO, under src/)
"""
import pathlib
import re
import sys


def examples(lines):
    """(first line number, code lines) of each example, in order; a line of prose ends one."""
    found, current, start, guarded = [], [], 0, False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped == "// clang-format off":
            guarded = True
        elif stripped == "// clang-format on":
            guarded = False
        if guarded and line.startswith("//   "):
            if not current:
                start = number
            current.append(line[5:].rstrip())
        elif current:
            found.append((start, current))
            current = []
    if current:
        found.append((start, current))
    return found


def main():
    repo, header, context, out, stamp = map(pathlib.Path, sys.argv[1:6])
    relative = header.relative_to("src")
    found = examples((repo / header).read_text().splitlines())
    if not found:
        sys.exit(f"{header}: no usage example between // clang-format off and // clang-format on")
    included = set(re.findall(r'#include "([^"]+\.inc)"', context.read_text()))
    names = []
    for n, (start, code) in enumerate(found, 1):
        name = f"{relative.with_suffix('')}.{n}.inc"
        names.append(name)
        if name not in included:
            sys.exit(f'{context}: does not #include "{name}", the example at {header}:{start}')
        target = out / name
        text = f'#line {start} "{header}"\n' + "\n".join(code) + "\n"
        target.parent.mkdir(parents=True, exist_ok=True)
        if not target.exists() or target.read_text() != text:
            target.write_text(text)
    stale = sorted(i for i in included if i.startswith(f"{relative.with_suffix('')}.") and i not in names)
    if stale:
        sys.exit(f"{context}: includes {', '.join(stale)}, which {header} no longer has")
    stamp.parent.mkdir(parents=True, exist_ok=True)
    stamp.write_text("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
