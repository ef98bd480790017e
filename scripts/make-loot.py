#!/usr/bin/env python3
"""Builds the house's loot and the cart that it is sold from.

Writes, under content/:
  Prefabs/Loot/*.prefab.json        the loot templates the location scatters (its set-up lists them)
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

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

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
        "children": [{"name": "Model", "scale": r3(size), "components": [renderer(material)]}, price_tag(size[1] / 2)],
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
            {"name": "Intact", "scale": r3((d, height / 2, d)), "components": [renderer("Glass", "Capsule")]},
            {"name": "Cracked", "active": False, "scale": r3((d, height / 2, d)),
             "components": [renderer("GlassCracked", "Capsule")]},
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


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, bytes):
        with open(path, "wb") as f:
            f.write(data)
    else:
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1)
            f.write("\n")


def main():
    for entry in LOOT:
        write(f"Prefabs/Loot/{entry[0]}.prefab.json", loot(*entry))
    for entry in VASES:
        write(f"Prefabs/Loot/{entry[0]}.prefab.json", vase(*entry))
    write("Prefabs/Cart/ItemCart.prefab.json", cart())
    write("Prefabs/Cart/CartSellButton.prefab.json", sell_button())
    for name, color in MATERIALS.items():
        write(f"Materials/Loot/{name}.asset.json", {"type": "Material", "fields": {"shader": "Standard", "color": color}})
    for name, make in SOUNDS.items():
        write(f"LootSounds/{name}.wav", make())


if __name__ == "__main__":
    main()
