"""Builds the eight tool templates and their models.

Writes, under content/:
  ToolItemsSkins/*.prefab.json   the tools the truck's table holds (view ids 15 + index in name order)
  Meshes/Tools/*.gltf            each tool's body, glTF 2.0, drawn at exactly its collider's size
  Materials/Tools/*.asset.json   the bodies' surface and the lit parts (lights, screens, flash)

Each tool's frame: metres, +Y up, +Z its front (away from the hand that holds it), so the side a holder
looks at is -Z, and the top. What a tool shows while in use (the EMF reader's lights, the thermometer's
screen and number, the radio's panel, the UV lamp's lens, the camera's flash) is its own child objects,
switched by the tool's component, laid on the body's surface within the collider.

An artist may replace a file under Meshes/ with their own glTF 2.0 model in the same frame and at the
same size; the content check says when a model no longer matches its collider.

Run it again after changing the tables below; the output depends on nothing but this file and meshlib.py.
"""

import json
import os
import sys

from . import common, meshlib

ROOT = common.CONTENT

BODY_MATERIAL = "Materials/Tools/Body"
# Lit parts: name, colour, glow.
LIT = {
    "LightGreen": ([0.2, 1.0, 0.3], [0.2, 1.0, 0.3]),
    "LightYellow": ([1.0, 0.9, 0.2], [1.0, 0.85, 0.1]),
    "LightOrange": ([1.0, 0.55, 0.1], [1.0, 0.5, 0.05]),
    "LightRed": ([1.0, 0.15, 0.1], [1.0, 0.1, 0.05]),
    "Screen": ([0.55, 0.85, 0.65], [0.45, 0.75, 0.55]),
    "RadioPanel": ([1.0, 0.7, 0.3], [0.8, 0.5, 0.15]),
    "UVGlow": ([0.6, 0.3, 1.0], [0.55, 0.25, 1.0]),
    "Flash": ([1.0, 1.0, 0.95], [1.0, 1.0, 0.95]),
}

# Colours of the painted bodies.
DARK = (0.12, 0.12, 0.14)
GREY = (0.35, 0.36, 0.38)
LIGHT = (0.75, 0.75, 0.72)
BLACK = (0.04, 0.04, 0.05)
UNLIT = (0.1, 0.12, 0.1)  # a screen or a light while off
ORANGE = (0.85, 0.45, 0.1)
YELLOW = (0.9, 0.75, 0.15)
PAPER = (0.93, 0.92, 0.86)
COVER = (0.15, 0.25, 0.5)
WOOD = (0.45, 0.3, 0.15)
GLASS = (0.75, 0.85, 0.9)
SILVER = (0.7, 0.72, 0.75)


def r3(v):
    return [round(float(c), 5) for c in v]


def audio_source(**extra):
    a = {"type": "AudioSource", "spatialBlend": 1, "minDistance": 0.5, "maxDistance": 8, "outputAudioMixerGroup": "SFX"}
    a.update(extra)
    return a


def renderer(mesh, material=BODY_MATERIAL):
    return {"type": "MeshRenderer", "mesh": mesh, "material": material}


def part(name, position, size, material, node_id=None, active=True, children=None):
    """A box drawn with one of the lit materials (or any other), `size` in metres."""
    node = {"name": name, "position": r3(position), "scale": r3(size),
            "components": [renderer("Cube", material)]}
    if node_id:
        node["id"] = node_id
    if not active:
        node["active"] = False
    if children:
        node["children"] = children
    return node


def label(name, node_id, position, size_m, pixels, text, font, color, rotation=None):
    """A world-space text facing the holder (-Z), `size_m` wide and high, laid out in `pixels`."""
    scale = size_m[0] / pixels[0]
    node = {"name": name + "Canvas", "position": r3(position), "scale": r3((scale, scale, scale)),
            "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 1},
                           {"type": "RectTransform", "sizeDelta": list(pixels)}],
            "children": [{"name": name, "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": text, "fontSize": font, "color": list(color), "raycastTarget": False}]}]}
    if node_id:
        node["children"][0]["id"] = node_id
    if rotation:
        node["rotation"] = rotation
    return node


