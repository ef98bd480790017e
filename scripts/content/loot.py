"""Builds the house's loot and the cart that it is sold from.

Writes, under content/:
  Prefabs/Loot/*.prefab.json        the loot templates the location scatters (its set-up lists them)
  Meshes/Loot/*.gltf                each piece's model (glTF 2.0), exactly the size of its collider
  Prefabs/Cart/*.prefab.json        the cart by the truck and its sell button (the location places them)
  Materials/Loot/*.asset.json       the loot's and the cart's surfaces
  LootSounds/*.wav                  knocks, glass, the cart's chimes and the sell button's press

Run it again after changing the tables below; the output depends on nothing but this file, so two runs give
identical files. Units are metres, kilograms and dollars. The carry limit is the player's (20 kg): loot
heavier than that shows its name and price but cannot be taken, and is there to tempt.
"""

import json
import math
import os
import struct
import sys

from . import common, meshlib

ROOT = common.CONTENT

# Plain loot: file name, name shown, weight (kg), price ($), size (m), material. Knock thresholds are
# the defaults (5 m/s harmless, 10 m/s knocks it out of the hand, $0.1 per m/s above 5) unless given.
LOOT = [
    ("Candlestick", "Candlestick", 2.0, 350, (0.12, 0.4, 0.12), "Brass", {}),
    ("MusicBox", "Music box", 1.0, 600, (0.2, 0.12, 0.14), "Wood", {}),
    ("SilverTray", "Silver tray", 4.0, 1100, (0.5, 0.05, 0.35), "Silver", {}),
    ("BrassTelescope", "Brass telescope", 7.0, 1300, (0.15, 0.15, 0.7), "Brass", {}),
    ("MantelClock", "Mantel clock", 5.0, 1500, (0.35, 0.3, 0.2), "Wood", {"_damageMultiplier": 2.0}),
    ("JewelleryBox", "Jewellery box", 1.5, 1700, (0.25, 0.12, 0.18), "Velvet", {}),
    ("Gramophone", "Gramophone", 12.0, 2000, (0.45, 0.5, 0.45), "Wood", {"_damageMultiplier": 3.0}),
    ("Painting", "Painting", 8.0, 2400, (0.9, 0.7, 0.08), "Canvas", {"_damageMultiplier": 4.0}),
    # Too heavy for one player's hands: worth a lot, going nowhere.
    ("Statue", "Marble statue", 25.0, 6000, (0.4, 0.9, 0.4), "Marble", {}),
    ("GrandfatherClock", "Grandfather clock", 45.0, 5000, (0.5, 1.9, 0.35), "Wood", {}),
    ("IronSafe", "Iron safe", 60.0, 8000, (0.6, 0.6, 0.6), "Iron", {}),
]

# Glass: file name, name shown, weight, price, radius, height. A vase shows its damage and breaks easily:
# it takes harm from 3 m/s and loses $30 per m/s above that.
VASES = [
    ("GlassVase", "Glass vase", 3.0, 800, 0.12, 0.45),
    ("CrystalVase", "Crystal vase", 2.5, 1400, 0.1, 0.35),
    ("PorcelainUrn", "Porcelain urn", 6.0, 1900, 0.17, 0.55),
]
VASE_DAMAGE = {"_damageThreshold": 3.0, "_dropThreshold": 8.0, "_damageMultiplier": 30.0}
# The HUD offers a held thing's use button only when its template names an evidence kind: a vase's use
# is turning it to admire, which needs the button, so it names one (which one does not matter to loot).
VASE_EVIDENCE = "Sign"

MATERIALS = {
    "Brass": [0.78, 0.62, 0.25], "Wood": [0.45, 0.28, 0.14], "Silver": [0.8, 0.82, 0.85],
    "Velvet": [0.45, 0.08, 0.15], "Canvas": [0.7, 0.6, 0.45], "Marble": [0.92, 0.9, 0.86],
    "Iron": [0.25, 0.26, 0.28], "Glass": [0.6, 0.8, 0.9], "GlassCracked": [0.5, 0.62, 0.68],
    "GlassShards": [0.42, 0.5, 0.55], "Cart": [0.3, 0.32, 0.35], "SellButton": [0.2, 0.7, 0.25],
    "SellButtonDown": [0.1, 0.4, 0.12],
    # Plain loot is painted in its model's vertex colours; its surface only lights them.
    "Painted": [1, 1, 1],
}

