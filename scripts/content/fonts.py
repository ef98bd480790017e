"""Copies the UI's two faces into content/UI/Fonts, each beside its licence, so that the game carries the
type it is drawn in instead of leaning on what a machine happens to have:

  DejaVuSans.ttf     windows, buttons and the HUD (fonts-dejavu-core; the Bitstream Vera licence)
  CourierPrime.otf   the journal's typewritten pages (fonts-courier-prime; the SIL Open Font Licence 1.1)

Both come from Debian's packages (scripts/install-deps.sh installs them); each licence is the package's
own copyright file, word for word, which is what both licences ask of a copy."""
import pathlib

from . import common

FACES = [
    ("DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"),
    ("CourierPrime.otf", "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf", "fonts-courier-prime"),
]


def main(out=common.CONTENT / "UI" / "Fonts"):
    for name, source, package in FACES:
        font = pathlib.Path(source)
        licence = pathlib.Path("/usr/share/doc", package, "copyright")
        if not font.exists() or not licence.exists():
            raise SystemExit(f"content: {source} is missing; install {package} (scripts/install-deps.sh)")
        common.write(out, name, font.read_bytes())
        common.write(out, pathlib.Path(name).stem + ".LICENSE.txt", licence.read_bytes())
