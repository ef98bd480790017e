#!/usr/bin/env python3
"""Reads a stored "PlayerData" text with Python's own JSON parser and checks its exact form: one compact
object whose members are nickName, skinID, difficulty, sex and isInGame, in that order and of those types.
Exit status 0 when it holds; otherwise the first broken rule is printed."""
import json
import sys

EXPECTED = [("nickName", str), ("skinID", int), ("difficulty", int), ("sex", str), ("isInGame", bool)]


def main(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pairs = json.loads(text, object_pairs_hook=lambda p: p)
    names = [k for k, _ in pairs]
    if names != [k for k, _ in EXPECTED]:
        return f"members are {names}, expected {[k for k, _ in EXPECTED]}"
    for (key, value), (_, kind) in zip(pairs, EXPECTED):
        # bool is a subclass of int in Python: compare the exact type.
        if type(value) is not kind:
            return f"{key} is {type(value).__name__}, expected {kind.__name__}"
    if not 0 <= dict(pairs)["difficulty"] <= 3:
        return "difficulty is outside 0..3"
    compact = json.dumps(dict(pairs), separators=(",", ":"), ensure_ascii=False)
    if text != compact:
        return f"not compact: {text!r} != {compact!r}"
    return None


if __name__ == "__main__":
    problem = main(sys.argv[1])
    if problem:
        print(problem)
        sys.exit(1)
