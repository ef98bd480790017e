"""Builds the four hunters' skins as figures of primitives, and their materials.

Writes, under content/:
  Skins/Hunter_*.prefab.json       a skin: body first (the skinned part the game reads), head, limbs, hair
  Materials/Skins/*.asset.json      one material per hunter and part, in the hunter's colours

Run it again after changing the table below; the output depends on nothing but this file. Units are
metres; a figure stands on its origin facing +z, about 1.8 m tall.
"""

from . import common

ROOT = common.CONTENT

# Name, voice label (names the folder of phrase sounds), jacket, trousers, skin, hair.
HUNTERS = [
    ("Anna", "Female", [0.62, 0.16, 0.14], [0.18, 0.2, 0.28], [0.93, 0.76, 0.64], [0.55, 0.3, 0.12]),
    ("Boris", "Male", [0.2, 0.34, 0.2], [0.26, 0.22, 0.18], [0.87, 0.7, 0.58], [0.15, 0.12, 0.1]),
    ("Chen", "Male", [0.16, 0.3, 0.56], [0.15, 0.15, 0.17], [0.9, 0.75, 0.58], [0.05, 0.05, 0.06]),
    ("Dana", "Female", [0.85, 0.62, 0.16], [0.3, 0.3, 0.32], [0.55, 0.38, 0.26], [0.2, 0.12, 0.08]),
]

# Part name: (mesh, position, scale, colour slot). The body comes first: the game reads a skin's first
# skinned renderer.
PARTS = [
    ("Body", "Capsule", (0, 1.15, 0), (0.42, 0.42, 0.26), "jacket"),
    ("LegLeft", "Capsule", (-0.11, 0.45, 0), (0.16, 0.45, 0.16), "trousers"),
    ("LegRight", "Capsule", (0.11, 0.45, 0), (0.16, 0.45, 0.16), "trousers"),
    ("ArmLeft", "Capsule", (-0.29, 1.12, 0), (0.12, 0.33, 0.12), "jacket"),
    ("ArmRight", "Capsule", (0.29, 1.12, 0), (0.12, 0.33, 0.12), "jacket"),
]


def material(color):
    fields = {"shader": "Standard", "color": color}
    return {"type": "Material", "fields": fields}


def skin(name, sex):
    mat = f"Materials/Skins/{name}"
    children = [{"name": part, "position": list(pos), "scale": list(scale),
                 "components": [{"type": "SkinnedMeshRenderer", "mesh": mesh, "material": f"{mat}_{slot}"}]}
                for part, mesh, pos, scale, slot in PARTS]
    children.insert(1, {"name": "Head", "id": "head", "position": [0, 1.72, 0], "scale": [0.26, 0.3, 0.26],
                        "components": [{"type": "SkinnedMeshRenderer", "mesh": "Sphere", "material": f"{mat}_skin"}],
                        "children": [{"name": "Hair", "position": [0, 0.3, -0.06], "scale": [1.08, 0.55, 1.05],
                                      "components": [{"type": "SkinnedMeshRenderer", "mesh": "Sphere",
                                                      "material": f"{mat}_hair"}]}]})
    children += [
        {"name": "RightHand", "id": "rightHand", "position": [0.32, 1.05, 0.15], "components": [{"type": "HandPoint"}]},
        {"name": "LeftHand", "id": "leftHand", "position": [-0.32, 1.05, 0.15]},
    ]
    return {
        "name": f"Hunter_{name}",
        "components": [{"type": "SkinData", "_skinHead": "#head", "_sex": sex},
                       {"type": "Animator", "controller": "Animations/PlayerSkin"}],
        "children": children,
    }


write = common.writer(ROOT, indent=2)


def main():
    for name, sex, jacket, trousers, skin_tone, hair in HUNTERS:
        write(f"Skins/Hunter_{name}.prefab.json", skin(name, sex))
        for slot, color in (("jacket", jacket), ("trousers", trousers), ("skin", skin_tone), ("hair", hair)):
            write(f"Materials/Skins/{name}_{slot}.asset.json", material(color))

