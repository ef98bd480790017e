"""The generators of the game's content: each module writes one part of content/ (or content-dlc/,
content-server/) from the tables in its own code, the same bytes on every run. scripts/make-content.py
runs them all, or the ones named.

Order matters where one part reads another's files (the house gives the truck's table a place for
each tool template that tools writes); PIECES lists them so."""
from . import common  # noqa: F401  (the entry point reaches the repository's root through it)

PIECES = ["sounds", "icons", "pictures", "fonts", "ads", "loot", "tools", "windows", "house", "player", "skins", "lobby",
          "tutorial", "dlc"]
