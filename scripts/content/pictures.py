"""Draws the journal's and the collection's pictures with Pillow: one icon per tool
(content/UI/Icons/Tools), per kind of evidence (content/UI/Icons/Evidence) and per ghost kind
(content/UI/Ghosts/<Kind>.png, the collection's card and the journal's ghost page), the shrouded
figure of a card nobody knows yet (UI/Ghosts/Unknown), the house at night behind the start screen
(UI/StartScreen/House) and the journal's notebook paper (UI/Journal/Paper).

Every icon is drawn at four times its size and scaled down once, so that its edges are smooth at the
size the journal shows it (about 90 pixels high at 1280 x 720); each keeps to a few flat colours with a
light rim, so it reads on the dark panels and on the notebook's paper alike.
The output is the same byte for byte on every run (Pillow's drawing has no randomness; the PNG writer
adds no timestamps)."""
import math

from PIL import Image, ImageDraw

from . import common

SIZE = 128
SCALE = 4
S = SIZE * SCALE

INK = (18, 18, 24, 255)
RIM = (235, 232, 220, 255)


class _Layered:
    """ImageDraw's calls, each drawn on a clear layer laid over the picture: Pillow blends only into RGB
    pictures, and these keep their alpha, yet glows, smoke and veils must lie over what is under them."""

    def __init__(self, pad):
        self.pad = pad

    def __getattr__(self, name):
        def call(*args, **kwargs):
            self.pad.layer.paste((0, 0, 0, 0), (0, 0, S, S))
            getattr(ImageDraw.Draw(self.pad.layer), name)(*args, **kwargs)
            self.pad.image.alpha_composite(self.pad.layer)
        return call


class Pad:
    """A drawing surface in the picture's own 0..128 units, drawn at four times that."""

    def __init__(self, background=None):
        self.image = Image.new("RGBA", (S, S), background or (0, 0, 0, 0))
        self.layer = Image.new("RGBA", (S, S))
        self.draw = _Layered(self)

    @staticmethod
    def _pts(points):
        return [(x * SCALE, y * SCALE) for x, y in points]

    def poly(self, points, fill, outline=None, width=0):
        self.draw.polygon(self._pts(points), fill=fill)
        if outline:
            self.line(list(points) + [points[0]], outline, width)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=0):
        self.draw.ellipse([x0 * SCALE, y0 * SCALE, x1 * SCALE, y1 * SCALE], fill=fill, outline=outline,
                          width=int(width * SCALE))

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, width)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=0, radius=0):
        self.draw.rounded_rectangle([x0 * SCALE, y0 * SCALE, x1 * SCALE, y1 * SCALE], radius=radius * SCALE,
                                    fill=fill, outline=outline, width=int(width * SCALE))

    def line(self, points, fill, width):
        self.draw.line(self._pts(points), fill=fill, width=int(width * SCALE), joint="curve")
        for x, y in (points[0], points[-1]):
            self.circle(x, y, width / 2, fill)

    def arc(self, cx, cy, r, start, end, fill, width):
        self.draw.arc([(cx - r) * SCALE, (cy - r) * SCALE, (cx + r) * SCALE, (cy + r) * SCALE], start, end,
                      fill=fill, width=int(width * SCALE))

    def png(self):
        return common.png_image(self.image.resize((SIZE, SIZE), Image.LANCZOS))


def wave(x0, x1, y, amplitude, periods, steps=48):
    return [(x0 + (x1 - x0) * i / steps, y - amplitude * math.sin(2 * math.pi * periods * i / steps))
            for i in range(steps + 1)]


# ---- tools: the object as the player holds it ----

def emf_reader(p):
    p.rect(34, 14, 94, 116, (52, 54, 62, 255), RIM, 3, 10)
    p.rect(42, 24, 86, 50, (20, 30, 26, 255), None, 0, 4)
    for i, c in enumerate([(80, 200, 90), (150, 210, 70), (220, 200, 60), (230, 130, 50), (220, 50, 50)]):
        p.circle(46 + i * 9, 66, 3.6, c + (255,))
    p.rect(52, 82, 76, 104, (90, 92, 104, 255), None, 0, 6)
    p.line(wave(44, 84, 37, 6, 2), (120, 230, 140, 255), 2)