def tool(name, size, components, children):
    """The common frame: networked, heard, a box collider of `size`, the body model as child "Model"."""
    return {
        "name": name,
        "components": [{"type": "NetworkView"}, {"type": "NetworkTransform"}] + components[:1] +
                      [{"type": "BoxCollider", "size": r3(size), "navigationStatic": False}] + components[1:],
        "children": [{"name": "Model", "components": [renderer(f"Meshes/Tools/{name}")]}] + children,
    }


# ---- the tools ----
# Each returns (template, body mesh, collider size).


def emf_reader():
    size = (0.08, 0.03, 0.16)
    m = meshlib.Mesh()
    m.box((0, -0.002, 0), (0.08, 0.026, 0.16), DARK)                    # the case, y -0.015 .. 0.011
    m.box((0, 0.012, -0.045), (0.066, 0.002, 0.05), BLACK)              # the lights' strip
    m.box((0, 0.012, 0.035), (0.056, 0.002, 0.06), LIGHT)               # the needle's dial
    m.box((0, 0.0125, 0.035 - 0.027), (0.006, 0.005, 0.006), GREY)      # the needle's pivot, top at 0.015
    light_x = [-0.024, -0.012, 0, 0.012, 0.024]
    for x in light_x:
        m.box((x, 0.0133, -0.045), (0.008, 0.003, 0.012), UNLIT)        # dark, just below the lit ones
    mats = ["LightGreen", "LightGreen", "LightYellow", "LightOrange", "LightRed"]
    lights = [part(f"Light{i + 1}", (x, 0.0136, -0.045), (0.0084, 0.0028, 0.0124), f"Materials/Tools/{mats[i]}",
                   node_id=f"light{i + 1}", active=False) for i, x in enumerate(light_x)]
    # The needle turns about the dial's pivot, in the top's plane: its object's local Z is turned to
    # point up, so the component's turn about Z sweeps it across the dial.
    needle = {"name": "Dial", "position": [0, 0.0135, round(0.035 - 0.027, 5)], "rotation": [90, 0, 0],
              "children": [{"name": "Arrow", "id": "arrow", "children": [
                  part("Needle", (0, 0.022, 0), (0.0025, 0.044, 0.001), "Materials/Tools/Needle")]}]}
    template = tool("EMFReader", size, [
        audio_source(),
        {"type": "EMFReader", "targetEvidence": "EMFReader", "checkRadius": 4, "arrow": "#arrow",
         "lights": [f"#light{i + 1}" for i in range(5)],
         "particlesWhenBroken": "#sparks", "emfBrokenAudioSource": "#brokenNoise"},
    ], [needle] + lights + [
        {"name": "Sparks", "id": "sparks", "position": [0, 0.02, 0.06], "components": [{"type": "ParticleSystem"}]},
        {"name": "BrokenNoise", "id": "brokenNoise", "position": [0, 0, 0], "components": [
            audio_source(clip="GameSounds/Radio_hiss", loop=True)]},
    ])
    return template, m, size


def incense():
    size = (0.04, 0.04, 0.3)
    m = meshlib.Mesh()
    # A bundle of dried sage bound with string, its lit end to the front.
    m.cylinder((0, 0, -0.03), 0.016, 0.24, (0.45, 0.5, 0.35), axis="z", radius_end=0.02, segments=12)
    m.cylinder((0, 0, 0.135), 0.02, 0.03, (0.3, 0.25, 0.2), axis="z", segments=12)
    for z in (-0.1, -0.04, 0.02, 0.08):
        m.cylinder((0, 0, z), 0.0195, 0.006, (0.85, 0.8, 0.7), axis="z", segments=12)
    m.box((0, 0, -0.15 + 0.003), (0.04, 0.04, 0.006), (0.45, 0.5, 0.35))  # the cut end, squared off
    m.box((0, 0, 0.147), (0.04, 0.04, 0.006), (0.2, 0.18, 0.16))
    template = tool("Incense", size, [
        audio_source(),
        {"type": "Incense", "targetEvidence": "Sign", "smoke": "#smoke"},
    ], [{"name": "Smoke", "id": "smoke", "position": [0, 0, 0.16], "components": [{"type": "ParticleSystem"}]}])
    return template, m, size