# The price tag: a world-space label this far above the item's top, this many world units per pixel.
TAG_GAP = 0.15
TAG_SCALE = 0.002
TAG_SIZE = (220, 60)

# The cart: inner floor (x, z), floor top height, wall height above it; its trigger reaches above the
# walls so that an item resting on the floor is well inside it.
CART_SIZE = (1.6, 2.2)
CART_FLOOR_TOP = 0.4
CART_WALL_HEIGHT = 0.45
CART_WALL = 0.06
CART_LABEL_HEIGHT = 1.5
CART_LABEL_DISTANCE = 6.0

RATE = 16000


def r3(v):
    return [round(float(c), 4) for c in v]


def renderer(material, mesh="Cube"):
    return {"type": "MeshRenderer", "mesh": mesh, "material": f"Materials/Loot/{material}"}


def write_model(name, mesh, size):
    meshlib.check_bounds(name, mesh, size)
    os.makedirs(os.path.join(ROOT, "Meshes/Loot"), exist_ok=True)
    meshlib.write_gltf(os.path.join(ROOT, f"Meshes/Loot/{name}.gltf"), mesh)


def audio_source(clip=None):
    a = {"type": "AudioSource", "spatialBlend": 1, "minDistance": 0.5, "maxDistance": 8, "outputAudioMixerGroup": "SFX"}
    if clip:
        a["clip"] = clip
    return a