def thermometer(p):
    p.rect(50, 10, 78, 118, (60, 62, 70, 255), RIM, 3, 12)
    p.rect(56, 20, 72, 48, (170, 220, 235, 255), None, 0, 3)
    p.rect(61, 54, 67, 92, (225, 230, 235, 255))
    p.rect(61, 76, 67, 94, (60, 140, 230, 255))
    p.circle(64, 100, 8, (60, 140, 230, 255), RIM, 2)
    for y in range(58, 92, 8):
        p.line([(69, y), (73, y)], RIM, 1.5)


def uv_lamp(p):
    p.poly([(40, 20), (88, 20), (78, 52), (50, 52)], (70, 60, 110, 255), RIM, 3)
    p.rect(52, 52, 76, 114, (48, 48, 58, 255), RIM, 3, 6)
    p.rect(57, 66, 71, 76, (150, 110, 255, 255), None, 0, 3)
    p.ellipse(44, 12, 84, 28, (185, 140, 255, 255), RIM, 2)
    for x in (46, 64, 82):
        p.line([(64 + (x - 64) * 0.6, 8), (x, -4)], (185, 140, 255, 200), 3)


def notebook(p):
    p.rect(28, 14, 100, 116, (120, 40, 36, 255), RIM, 3, 6)
    p.rect(38, 20, 96, 110, (238, 228, 200, 255), None, 0, 3)
    for y in range(34, 106, 12):
        p.line([(44, y), (90, y)], (150, 160, 190, 255), 1.5)
    for y in range(24, 110, 14):
        p.circle(33, y, 3, (40, 40, 44, 255))
    p.line([(84, 96), (104, 40)], (40, 40, 60, 255), 5)
    p.poly([(82, 101), (85, 92), (88, 94)], (40, 40, 60, 255))


def spirit_box(p):
    p.line([(86, 34), (104, 6)], (170, 170, 180, 255), 3)
    p.rect(20, 34, 108, 106, (80, 58, 40, 255), RIM, 3, 10)
    p.circle(46, 72, 18, (40, 34, 30, 255), (200, 180, 150, 255), 2)
    for r in (6, 11):
        p.circle(46, 72, r, None, (200, 180, 150, 255), 1.5)
    p.rect(70, 48, 100, 66, (30, 40, 30, 255), None, 0, 3)
    p.line([(80, 49), (80, 65)], (230, 80, 60, 255), 2)
    p.circle(78, 86, 6, (200, 190, 170, 255))
    p.circle(94, 86, 6, (200, 190, 170, 255))


def photo_camera(p):
    p.rect(16, 36, 112, 104, (46, 46, 54, 255), RIM, 3, 10)
    p.rect(28, 28, 54, 40, (46, 46, 54, 255), RIM, 3, 4)
    p.rect(84, 28, 104, 38, (240, 240, 220, 255), None, 0, 2)
    p.circle(64, 70, 24, (28, 28, 34, 255), RIM, 3)
    p.circle(64, 70, 15, (40, 70, 110, 255))
    p.circle(58, 64, 5, (190, 220, 255, 255))


def incense(p):
    for i, (x0, x1) in enumerate([(56, 44), (66, 82), (76, 66)]):
        pts = [(x0 + (x1 - x0) * t / 10 + 6 * math.sin(t * 0.9 + i), 60 - t * 5.4) for t in range(11)]
        p.line(pts, (200, 200, 210, 170), 3)
    p.rect(40, 96, 92, 112, (140, 100, 60, 255), RIM, 3, 6)
    for x, top in ((56, 50), (66, 44), (76, 52)):
        p.line([(x, 98), (x, top)], (120, 70, 40, 255), 3)
        p.circle(x, top, 3, (255, 140, 50, 255))