def note():
    size = (0.2, 0.02, 0.28)
    m = meshlib.Mesh()
    # The closed notebook's cover is the body; the open one is its own model, shown instead.
    m.box((0, -0.0001, 0), (0.2, 0.0198, 0.28), COVER)
    m.box((0, 0.00985, -0.1), (0.18, 0.0003, 0.03), (0.85, 0.8, 0.55))  # the label on the cover, top at 0.01
    m.box((-0.1 + 0.004, 0, 0), (0.008, 0.02, 0.28), SILVER)                  # the spiral's side
    open_book = meshlib.Mesh()
    open_book.box((0, -0.005, 0), (0.2, 0.01, 0.28), COVER)
    open_book.box((0.002, 0.0045, 0), (0.192, 0.009, 0.272), PAPER)            # pages, top at 0.009
    for i in range(8):
        open_book.box((0.01, 0.00905, 0.11 - i * 0.03), (0.16, 0.0001, 0.0012), (0.55, 0.65, 0.85))  # rules
    open_book.box((-0.1 + 0.004, 0, 0), (0.008, 0.02, 0.28), SILVER)
    signs = [part(f"Sign{i}", (0.01, 0.0095, z), (0.12, 0.001, 0.03), "Materials/Tools/Ink",
                  node_id=f"sign{i}", active=False) for i, z in enumerate((0.07, 0.0, -0.07))]
    template = tool("Note", size, [
        audio_source(),
        {"type": "Note", "targetEvidence": "Sign", "signs": ["#sign0", "#sign1", "#sign2"],
         "bookClose": "#bookClose", "bookOpen": "#bookOpen"},
    ], [
        {"name": "BookClose", "id": "bookClose", "position": [0, 0, 0], "children": []},
        {"name": "BookOpen", "id": "bookOpen", "active": False, "position": [0, 0, 0],
         "components": [renderer("Meshes/Tools/NoteOpen")], "children": signs},
    ])
    # The closed look is the body itself: it hides while open.
    model = template["children"].pop(0)
    template["children"][0]["components"] = model["components"]
    return template, m, size, open_book


def photo_camera():
    size = (0.14, 0.1, 0.08)
    m = meshlib.Mesh()
    m.box((0, -0.01, -0.01), (0.14, 0.08, 0.06), DARK)                    # body: y -0.05 .. 0.03, z -0.04 .. 0.02
    m.cylinder((0.02, -0.01, 0.03), 0.03, 0.02, GREY, axis="z")           # lens barrel to z 0.04
    m.cylinder((0.02, -0.01, 0.0395), 0.022, 0.001, (0.1, 0.15, 0.25), axis="z")
    m.box((-0.045, 0.04, -0.01), (0.035, 0.02, 0.04), GREY)               # flash housing, top at 0.05
    m.box((-0.045, 0.04, 0.0105), (0.03, 0.014, 0.001), (0.85, 0.85, 0.8))
    m.cylinder((0.05, 0.035, -0.01), 0.008, 0.01, (0.7, 0.1, 0.1))        # shutter button
    m.box((0, -0.005, -0.0395), (0.1, 0.062, 0.001), BLACK)               # the screen's frame on the back
    template = tool("PhotoCamera", size, [
        audio_source(),
        {"type": "PhotoCamera", "targetEvidence": "HandPrints", "mustBeConfigurator": True,
         "resultView": "#screen", "counter": "#counter", "camera": "#renderCamera", "targetCamPos": "#lens",
         "flash": "#flash"},
    ], [
        # The back: the last photo and the count, facing the holder.
        {"name": "Back", "position": [0, -0.005, -0.0402], "scale": [0.0002, 0.0002, 0.0002],
         "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 1},
                        {"type": "RectTransform", "sizeDelta": [480, 290]}],
         "children": [
             {"name": "Screen", "id": "screen", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.7, 1], "sizeDelta": [-16, -16]},
                 {"type": "Image", "color": [0.8, 0.82, 0.85, 1], "raycastTarget": False}]},
             {"name": "Counter", "id": "counter", "components": [
                 {"type": "RectTransform", "anchorMin": [0.7, 0.5], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "Text", "text": "0/4", "fontSize": 72, "color": [1, 1, 1, 1], "raycastTarget": False}]},
         ]},
        part("Flash", (-0.045, 0.04, 0.0108), (0.031, 0.015, 0.0012), "Materials/Tools/Flash", node_id="flash",
             active=False, children=[{"name": "FlashLight", "position": [0, 0, 0.02], "components": [
                 {"type": "Light", "color": [1, 1, 0.95], "intensity": 3, "range": 8, "spotAngle": 80}]}]),
        {"name": "Lens", "id": "lens", "position": [0.02, -0.01, 0.05]},
        {"name": "RenderCamera", "id": "renderCamera", "active": False, "position": [0.02, -0.01, 0.05],
         "components": [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.05, "farClipPlane": 100}]},
    ])
    return template, m, size