def price_tag(top):
    """The floating price: a world-space canvas over the item, with one label."""
    return {
        "name": "PriceTag", "position": [0, round(top + TAG_GAP, 4), 0], "scale": [TAG_SCALE] * 3, "active": False,
        "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 1},
                       {"type": "RectTransform", "sizeDelta": list(TAG_SIZE)}],
        "children": [{"name": "Price", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Text", "text": "", "fontSize": 44, "raycastTarget": False}]}],
    }


def tag_component():
    return {"type": "FloatingPriceTag", "worldSpaceCanvas": "./PriceTag", "priceText": "./PriceTag/Price",
            "displayDistance": 3}


# ---- models ----
# Each builds the piece in metres, centred on its origin, +Y up, its face to -Z; the palette is the
# materials' colours.


def col(name, k=1.0):
    return tuple(min(1.0, c * k) for c in MATERIALS[name])


def candlestick(sx, sy, sz):
    m = meshlib.Mesh()
    b, h = sx / 2, sy / 2
    m.lathe((0, 0, 0), [(b, -h), (b, -h + 0.015), (0.025, -h + 0.03), (0.012, -h + 0.06), (0.012, 0.0), (0.02, 0.04),
                        (0.012, 0.08), (0.035, 0.1), (0.035, 0.115)], col("Brass"), segments=24)
    m.cylinder((0, 0.115 + (h - 0.115) / 2, 0), 0.012, h - 0.115, (0.95, 0.93, 0.85), segments=12)
    return m


def music_box(sx, sy, sz):
    m = meshlib.Mesh()
    h = sy / 2
    m.box((0, -h + 0.045, 0), (sx - 0.004, 0.09, sz - 0.004), col("Wood"))
    m.box((0, h - 0.015, 0), (sx, 0.03, sz), col("Wood", 0.8))
    m.box((0, -h + 0.085, 0), (sx, 0.006, sz), col("Brass"))
    m.box((0, -h + 0.05, -sz / 2 + 0.001), (0.03, 0.03, 0.002), col("Brass"))
    return m


def silver_tray(sx, sy, sz):
    m = meshlib.Mesh()
    h = sy / 2
    w = sx - 0.06
    m.box((0, -h + 0.006, 0), (w, 0.012, sz), col("Silver"))
    for z in (-sz / 2 + 0.006, sz / 2 - 0.006):
        m.box((0, -h + 0.02, z), (w, 0.028, 0.012), col("Silver", 1.1))
    for x in (-w / 2 + 0.006, w / 2 - 0.006):
        m.box((x, -h + 0.02, 0), (0.012, 0.028, sz - 0.024), col("Silver", 1.1))
    for x in (-sx / 2 + 0.015, sx / 2 - 0.015):
        m.box((x, h - 0.01, 0), (0.03, 0.02, 0.12), col("Silver", 0.9))
    return m


def telescope(sx, sy, sz):
    m = meshlib.Mesh()
    h = sz / 2
    r = sx / 2
    m.cylinder((0, 0, -h + 0.125), r * 0.5, 0.25, col("Brass", 0.9), axis="z", segments=24)
    m.cylinder((0, 0, -h + 0.375), r * 0.7, 0.25, col("Brass"), axis="z", segments=24)
    m.cylinder((0, 0, h - 0.1), r, 0.2, col("Brass", 1.1), axis="z", segments=24)
    m.cylinder((0, 0, h - 0.001), r * 0.85, 0.002, (0.2, 0.3, 0.4), axis="z", segments=24)
    return m


def mantel_clock(sx, sy, sz):
    m = meshlib.Mesh()
    h, d = sy / 2, sz / 2
    body_h = sy - 0.08
    m.box((0, -h + body_h / 2, 0.001), (sx, body_h, sz - 0.002), col("Wood"))
    m.cylinder((0, -h + body_h, 0.001), 0.08, sz - 0.002, col("Wood", 0.85), axis="z", segments=24)
    m.cylinder((0, -h + body_h - 0.06, -d + 0.0015), 0.075, 0.001, (0.95, 0.93, 0.85), axis="z", segments=24)
    cy = -h + body_h - 0.06
    m.box((0, cy + 0.025, -d + 0.0005), (0.006, 0.05, 0.001), (0.05, 0.05, 0.05))
    m.box((0.018, cy, -d + 0.0005), (0.036, 0.005, 0.001), (0.05, 0.05, 0.05))
    m.box((0, -h + 0.01, 0), (sx, 0.02, sz), col("Wood", 0.7))
    return m


def jewellery_box(sx, sy, sz):
    m = meshlib.Mesh()
    h = sy / 2
    m.box((0, -h + 0.04, 0), (sx - 0.004, 0.08, sz - 0.004), col("Velvet"))
    m.box((0, h - 0.02, 0), (sx, 0.04, sz), col("Velvet", 0.8))
    m.box((0, -h + 0.08, 0), (sx, 0.008, sz), col("Brass"))
    m.box((0, h - 0.0015, 0), (0.06, 0.003, 0.04), col("Brass"))
    return m


def gramophone(sx, sy, sz):
    m = meshlib.Mesh()
    h = sy / 2
    m.box((0, -h + 0.05, 0), (sx, 0.1, sz), col("Wood"))
    m.cylinder((0, -h + 0.105, 0.03), 0.17, 0.01, (0.05, 0.05, 0.06), segments=32)
    horn_r = (sz / 2) * 0.85
    horn_y = h - horn_r
    m.cylinder((0, (-h + 0.1 + horn_y) / 2, -sz / 2 + 0.06), 0.015, horn_y - (-h + 0.1), col("Brass"), segments=12)
    m.lathe((0, horn_y, 0), [(0.015, -sz / 2 + 0.06), (0.04, 0.0), (0.1, sz / 2 - 0.08), (horn_r, sz / 2)],
            col("Brass", 1.1), axis="z", segments=28)
    return m


def painting(sx, sy, sz):
    m = meshlib.Mesh()
    f = 0.06
    for y in (-sy / 2 + f / 2, sy / 2 - f / 2):
        m.box((0, y, 0), (sx, f, sz), col("Brass"))
    for x in (-sx / 2 + f / 2, sx / 2 - f / 2):
        m.box((x, 0, 0), (f, sy - 2 * f, sz), col("Brass"))
    cw, ch = sx - 2 * f, sy - 2 * f
    m.box((0, 0, 0.01), (cw, ch, 0.02), col("Canvas"))
    z = -0.0005
    m.box((0, ch * 0.2, z), (cw, ch * 0.6, 0.001), (0.45, 0.6, 0.8))                  # sky
    m.box((0, -ch * 0.3, z), (cw, ch * 0.4, 0.001), (0.3, 0.45, 0.2))                 # field
    m.box((cw * 0.25, ch * 0.25, z - 0.001), (0.08, 0.08, 0.001), (1.0, 0.85, 0.3))   # sun
    m.box((-cw * 0.2, -ch * 0.05, z - 0.001), (0.12, 0.16, 0.001), (0.6, 0.3, 0.2))   # house
    return m


def statue(sx, sy, sz):
    m = meshlib.Mesh()
    h = sy / 2
    marble = col("Marble")
    m.box((0, -h + 0.1, 0), (sx, 0.2, sz), col("Marble", 0.85))
    m.lathe((0, 0, 0), [(0.12, -h + 0.2), (0.1, -0.05), (0.13, 0.15), (0.06, 0.22)], marble, segments=20)
    m.sphere((0, 0.29, 0), (0.07, 0.08, 0.07), marble)
    m.cylinder((0.1, 0.3, 0), 0.025, 0.3, marble, segments=10)                        # a raised arm to h
    return m


def grandfather_clock(sx, sy, sz):
    m = meshlib.Mesh()
    h, d = sy / 2, sz / 2
    wood = col("Wood")
    m.box((0, -h + 0.2, 0), (sx, 0.4, sz), col("Wood", 0.85))
    m.box((0, -h + 0.9, 0.01), (sx - 0.1, 1.0, sz - 0.06), wood)
    m.box((0, h - 0.25, 0), (sx, 0.5, sz), col("Wood", 0.9))
    m.cylinder((0, h - 0.25, -d + 0.001), 0.17, 0.002, (0.95, 0.93, 0.85), axis="z", segments=28)
    m.box((0, -h + 0.9, -d + 0.04), (0.2, 0.6, 0.002), (0.15, 0.12, 0.1))           # the pendulum's window
    m.cylinder((0, -h + 0.75, -d + 0.0385), 0.05, 0.002, col("Brass"), axis="z", segments=20)
    return m


def iron_safe(sx, sy, sz):
    m = meshlib.Mesh()
    d = sz / 2
    m.box((0, 0, 0.005), (sx, sy, sz - 0.01), col("Iron"))
    m.box((0, 0, -d + 0.005), (sx - 0.08, sy - 0.08, 0.01), col("Iron", 1.3))
    m.cylinder((0.08, 0.05, -d + 0.002), 0.05, 0.004, col("Silver"), axis="z", segments=24)
    m.box((-0.12, 0, -d + 0.002), (0.03, 0.15, 0.004), col("Silver"))
    return m


def vase_model(radius, height, shape):
    """A lathed vase of `shape` (the profile's radii as shares of `radius`, bottom to top), white: its
    material gives the glass its colour and the crack."""
    m = meshlib.Mesh()
    h = height / 2
    n = len(shape)
    m.lathe((0, 0, 0), [(radius * r, -h + height * i / (n - 1)) for i, r in enumerate(shape)], (1, 1, 1), segments=24)
    return m


MODELS = {
    "Candlestick": candlestick, "MusicBox": music_box, "SilverTray": silver_tray, "BrassTelescope": telescope,
    "MantelClock": mantel_clock, "JewelleryBox": jewellery_box, "Gramophone": gramophone, "Painting": painting,
    "Statue": statue, "GrandfatherClock": grandfather_clock, "IronSafe": iron_safe,
}
VASE_SHAPES = {
    "GlassVase": [0.55, 0.9, 1.0, 0.8, 0.45, 0.4, 0.6],
    "CrystalVase": [0.7, 0.75, 0.85, 1.0, 0.9, 0.8, 0.95],
    "PorcelainUrn": [0.5, 0.85, 1.0, 0.95, 0.6, 0.4, 0.55],
}


def loot(name, shown, weight, price, size, material, extra):
    item = dict({"type": "WeightedItem", "_weight": weight, "_initialPrice": price, "_itemName": shown}, **extra)
    return {
        "name": name,
        "components": [
            {"type": "NetworkView"},
            {"type": "NetworkTransform"},
            audio_source("LootSounds/Knock"),
            {"type": "BoxCollider", "size": r3(size), "navigationStatic": False},
            item,
            tag_component(),
        ],
        "children": [{"name": "Model", "components": [renderer("Painted", f"Meshes/Loot/{name}")]},
                     price_tag(size[1] / 2)],
    }


def vase(name, shown, weight, price, radius, height):
    d = 2 * radius
    shards = [{"name": f"Shard{i}", "position": r3((dx, -height / 2 + 0.03, dz)), "rotation": [0, yaw, 0],
               "scale": r3((d * 0.45, 0.06, d * 0.3)), "components": [renderer("GlassShards")]}
              for i, (dx, dz, yaw) in enumerate([(-radius * 0.5, 0, 20), (radius * 0.4, radius * 0.3, 75),
                                                 (0, -radius * 0.5, 140)])]
    item = dict({"type": "GlassVase", "targetEvidence": VASE_EVIDENCE, "_weight": weight, "_initialPrice": price,
                 "_itemName": shown, "intactModel": "./Intact", "crackedModel": "./Cracked",
                 "brokenModel": "./Broken", "impactSound": "LootSounds/GlassKnock",
                 "breakingSound": "LootSounds/GlassBreak"}, **VASE_DAMAGE)
    return {
        "name": name,
        "components": [
            {"type": "NetworkView"},
            {"type": "NetworkTransform"},
            audio_source(),
            {"type": "BoxCollider", "size": r3((d, height, d)), "navigationStatic": False},
            item,
            tag_component(),
        ],
        "children": [
            {"name": "Intact", "components": [renderer("Glass", f"Meshes/Loot/{name}")]},
            {"name": "Cracked", "active": False, "components": [renderer("GlassCracked", f"Meshes/Loot/{name}")]},
            {"name": "Broken", "active": False, "children": shards},
            price_tag(height / 2),
        ],
    }


def cart():
    """The cart's body and trigger, with its value label; the location adds the sell button and view ids."""
    w, d = CART_SIZE
    t = CART_WALL
    wall_y = CART_FLOOR_TOP + CART_WALL_HEIGHT / 2

    def wall(name, x, z, sx, sz):
        return {"name": name, "position": r3((x, wall_y, z)),
                "components": [{"type": "BoxCollider", "size": r3((sx, CART_WALL_HEIGHT, sz))},
                               renderer("Cart")], "children": []}

    parts = [
        {"name": "Floor", "position": r3((0, CART_FLOOR_TOP / 2, 0)),
         "components": [{"type": "BoxCollider", "size": r3((w + 2 * t, CART_FLOOR_TOP, d + 2 * t))}, renderer("Cart")]},
        wall("WallWest", -(w + t) / 2, 0, t, d + 2 * t),
        wall("WallEast", (w + t) / 2, 0, t, d + 2 * t),
        wall("WallSouth", 0, -(d + t) / 2, w, t),
        wall("WallNorth", 0, (d + t) / 2, w, t),
    ]
    for p in parts:
        p.pop("children", None)
    trigger_h = CART_WALL_HEIGHT + 0.6
    return {
        "name": "ItemCart",
        "components": [
            {"type": "NetworkView"},
            {"type": "AudioSource", "spatialBlend": 1, "minDistance": 1, "maxDistance": 15, "outputAudioMixerGroup": "SFX"},
            {"type": "BoxCollider", "isTrigger": True, "navigationStatic": False,
             "center": r3((0, CART_FLOOR_TOP + trigger_h / 2, 0)), "size": r3((w, trigger_h, d))},
            {"type": "ItemCart", "cartValueText": "./Label/Value", "itemAddedSound": "LootSounds/CartAdd",
             "targetReachedSound": "LootSounds/CartFull"},
            {"type": "CartValueDisplay", "worldSpaceCanvas": "./Label", "heightOffset": CART_LABEL_HEIGHT,
             "displayDistance": CART_LABEL_DISTANCE},
        ],
        "children": parts + [{
            "name": "Label", "scale": [0.004] * 3, "active": False,
            "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 1},
                           {"type": "RectTransform", "sizeDelta": [360, 90]}],
            "children": [{"name": "Value", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": "", "fontSize": 64, "raycastTarget": False}]}],
        }],
    }


def sell_button():
    """The button on the cart's side: raised, pressed, and a "SELL" sign square to the screen."""
    return {
        "name": "CartSellButton",
        "components": [
            {"type": "NetworkView"},
            {"type": "AudioSource", "spatialBlend": 1, "minDistance": 0.5, "maxDistance": 10, "outputAudioMixerGroup": "SFX"},
            # The HUD's ray finds the button by this collider.
            {"type": "BoxCollider", "size": [0.1, 0.3, 0.5], "navigationStatic": False},
            {"type": "CartSellButton", "buttonUp": "./Up", "buttonDown": "./Down", "buttonPressTime": 0.5,
             "buttonPressSound": "LootSounds/ButtonPress", "sellSound": "LootSounds/Sold"},
        ],
        "children": [
            {"name": "Up", "scale": [0.1, 0.3, 0.5], "components": [renderer("SellButton")]},
            {"name": "Down", "active": False, "position": [0.03, 0, 0], "scale": [0.04, 0.3, 0.5],
             "components": [renderer("SellButtonDown")]},
            {"name": "Sign", "position": [0, 0.35, 0], "scale": [0.003] * 3,
             "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 1},
                            {"type": "RectTransform", "sizeDelta": [200, 70]}, {"type": "LookAtCamera"}],
             "children": [{"name": "SellLabel", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "Text", "text": "SELL", "fontSize": 56, "color": [0.2, 1, 0.3, 1], "raycastTarget": False}]}]},
        ],
    }