def sedative(p):
    p.rect(30, 56, 98, 74, (230, 230, 235, 255), RIM, 2, 4)
    p.rect(40, 60, 80, 70, (120, 200, 230, 255))
    p.rect(98, 60, 112, 70, (200, 200, 210, 255), RIM, 2)
    p.line([(112, 65), (120, 65)], (200, 200, 210, 255), 4)
    p.rect(24, 50, 32, 80, (180, 180, 190, 255), RIM, 2, 2)
    p.line([(6, 65), (30, 65)], (220, 220, 230, 255), 2)
    for x in (50, 60, 70):
        p.line([(x, 56), (x, 62)], (80, 80, 90, 255), 1.5)


TOOLS = {
    "EMFReader": emf_reader,
    "Termometr": thermometer,
    "UVLamp": uv_lamp,
    "Note": notebook,
    "Radio": spirit_box,
    "PhotoCamera": photo_camera,
    "Incense": incense,
    "Sedative": sedative,
}


# ---- evidence: what the tool shows when the ghost leaves it ----

def emf_red(p):
    p.arc(64, 92, 52, 200, 340, (70, 70, 80, 255), 14)
    for i, c in enumerate([(80, 200, 90), (150, 210, 70), (220, 200, 60), (230, 130, 50), (230, 40, 40)]):
        a = math.radians(200 + 28 * i + 14)
        p.circle(64 + 52 * math.cos(a), 92 + 52 * math.sin(a), 8, c + (255,), RIM if i == 4 else None, 2)
    a = math.radians(326)
    p.line([(64, 92), (64 + 44 * math.cos(a), 92 + 44 * math.sin(a))], (240, 60, 50, 255), 5)
    p.circle(64, 92, 7, RIM)


def freezing(p):
    for k in range(6):
        a = math.radians(90 + 60 * k)
        ex, ey = 64 + 48 * math.cos(a), 64 + 48 * math.sin(a)
        p.line([(64, 64), (ex, ey)], (170, 220, 250, 255), 6)
        for d in (18, 32):
            bx, by = 64 + d * math.cos(a), 64 + d * math.sin(a)
            for s in (-1, 1):
                b = a + s * math.radians(45)
                p.line([(bx, by), (bx + 12 * math.cos(b), by + 12 * math.sin(b))], (170, 220, 250, 255), 4)
    p.circle(64, 64, 8, RIM)


def hand_print(p):
    glow = (160, 120, 255, 255)
    p.ellipse(38, 58, 90, 112, glow)
    for x, top, w in ((38, 28, 11), (52, 16, 11), (66, 14, 11), (80, 22, 10)):
        p.rect(x, top, x + w, 70, glow, None, 0, 5.5)
    p.line([(40, 88), (22, 64), (18, 52)], glow, 12)
    for x, y in ((48, 26), (62, 20), (74, 22), (88, 30)):
        p.arc(x - 4, y + 4, 3, 180, 360, (90, 60, 170, 255), 1.5)


def ghost_writing(p):
    p.rect(22, 12, 106, 116, (238, 228, 200, 255), RIM, 3, 4)
    for y in range(30, 110, 14):
        p.line([(30, y), (98, y)], (170, 175, 200, 255), 1)
    scrawl = [(32, 46), (40, 30), (46, 52), (54, 32), (60, 58), (70, 36), (76, 62), (86, 40), (96, 70)]
    p.line(scrawl, (130, 20, 20, 255), 4)
    p.line([(34, 86), (48, 74), (58, 92), (72, 78), (92, 96)], (130, 20, 20, 255), 3)


def spirit_voice(p):
    p.rect(14, 28, 114, 100, (28, 30, 36, 255), RIM, 3, 10)
    p.line(wave(22, 106, 64, 22, 3.5, 64), (120, 230, 160, 255), 3)
    p.line(wave(22, 106, 64, 9, 9, 96), (240, 220, 120, 200), 2)


EVIDENCE = {
    "EMFReader": emf_red,
    "TempBelowZero": freezing,
    "HandPrints": hand_print,
    "Sign": ghost_writing,
    "Radio": spirit_voice,
}


# ---- ghost kinds: each its own figure, on a night behind it ----