def radio():
    size = (0.12, 0.2, 0.06)
    m = meshlib.Mesh()
    m.box((0, -0.02, 0.0005), (0.12, 0.16, 0.059), DARK)                  # body: y -0.1 .. 0.06, z -0.029 .. 0.03
    m.cylinder((0.04, 0.08, 0.0), 0.005, 0.04, GREY, segments=10)         # antenna to 0.1
    m.cylinder((-0.035, 0.065, 0.0), 0.008, 0.01, GREY, segments=12)      # tuning knob
    for i in range(6):                                                    # speaker grille on the back
        m.box((0, -0.07 + i * 0.01, -0.0292), (0.08, 0.004, 0.0004), BLACK)
    m.box((0, 0.03, -0.0295), (0.09, 0.035, 0.001), UNLIT)                # the panel while off, to -0.03
    template = tool("Radio", size, [
        audio_source(clip="GameSounds/Radio_hiss", loop=True),
        {"type": "Radio", "targetEvidence": "Radio", "panel": "#panel"},
    ], [
        {"name": "Panel", "id": "panel", "active": False, "children": [
            part("Glow", (0, 0.03, -0.03005), (0.09, 0.035, 0.0001), "Materials/Tools/RadioPanel"),
            label("Frequency", None, (0, 0.03, -0.0303), (0.086, 0.03), (340, 120), "FM 88.6  SCAN", 52,
                  (0.25, 0.1, 0.02, 1)),
        ]},
    ])
    return template, m, size


def sedative():
    size = (0.06, 0.14, 0.06)
    m = meshlib.Mesh()
    m.cylinder((0, -0.02, 0), 0.0295, 0.1, (0.55, 0.35, 0.2), segments=20)  # amber bottle, y -0.07 .. 0.03
    m.cylinder((0, -0.02, 0), 0.03, 0.05, (0.92, 0.92, 0.88), segments=20)  # label
    m.cylinder((0, 0.04, 0), 0.02, 0.02, (0.55, 0.35, 0.2), segments=16)  # neck
    m.cylinder((0, 0.06, 0), 0.024, 0.02, (0.9, 0.9, 0.92), segments=16)  # cap to 0.07
    template = tool("Sedative", size, [
        audio_source(),
        {"type": "Sedative", "targetEvidence": "TempBelowZero", "usageCount": 1, "isAdItem": False},
    ], [])
    return template, m, size