# ---- sounds ----


class Noise:
    """A fixed linear congruential generator, so that every run writes the same samples."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s / 0x3FFFFFFF - 1.0


def wav(samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 30000))))) for s in samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


def clip(seconds, voice):
    n = int(seconds * RATE)
    out = [voice(i / RATE, i / n) for i in range(n)]
    peak = max(1e-9, max(abs(s) for s in out))
    return wav([s / peak * 0.7 for s in out])


def knock():
    noise = Noise(7)
    low = [0.0]

    def voice(t, f):
        low[0] = low[0] * 0.93 + noise.next() * 0.07
        return (low[0] * 6 + 0.6 * math.sin(2 * math.pi * 110 * t)) * math.exp(-t * 28)
    return clip(0.18, voice)


def glass_knock():
    return clip(0.35, lambda t, f: sum(math.sin(2 * math.pi * h * t) / (k + 1) for k, h in enumerate((2100, 3350, 4870)))
                * math.exp(-t * 14))


def glass_break():
    noise = Noise(11)
    return clip(0.9, lambda t, f: (noise.next() * 0.7 + 0.3 * math.sin(2 * math.pi * (2600 + 900 * math.sin(40 * t)) * t))
                * math.exp(-t * 5) * (1 if (int(t * 37) % 3) else 0.4))


def chime(freqs, seconds):
    return clip(seconds, lambda t, f: sum(math.sin(2 * math.pi * h * t) * (1 if t >= k * 0.1 else 0)
                                          for k, h in enumerate(freqs)) * math.exp(-t * 4))


def button_press():
    return clip(0.08, lambda t, f: (1 if math.sin(2 * math.pi * 900 * t) > 0 else -1) * math.exp(-t * 50))


SOUNDS = {
    "Knock": knock,
    "GlassKnock": glass_knock,
    "GlassBreak": glass_break,
    "CartAdd": lambda: chime((660, 990), 0.4),
    "CartFull": lambda: chime((523, 659, 784, 1047), 1.0),
    "ButtonPress": button_press,
    "Sold": lambda: chime((784, 1047, 1319), 0.8),
}


# ---- output ----


write = common.writer(ROOT)


def main():
    for entry in LOOT:
        write(f"Prefabs/Loot/{entry[0]}.prefab.json", loot(*entry))
        write_model(entry[0], MODELS[entry[0]](*entry[4]), entry[4])
    for entry in VASES:
        write(f"Prefabs/Loot/{entry[0]}.prefab.json", vase(*entry))
        name, radius, height = entry[0], entry[4], entry[5]
        write_model(name, vase_model(radius, height, VASE_SHAPES[name]), (2 * radius, height, 2 * radius))
    write("Prefabs/Cart/ItemCart.prefab.json", cart())
    write("Prefabs/Cart/CartSellButton.prefab.json", sell_button())
    for name, color in MATERIALS.items():
        write(f"Materials/Loot/{name}.asset.json", {"type": "Material", "fields": {"shader": "Standard", "color": color}})
    for name, make in SOUNDS.items():
        write(f"LootSounds/{name}.wav", make())