def night(p, top, bottom):
    for y in range(SIZE):
        t = y / (SIZE - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        p.rect(0, y, SIZE, y + 1, c)


def eyes(p, cx, cy, gap, r, color=(255, 245, 200, 255)):
    for s in (-1, 1):
        p.circle(cx + s * gap, cy, r, color)


def ash_monk(p):
    night(p, (30, 26, 26), (60, 40, 30))
    for i in range(3):
        pts = [(40 + i * 22 + 6 * math.sin(t * 0.8 + i), 40 - t * 3.6) for t in range(10)]
        p.line(pts, (120, 110, 105, 150), 4)
    p.poly([(64, 26), (92, 50), (104, 124), (24, 124), (36, 50)], (92, 86, 82, 255), RIM, 2)
    p.ellipse(46, 34, 82, 72, (20, 16, 16, 255))
    eyes(p, 64, 54, 8, 3.5, (255, 120, 40, 255))
    p.line([(40, 100), (88, 100)], (160, 70, 40, 255), 4)
    for x, y in ((30, 112), (98, 108), (84, 120)):
        p.circle(x, y, 2.5, (255, 130, 40, 255))


def bell_ringer(p):
    night(p, (20, 24, 36), (44, 44, 60))
    p.line([(64, 2), (64, 26)], (170, 150, 120, 255), 3)
    p.poly([(52, 26), (76, 26), (84, 48), (44, 48)], (200, 160, 60, 255), RIM, 2)
    p.circle(64, 52, 4, (140, 110, 40, 255))
    for r in (16, 24):
        p.arc(64, 38, r + 16, 200, 240, (230, 210, 150, 200), 2)
        p.arc(64, 38, r + 16, 300, 340, (230, 210, 150, 200), 2)
    p.poly([(64, 60), (86, 76), (96, 126), (32, 126), (42, 76)], (70, 70, 90, 255), RIM, 2)
    p.circle(64, 70, 12, (200, 200, 215, 255))
    eyes(p, 64, 70, 5, 2.5, INK)
    p.line([(48, 84), (56, 50)], (200, 200, 215, 255), 5)


def cellar_dweller(p):
    night(p, (10, 12, 10), (30, 34, 26))
    for y in (18, 40, 62):
        p.line([(14, y), (114, y)], (50, 50, 44, 255), 2)
    p.ellipse(26, 60, 102, 124, (40, 44, 36, 255), (120, 130, 100, 255), 2)
    p.circle(64, 70, 16, (60, 66, 52, 255), (120, 130, 100, 255), 2)
    eyes(p, 64, 68, 7, 4, (190, 255, 120, 255))
    for s in (-1, 1):
        p.line([(64 + s * 22, 86), (64 + s * 44, 104), (64 + s * 56, 124)], (60, 66, 52, 255), 6)
        for f in (-4, 0, 4):
            p.line([(64 + s * 56, 124), (64 + s * 60 + f, 128)], (60, 66, 52, 255), 2)


def chimney_crawler(p):
    night(p, (24, 14, 12), (50, 28, 22))
    brick = (110, 50, 40, 255)
    for row in range(9):
        y = row * 14
        off = 10 if row % 2 else 0
        for x in range(-10 + off, SIZE, 28):
            for side in (0, 96):
                if side <= x + 10 < side + 32:
                    p.rect(x, y + 1, x + 26, y + 13, brick)
    p.rect(32, 0, 96, SIZE, (14, 10, 10, 255))
    p.poly([(48, 128), (44, 60), (64, 44), (84, 60), (80, 128)], (30, 26, 26, 255), (150, 140, 130, 255), 2)
    for s in (-1, 1):
        p.line([(64 + s * 16, 62), (64 + s * 28, 30), (64 + s * 30, 6)], (30, 26, 26, 255), 6)
        p.line([(64 + s * 16, 62), (64 + s * 28, 30), (64 + s * 30, 6)], (150, 140, 130, 120), 1)
    eyes(p, 64, 56, 6, 3.5, (255, 80, 40, 255))


def drowned_bride(p):
    night(p, (10, 26, 34), (20, 50, 60))
    p.poly([(64, 14), (98, 48), (110, 124), (18, 124), (30, 48)], (190, 220, 225, 140))
    p.poly([(64, 40), (86, 70), (98, 124), (30, 124), (42, 70)], (225, 235, 235, 255), RIM, 2)
    p.circle(64, 36, 13, (170, 200, 205, 255))
    eyes(p, 64, 36, 5, 2.6, (20, 40, 50, 255))
    for x, y in ((38, 110), (58, 116), (80, 112), (94, 120)):
        p.ellipse(x - 2, y, x + 2, y + 7, (120, 190, 220, 255))
    p.circle(64, 74, 5, (230, 180, 190, 255))


def first_haunt(p):
    night(p, (24, 28, 40), (50, 56, 70))
    hem = [(26 + i * 76 / 8, 116 + (8 if i % 2 else 0)) for i in range(9)]
    p.poly([(26, 116), (26, 56)] + [(64 + 38 * math.cos(math.radians(a)), 56 - 38 * math.sin(math.radians(a)))
                                    for a in range(180, -1, -10)] + [(102, 56)] + hem[::-1],
           (240, 240, 245, 255), RIM, 2)
    p.ellipse(46, 44, 58, 60, INK)
    p.ellipse(70, 44, 82, 60, INK)
    p.ellipse(58, 70, 70, 84, INK)


def grey_nurse(p):
    night(p, (28, 30, 34), (56, 60, 64))
    p.poly([(64, 52), (90, 70), (98, 126), (30, 126), (38, 70)], (150, 154, 160, 255), RIM, 2)
    p.rect(50, 76, 78, 126, (220, 222, 225, 255))
    p.circle(64, 42, 15, (200, 204, 208, 255))
    p.poly([(44, 30), (84, 30), (78, 16), (50, 16)], (240, 240, 242, 255), RIM, 1.5)
    p.rect(61, 18, 67, 28, (200, 40, 40, 255))
    p.rect(59, 20, 69, 26, (200, 40, 40, 255))
    eyes(p, 64, 42, 6, 2.6, INK)
    p.line([(40, 80), (24, 104)], (150, 154, 160, 255), 6)
    p.rect(16, 100, 30, 116, (90, 60, 40, 255), RIM, 1.5, 2)


def hollow_widow(p):
    night(p, (16, 10, 22), (36, 24, 44))
    p.poly([(64, 16), (100, 56), (112, 126), (16, 126), (28, 56)], (26, 20, 30, 255), (150, 120, 170, 255), 2)
    p.ellipse(48, 28, 80, 68, (210, 200, 215, 255))
    p.ellipse(52, 40, 62, 52, INK)
    p.ellipse(66, 40, 76, 52, INK)
    p.ellipse(60, 56, 68, 62, INK)
    for x in range(44, 88, 6):
        p.circle(x, 24 + abs(x - 66) * 0.25, 3, (150, 120, 170, 255))
    p.line([(52, 96), (76, 96)], (150, 120, 170, 255), 2)
    p.circle(64, 96, 4, (150, 120, 170, 255))


def lantern_child(p):
    night(p, (14, 14, 28), (34, 30, 40))
    p.circle(88, 80, 34, (255, 190, 90, 50))
    p.circle(88, 80, 20, (255, 200, 110, 80))
    p.poly([(52, 62), (68, 74), (74, 122), (32, 122), (38, 74)], (190, 190, 205, 255), RIM, 2)
    p.circle(53, 50, 13, (215, 215, 225, 255))
    eyes(p, 53, 50, 5, 2.4, INK)
    p.line([(66, 76), (84, 68)], (190, 190, 205, 255), 5)
    p.line([(88, 60), (88, 66)], (120, 100, 70, 255), 2)
    p.rect(80, 66, 96, 92, (255, 200, 90, 255), (120, 90, 50, 255), 2, 3)
    p.rect(84, 72, 92, 86, (255, 240, 180, 255))


def night_tenant(p):
    night(p, (8, 10, 24), (24, 26, 44))
    p.rect(28, 10, 100, 128, (60, 44, 30, 255))
    p.rect(34, 16, 94, 128, (230, 190, 110, 255))
    p.poly([(64, 50), (84, 64), (88, 128), (40, 128), (44, 64)], (14, 14, 20, 255))
    p.circle(64, 42, 12, (14, 14, 20, 255))
    p.rect(50, 16, 78, 34, (14, 14, 20, 255))
    p.rect(42, 32, 86, 36, (14, 14, 20, 255))
    eyes(p, 64, 44, 5, 2.2, (255, 255, 255, 255))


def unknown(p):
    night(p, (20, 20, 26), (34, 34, 42))
    p.poly([(64, 18), (96, 52), (106, 124), (22, 124), (32, 52)], (44, 44, 54, 255), (90, 90, 104, 255), 2)
    p.arc(64, 62, 14, 180, 30, (140, 140, 160, 255), 6)
    p.line([(74, 70), (64, 80), (64, 86)], (140, 140, 160, 255), 6)
    p.circle(64, 100, 4, (140, 140, 160, 255))


GHOSTS = {
    "AshMonk": ash_monk,
    "BellRinger": bell_ringer,
    "CellarDweller": cellar_dweller,
    "ChimneyCrawler": chimney_crawler,
    "DrownedBride": drowned_bride,
    "FirstHaunt": first_haunt,
    "GreyNurse": grey_nurse,
    "HollowWidow": hollow_widow,
    "LanternChild": lantern_child,
    "NightTenant": night_tenant,
    "Unknown": unknown,
}


# ---- the start screen: the house at night, off to the right of the buttons ----

WIDE, HIGH = 960, 540


def start_house():
    """The house the hunters drive to, under a moon: lit windows in a dark front, a fence and a path."""
    k = 2
    image = Image.new("RGB", (WIDE * k, HIGH * k))  # RGB, so that Pillow blends the glows and clouds
    draw = ImageDraw.Draw(image, "RGBA")

    def box(x0, y0, x1, y1, fill):
        draw.rectangle([x0 * k, y0 * k, x1 * k, y1 * k], fill=fill)

    def shape(points, fill):
        draw.polygon([(x * k, y * k) for x, y in points], fill=fill)

    def disc(cx, cy, r, fill):
        draw.ellipse([(cx - r) * k, (cy - r) * k, (cx + r) * k, (cy + r) * k], fill=fill)

    for y in range(HIGH):
        t = y / HIGH
        box(0, y, WIDE, y + 1, (int(8 + 14 * t), int(10 + 16 * t), int(22 + 24 * t), 255))
    for i in range(90):  # stars, placed by a fixed rule so every run draws the same sky
        x, y = (i * 379) % WIDE, (i * 211) % 300
        disc(x, y, 0.8 + (i % 3) * 0.4, (200, 205, 230, 120 + (i * 37) % 120))
    for r, a in ((90, 12), (60, 22), (42, 40)):
        disc(180, 110, r, (200, 210, 240, a))
    disc(180, 110, 30, (232, 234, 220, 255))
    disc(192, 102, 6, (210, 212, 200, 255))
    disc(170, 122, 4, (215, 216, 204, 255))
    for cx, cy, w in ((150, 150, 130), (330, 80, 170), (620, 60, 210)):
        for dx, dr in ((-w * 0.3, 14), (0, 20), (w * 0.3, 15)):
            draw.ellipse([(cx + dx - dr * 2.4) * k, (cy - dr) * k, (cx + dx + dr * 2.4) * k, (cy + dr * 0.6) * k],
                         fill=(40, 44, 66, 150))
    # The ground, the path up to the porch, the fence.
    shape([(0, 430), (WIDE, 410), (WIDE, HIGH), (0, HIGH)], (16, 22, 18, 255))
    shape([(660, 418), (700, 418), (780, HIGH), (560, HIGH)], (52, 50, 46, 255))
    for x in range(0, WIDE, 18):
        if 640 < x < 720:
            continue
        y = 430 - x * 20 / WIDE
        box(x, y - 26, x + 6, y + 4, (30, 30, 32, 255))
        shape([(x, y - 26), (x + 3, y - 31), (x + 6, y - 26)], (30, 30, 32, 255))
    box(0, 412, 640, 416, (30, 30, 32, 255))
    box(720, 404, WIDE, 408, (30, 30, 32, 255))
    # The house: two storeys, a steep gable, a tower, a porch.
    wall = (26, 24, 30, 255)
    box(560, 200, 820, 420, wall)
    shape([(545, 205), (690, 100), (835, 205)], (18, 16, 22, 255))
    box(800, 150, 870, 420, wall)
    shape([(790, 155), (835, 70), (880, 155)], (18, 16, 22, 255))
    box(720, 120, 740, 170, (22, 20, 26, 255))
    box(590, 350, 790, 360, (20, 18, 24, 255))
    for x in (600, 650, 730, 780):
        box(x, 360, x + 6, 420, (20, 18, 24, 255))
    lit, dim = (250, 196, 110, 255), (60, 58, 74, 255)
    for x0, y0, on in ((590, 230, True), (650, 230, False), (730, 230, True), (820, 190, False),
                       (820, 270, True), (590, 300, False), (730, 300, True)):
        if on:
            draw.ellipse([(x0 - 20) * k, (y0 - 14) * k, (x0 + 50) * k, (y0 + 60) * k], fill=(250, 190, 100, 30))
        box(x0, y0, x0 + 30, y0 + 44, lit if on else dim)
        box(x0 + 13, y0, x0 + 17, y0 + 44, wall)
        box(x0, y0 + 20, x0 + 30, y0 + 24, wall)
    box(678, 370, 702, 420, (70, 40, 30, 255))
    disc(684, 397, 2, (220, 180, 90, 255))
    # A bare tree on the left, in front of the moon's glow.
    trunk = (12, 14, 14, 255)
    shape([(80, 440), (100, 440), (96, 300), (86, 300)], trunk)
    for (x0, y0), (x1, y1), w in (((90, 320), (40, 240), 7), ((92, 310), (150, 220), 6), ((60, 270), (30, 200), 4),
                                  ((130, 250), (170, 190), 4), ((91, 300), (100, 180), 5)):
        draw.line([(x0 * k, y0 * k), (x1 * k, y1 * k)], fill=trunk, width=w * k)
    return common.png_image(image.resize((WIDE, HIGH), Image.LANCZOS))


# ---- the journal's paper: a ruled notebook page with its spiral down the left ----

def notebook_page():
    w, h = 640, 360
    image = Image.new("RGB", (w * 2, h * 2), (226, 216, 188))
    draw = ImageDraw.Draw(image, "RGBA")
    for y in range(0, h * 2, 6):  # the paper's grain, in a fixed pattern
        draw.line([(0, y), (w * 2, y)], fill=(120, 100, 60, 10 + (y * 7) % 9))
    for y in range(60, h * 2, 34):
        draw.line([(60, y), (w * 2, y)], fill=(120, 140, 180, 110), width=2)
    draw.line([(96, 0), (96, h * 2)], fill=(190, 70, 70, 150), width=3)
    for y in range(24, h * 2, 40):
        draw.ellipse([14, y, 34, y + 20], fill=(40, 36, 32, 255))
        draw.arc([2, y - 6, 40, y + 26], 120, 240, fill=(150, 150, 160, 255), width=5)
    draw.rectangle([0, 0, w * 2 - 1, h * 2 - 1], outline=(120, 96, 64, 255), width=6)
    return common.png_image(image.resize((w, h), Image.LANCZOS))


def main(out=common.CONTENT / "UI"):
    for folder, drawings in (("Icons/Tools", TOOLS), ("Icons/Evidence", EVIDENCE), ("Ghosts", GHOSTS)):
        for name, draw in drawings.items():
            pad = Pad()
            draw(pad)
            common.write(out, f"{folder}/{name}.png", pad.png())
    common.write(out, "StartScreen/House.png", start_house())
    common.write(out, "Journal/Paper.png", notebook_page())