def termometr():
    size = (0.05, 0.18, 0.04)
    m = meshlib.Mesh()
    m.box((0, -0.02, 0.001), (0.05, 0.14, 0.038), YELLOW)                 # grip: y -0.09 .. 0.05, z -0.018 .. 0.02
    m.box((0, 0.025, -0.018), (0.046, 0.045, 0.002), BLACK)               # the screen's frame
    m.box((0, 0.025, -0.01945), (0.038, 0.03, 0.0009), UNLIT)             # the screen while off, to -0.0199
    m.box((0, -0.03, -0.019), (0.02, 0.012, 0.002), GREY)                 # the button, to -0.02
    m.cylinder((0, 0.065, 0.001), 0.012, 0.03, GREY, segments=12)         # the sensor head to 0.08
    m.cylinder((0, 0.085, 0.001), 0.004, 0.01, SILVER, segments=8)        # probe tip to 0.09
    template = tool("Termometr", size, [
        audio_source(),
        {"type": "Termometr", "targetEvidence": "TempBelowZero", "usualTemp": {"x": 15, "y": 22},
         "ghostTemp": {"x": 3, "y": 9}, "clueTemp": {"x": -8, "y": -1}, "checkRadius": 4, "text": "#reading",
         "panel": "#panel"},
    ], [
        {"name": "Panel", "id": "panel", "active": False, "children": [
            part("Glow", (0, 0.025, -0.01995), (0.038, 0.03, 0.0001), "Materials/Tools/Screen"),
            label("Reading", "reading", (0, 0.025, -0.0203), (0.038, 0.03), (190, 150), "", 96, (0.02, 0.08, 0.03, 1)),
        ]},
    ])
    return template, m, size


def uv_lamp():
    size = (0.06, 0.06, 0.24)
    m = meshlib.Mesh()
    m.cylinder((0, 0, -0.03), 0.022, 0.18, DARK, axis="z", segments=16)   # handle: z -0.12 .. 0.06
    m.cylinder((0, 0, 0.075), 0.022, 0.03, DARK, axis="z", radius_end=0.03, segments=16)
    m.cylinder((0, 0, 0.10475), 0.03, 0.0295, GREY, axis="z", segments=16)  # head to z 0.1195
    m.cylinder((0, 0, 0.1195), 0.026, 0.001, (0.25, 0.15, 0.4), axis="z", segments=16)  # lens, dark while off
    m.box((0, 0.023, -0.04), (0.012, 0.004, 0.02), (0.5, 0.2, 0.8))       # switch
    template = tool("UVLamp", size, [
        audio_source(),
        {"type": "UVLamp", "targetEvidence": "HandPrints", "light": "#uvLight"},
    ], [
        {"name": "UVLight", "id": "uvLight", "active": False, "position": [0, 0, 0.13], "components": [
            {"type": "Light", "ultraviolet": True, "color": [0.45, 0.2, 1.0], "range": 6, "spotAngle": 35}],
         "children": [{"name": "Glow", "position": [0, 0, -0.0103], "scale": [0.052, 0.052, 0.0008],
                       "components": [renderer("Sphere", "Materials/Tools/UVGlow")]},
                      # The switch lit, where the holder sees it (the lens faces away).
                      part("SwitchLit", (0, 0.0231, -0.17), (0.0124, 0.0042, 0.0204), "Materials/Tools/UVGlow")]},
    ])
    return template, m, size


# ---- output ----


write = common.writer(ROOT)


def main():
    for make in (emf_reader, incense, note, photo_camera, radio, sedative, termometr, uv_lamp):
        out = make()
        template, mesh, size = out[0], out[1], out[2]
        name = template["name"]
        meshlib.check_bounds(name, mesh, size)
        write(f"ToolItemsSkins/{name}.prefab.json", template)
        os.makedirs(os.path.join(ROOT, "Meshes/Tools"), exist_ok=True)
        meshlib.write_gltf(os.path.join(ROOT, f"Meshes/Tools/{name}.gltf"), mesh)
        if len(out) > 3:
            meshlib.check_bounds(name + "Open", out[3], size)
            meshlib.write_gltf(os.path.join(ROOT, f"Meshes/Tools/{name}Open.gltf"), out[3])
    write(f"{BODY_MATERIAL}.asset.json", {"type": "Material", "fields": {"shader": "Standard", "color": [1, 1, 1]}})
    write("Materials/Tools/Needle.asset.json", {"type": "Material", "fields": {"shader": "Standard",
                                                                               "color": [0.8, 0.1, 0.08]}})
    write("Materials/Tools/Ink.asset.json", {"type": "Material", "fields": {"shader": "Standard",
                                                                            "color": [0.1, 0.1, 0.25]}})
    for name, (color, glow) in LIT.items():
        write(f"Materials/Tools/{name}.asset.json", {"type": "Material", "fields": {
            "shader": "Standard", "color": color, "emissionColor": glow, "keywords": ["_EMISSION"]}})

