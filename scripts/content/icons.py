"""Draws the settings window's sound icons and the tutorial's pointer (content/UI/Icons) with nothing but
the standard library.

Each icon is 64 x 64 RGBA: a note for music, a speaker for effects, and the "off" form crossed out; the
pointer is a ring with four ticks around its middle, the spot it marks, light with a dark rim so that it
shows on white walls and on black ones.
The output is the same byte for byte on every run (zlib at a fixed level, no timestamps)."""
import math
import os

from . import common

SIZE = 64
WHITE = (235, 235, 240, 255)
RED = (220, 60, 60, 255)


def canvas():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def disc(img, cx, cy, r, color):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = color


def rect(img, x0, y0, x1, y1, color):
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            img[y][x] = color


def line(img, x0, y0, x1, y1, width, color):
    steps = int(math.hypot(x1 - x0, y1 - y0)) * 2
    for i in range(steps + 1):
        t = i / steps
        disc(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, color)


def note(img):
    disc(img, 22, 46, 8, WHITE)
    rect(img, 27, 12, 31, 46, WHITE)
    line(img, 29, 13, 46, 20, 4, WHITE)


def speaker(img):
    rect(img, 12, 24, 22, 40, WHITE)
    for y in range(14, 50):
        half = (y - 14) if y < 32 else (49 - y)
        rect(img, 22, y, 22 + min(14, 4 + half), y + 1, WHITE)
    for r in (8, 14):
        for a in range(-40, 41, 2):
            x = 40 + r * math.cos(math.radians(a))
            y = 32 + r * math.sin(math.radians(a))
            disc(img, x, y, 1.5, WHITE)


def crossed(img):
    line(img, 10, 10, 54, 54, 6, RED)


def ring(img, cx, cy, r0, r1, color):
    for y in range(SIZE):
        for x in range(SIZE):
            if r0 * r0 <= (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r1 * r1:
                img[y][x] = color


def pointer(img):
    dark, light = (20, 20, 25, 255), (255, 215, 60, 255)
    c = SIZE / 2
    ring(img, c, c, 13, 23, dark)
    for x0, y0, x1, y1 in [(c - 3, 0, c + 3, 12), (c - 3, SIZE - 12, c + 3, SIZE), (0, c - 3, 12, c + 3),
                           (SIZE - 12, c - 3, SIZE, c + 3)]:
        rect(img, int(x0), int(y0), int(x1), int(y1), dark)
    ring(img, c, c, 15, 21, light)
    for x0, y0, x1, y1 in [(c - 1, 1, c + 1, 11), (c - 1, SIZE - 11, c + 1, SIZE - 1), (1, c - 1, 11, c + 1),
                           (SIZE - 11, c - 1, SIZE - 1, c + 1)]:
        rect(img, int(x0), int(y0), int(x1), int(y1), light)


def main(out=common.CONTENT / "UI" / "Icons"):
    os.makedirs(out, exist_ok=True)
    for name, draw, off in [("MusicOn", note, False), ("MusicOff", note, True), ("SoundOn", speaker, False),
                            ("SoundOff", speaker, True)]:
        img = canvas()
        draw(img)
        if off:
            crossed(img)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(common.png_rows(img))
    img = canvas()
    pointer(img)
    with open(os.path.join(out, "Pointer.png"), "wb") as f:
        f.write(common.png_rows(img))

