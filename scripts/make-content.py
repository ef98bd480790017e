#!/usr/bin/python3
"""Regenerates the game's content from the generators in scripts/content/.

  scripts/make-content.py               every piece, in order
  scripts/make-content.py house loot    the pieces named
  scripts/make-content.py --list        the pieces and what each writes
  scripts/make-content.py --check       every piece, then fails if the committed content differs

Debian's python3 (not another one first on PATH): python3-pil, which draws the pictures, installs there.
Run it after changing a generator and commit what it writes; CI regenerates everything and fails when
the committed content differs."""
import importlib
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import content  # noqa: E402


# The folders the generators write into; git tells what a run changed there.
WRITTEN = ["content", "content-dlc", "content-server/ads"]


def changed_files():
    out = subprocess.run(["git", "status", "--porcelain", "--untracked-files=all", "--", *WRITTEN],
                         cwd=content.common.REPO, check=True, capture_output=True, text=True).stdout
    return {line[3:] for line in out.splitlines()}


def check():
    """Runs every piece over the tree, noting which files each one changed, and fails on any."""
    before = changed_files()
    if before:
        print("make-content: the content has uncommitted changes; commit or stash them first:\n  " +
              "\n  ".join(sorted(before)), file=sys.stderr)
        return 2
    differs = {}
    for name in content.PIECES:
        importlib.import_module(f"content.{name}").main()
        now = changed_files()
        for f in sorted(now - before):
            differs[f] = name
        before = now
    if not differs:
        print("make-content: the committed content is what the generators write", file=sys.stderr)
        return 0
    print("make-content: the committed content differs from what its generators write; run the generator "
          "named, check its output and commit it:", file=sys.stderr)
    for f, name in differs.items():
        print(f"  {f}: scripts/make-content.py {name}  (scripts/content/{name}.py)", file=sys.stderr)
    return 1


def main(argv):
    if argv[:1] == ["--check"]:
        return check()
    if argv[:1] == ["--list"]:
        for name in content.PIECES:
            doc = (importlib.import_module(f"content.{name}").__doc__ or "").strip().splitlines()
            print(f"{name:10} {doc[0] if doc else ''}")
        return 0
    unknown = [a for a in argv if a not in content.PIECES]
    if unknown:
        print(f"make-content: no piece {', '.join(unknown)}; the pieces are {' '.join(content.PIECES)}",
              file=sys.stderr)
        return 2
    for name in [p for p in content.PIECES if not argv or p in argv]:
        importlib.import_module(f"content.{name}").main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
