"""Builds the location "ShadowVORN" from the compact layout below.

Writes, under content/:
  Scenes/ShadowVORN.scene.json         the house, the yard, the truck and the location's objects
  Locations/ShadowVORN.asset.json      the location on offer
  Prefabs/House/*.prefab.json          door, wardrobe door, light switch, lamp, wardrobe and closet
  Materials/House/*.asset.json         the surfaces the scene names
  Lighting/ShadowVORN/*                the two baked set-ups (lights on, lights off): light maps and probes
  GhostSkins/*.prefab.json             the ghost's looks, and Materials/Ghost/* for them
  Animations/Ghost*.asset.json         the ghost's walking and death-scare animation controllers

Run it again after changing the layout; the output depends on nothing but this file, so two runs give
identical files. Units are metres; +X is east, +Z is north, Y is up. The house stands on x 0..20, z 0..16
with its front door in the south wall; the truck waits in the yard to the south.
"""

import json
import math
import os

from . import common

ROOT = common.CONTENT

WALL_HEIGHT = 3.0
WALL_THICKNESS = 0.2
DOOR_WIDTH = 1.4  # interior and front doors: wide enough for the ghost's agent with room to spare
DOOR_HEIGHT = 2.2
WARDROBE_DOOR_WIDTH = 1.0
WARDROBE_HEIGHT = 2.2
SWITCH_HEIGHT = 1.3

# Scene view ids. 1 is the team hub, 15.. the tools and 100.. the loot (created by every member with
# fixed ids), so the scene's own views sit below 15.
VIEW_LOCATION_INITER = 3
VIEW_GHOST = 4
VIEW_SYSTEM_INTERACTIVE = 5
VIEW_GHOST_BODY = 6  # the body's position reaches the members through its own view
VIEW_ITEM_CART = 7
VIEW_CART_SELL_BUTTON = 8

# ---- layout ----

# Rooms: id, name, main box and further boxes as (x0, z0, x1, z1) floor rectangles (walls' centre lines),
# whether the ghost may start there, and the navigation points (x, z). The enumeration order below is the
# scene's: where two rooms touch, the one listed first owns the shared plane.
ROOMS = [
    (1, "Hall", (8, 0, 12, 6), [(0, 6, 20, 8)], False, [(10, 3.8), (3.5, 7), (16.5, 7)]),
    (2, "LivingRoom", (0, 0, 8, 6), [], True, [(2.5, 2.2), (5.5, 4.5), (1.6, 4.8)]),
    (3, "Kitchen", (12, 3, 20, 6), [(12, 0, 16, 3)], True, [(14, 1.5), (17, 4.2), (13.6, 4.8)]),
    (4, "Pantry", (16, 0, 20, 3), [], False, [(19, 1.0)]),
    (5, "Bedroom", (0, 8, 6, 16), [], True, [(1.5, 10), (3, 12.8), (5, 10)]),
    (6, "Bathroom", (6, 8, 10, 16), [], True, [(8, 11), (8, 14.5)]),
    (7, "Nursery", (10, 8, 14, 16), [], True, [(12, 11), (12, 14.5)]),
    (8, "Study", (14, 8, 20, 16), [], True, [(16, 11), (17.5, 13), (19, 10)]),
]

# Walls: (name, x0, z0, x1, z1, door gaps as centres along the wall). Axis-aligned segments on the walls'
# centre lines; a gap is DOOR_WIDTH wide.
WALLS = [
    ("South", 0, 0, 20, 0, [10]),
    ("North", 0, 16, 20, 16, []),
    ("West", 0, 0, 0, 16, []),
    ("East", 20, 0, 20, 16, []),
    ("LivingEast", 8, 0, 8, 6, [3]),
    ("KitchenWest", 12, 0, 12, 6, [4]),
    ("LivingNorth", 0, 6, 8, 6, []),
    ("KitchenNorth", 12, 6, 20, 6, []),
    ("PantryNorth", 16, 3, 20, 3, [18]),
    ("PantryWest", 16, 0, 16, 3, []),
    ("CorridorNorth", 0, 8, 20, 8, [3, 8, 12, 17]),
    ("BedroomEast", 6, 8, 6, 16, []),
    ("BathroomEast", 10, 8, 10, 16, []),
    ("NurseryEast", 14, 8, 14, 16, []),
]

# Doors in the gaps above: (name, id, wall axis "x" (wall runs along x) or "z", gap centre (x, z), the
# side the door swings to ("+" or "-" along the wall's normal), front door). The hinge is at the gap's
# low end along the wall.
DOORS = [
    ("FrontDoor", 1, "x", (10, 0), "+", True),
    ("LivingRoomDoor", 2, "z", (8, 3), "-", False),
    ("KitchenDoor", 3, "z", (12, 4), "+", False),
    ("PantryDoor", 4, "x", (18, 3), "-", False),
    ("BedroomDoor", 5, "x", (3, 8), "+", False),
    ("BathroomDoor", 6, "x", (8, 8), "+", False),
    ("NurseryDoor", 7, "x", (12, 8), "+", False),
    ("StudyDoor", 8, "x", (17, 8), "+", False),
]

# Havens: a wardrobe with two doors in the bedroom, a closet with one door in the study. Each: name,
# template, interior rectangle (x0, z0, x1, z1), doors (name, id, hinge (x, z), frame yaw, mirror).
HAVENS = [
    ("Wardrobe", "Prefabs/House/Wardrobe", (1.0, 15.0, 3.0, 15.9),
     [("WardrobeDoorLeft", 20, (1.0, 15.0), 0, False), ("WardrobeDoorRight", 21, (3.0, 15.0), 180, True)]),
    ("Closet", "Prefabs/House/Closet", (18.8, 15.0, 19.9, 15.9),
     [("ClosetDoor", 22, (18.85, 15.0), 0, False)]),
]

# Light switches, in the order the hunt finds them (the first is the one it operates): name, id,
# position on a wall face (x, z) and the direction it faces as a yaw.
SWITCHES = [
    ("HallSwitch", 50, (11.5, 0.1), 0),
    ("KitchenSwitch", 51, (12.1, 5.2), 90),
    ("CorridorSwitch", 52, (6.0, 6.1), 0),
    ("BedroomSwitch", 53, (1.2, 8.1), 0),
]

# Furniture: (name, x0, z0, x1, z1, height). Static level geometry the ghost walks around.
FURNITURE = [
    ("Sofa", 0.5, 0.3, 3.0, 1.1, 0.8),
    ("KitchenCounter", 17.0, 5.2, 19.8, 5.9, 0.9),
    ("Bed", 4.0, 12.5, 5.8, 15.8, 0.6),
    ("Bathtub", 8.6, 14.6, 9.8, 15.8, 0.6),
    ("Crib", 13.0, 14.8, 13.8, 15.8, 0.9),
    ("Desk", 15.0, 14.8, 17.0, 15.8, 0.8),
]

# Loot spawn points: (x, y, z, yaw).
LOOT_POINTS = [
    (1.5, 0.3, 4.5, 0), (6.5, 0.3, 1.0, 45), (13.0, 0.3, 0.8, 90), (18.5, 0.95, 5.55, 0),
    (17.2, 0.3, 0.6, 180), (0.8, 0.3, 12.0, 270), (5.0, 0.65, 13.5, 30), (9.3, 0.3, 13.8, 0),
    (10.8, 0.3, 15.2, 120), (13.2, 0.3, 9.0, 200), (16.0, 0.85, 15.3, 0), (8.7, 0.3, 7.5, 60),
    (3.5, 0.3, 3.0, 15), (7.0, 0.3, 5.0, 300), (14.5, 0.3, 4.5, 90), (19.0, 0.3, 1.5, 0),
    (2.5, 0.3, 9.5, 45), (7.5, 0.3, 10.0, 180), (12.5, 0.3, 12.0, 270), (18.5, 0.3, 11.5, 10),
]

# The truck in the yard: its floor rectangle and the sliding door in its north end.
TRUCK = {"x0": 8.7, "x1": 11.3, "z0": -13.0, "z1": -7.6, "height": 2.6, "door_x": 10.0, "door_width": 1.4}
PLAYER_SPAWNS = [(9.4, -9.0), (10.6, -9.0), (9.4, -10.5), (10.6, -10.5)]  # actor numbers 1..4

GROUND = (-15, -25, 35, 30)
# Every template under Prefabs/Loot (scripts/content/loot.py writes them), cheap to dear. The set-up draws
# from this list with repeats, so the carriable pieces are listed twice and the three too heavy to carry
# once: eighteen of the twenty points get an item, and what one can carry is worth well over the cart's
# target of $10000 for any team, though no handful of trips reaches it.
CARRIABLE_LOOT = ["Candlestick", "MusicBox", "GlassVase", "SilverTray", "BrassTelescope", "CrystalVase",
                  "MantelClock", "JewelleryBox", "PorcelainUrn", "Gramophone", "Painting"]
HEAVY_LOOT = ["Statue", "GrandfatherClock", "IronSafe"]
LOOT_TEMPLATES = CARRIABLE_LOOT * 2 + HEAVY_LOOT
LOOT_TO_SPAWN = 18
# The cart stands in the yard east of the truck's door, beside the path from the house, its sell button on
# the side that faces the path.
ITEM_CART = {"position": (13.2, 0.0, -6.2), "sell_button": (-0.88, 0.65, 0.0), "button_id": 101}
SCREAMER_STAGE = (100.0, 0.0, 100.0)

# ---- helpers ----


def r3(v):
    return [round(float(c), 4) for c in v]


def box_collider(size, center=(0, 0, 0), nav=True, trigger=False):
    c = {"type": "BoxCollider", "size": r3(size)}
    if any(center):
        c["center"] = r3(center)
    if not nav:
        c["navigationStatic"] = False
    if trigger:
        c["isTrigger"] = True
    return c


def renderer(material, mesh="Cube"):
    return {"type": "MeshRenderer", "mesh": mesh, "material": material}


def solid(name, x0, z0, x1, z1, y0, y1, material, nav=True):
    """A box from floor rectangle and heights, as one object with a collider and a renderer."""
    return {
        "name": name,
        "position": r3(((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)),
        "components": [box_collider((x1 - x0, y1 - y0, z1 - z0), nav=nav), renderer(material)],
    }


def wall_pieces(name, x0, z0, x1, z1, gaps):
    """Splits a wall segment at its door gaps; each piece is a box WALL_THICKNESS thick."""
    along_x = z0 == z1
    start, end = (x0, x1) if along_x else (z0, z1)
    # Exterior corners overlap by half a thickness so that the house has no cracks.
    start -= WALL_THICKNESS / 2
    end += WALL_THICKNESS / 2
    cuts = [start]
    for g in sorted(gaps):
        cuts += [g - DOOR_WIDTH / 2, g + DOOR_WIDTH / 2]
    cuts.append(end)
    pieces = []
    for i in range(0, len(cuts), 2):
        a, b = cuts[i], cuts[i + 1]
        if b - a < 1e-6:
            continue
        t = WALL_THICKNESS / 2
        if along_x:
            rect = (a, z0 - t, b, z0 + t)
        else:
            rect = (x0 - t, a, x0 + t, b)
        pieces.append(solid(f"{name}{i // 2}", *rect, 0, WALL_HEIGHT, "Materials/House/Wall"))
    return pieces


def tool_slots():
    """One place on the truck's table for each tool template (tools.py writes them before the house)."""
    return len(list((common.CONTENT / "ToolItemsSkins").glob("*.prefab.json")))


def point(name, x, y, z, yaw=0, node_id=None):
    node = {"name": name, "position": r3((x, y, z))}
    if yaw:
        node["rotation"] = [0, yaw, 0]
    if node_id:
        node["id"] = node_id
    return node


def slug(name):
    return name[0].lower() + name[1:]


# ---- prefabs ----


def door_prefab(width, height, wardrobe):
    """The hinge: its shut pose is its identity local rotation; the leaf hangs from it along local +x.

    The leaf's collider sits on the hinge itself (offset to the leaf's middle) so that the HUD's ray, which
    asks the object it hits, finds the Door; the child only draws the leaf."""
    door = {"type": "Door"}
    if wardrobe:
        door["isWardrobe"] = True
    return {
        "name": "Door",
        "components": [
            door,
            {"type": "AudioSource", "spatialBlend": 1, "minDistance": 1, "maxDistance": 15,
             "outputAudioMixerGroup": "SFX"},
            # Doors are not level geometry for the navigation mesh: the doorway stays open to walkers.
            box_collider((width, height, 0.05), (width / 2, height / 2, 0), nav=False),
        ],
        "children": [{
            "name": "Leaf",
            "position": r3((width / 2, height / 2, 0)),
            "scale": r3((width, height, 0.05)),
            "components": [renderer("Materials/House/Door")],
        }],
    }


def switch_prefab():
    return {
        "name": "LightSwitch",
        "components": [
            {"type": "LightSwitcher", "lightOn": "./On", "lightOff": "./Off"},
            {"type": "AudioSource", "spatialBlend": 1, "minDistance": 0.5, "maxDistance": 8,
             "outputAudioMixerGroup": "SFX"},
            box_collider((0.1, 0.16, 0.04), nav=False),
            renderer("Materials/House/Switch"),
        ],
        "children": [
            {"name": "On", "position": [0, 0.03, 0.025],
             "components": [renderer("Materials/House/SwitchOn", "Quad")]},
            {"name": "Off", "position": [0, -0.03, 0.025], "active": False,
             "components": [renderer("Materials/House/Switch", "Quad")]},
        ],
    }


def lamp_prefab():
    # The bulb's light shines while its glow does, so the light manager's switch (and a hunt) puts it out.
    light = {"type": "Light", "lightType": "Point", "color": [1.0, 0.82, 0.6], "intensity": 0.9, "range": 6.5,
             "glowMaterial": "Materials/House/Lamp"}
    return {"name": "Lamp", "components": [renderer("Materials/House/Lamp", "Sphere"), light]}


def haven_prefab(name, width, depth):
    """A hiding place's box and body, centred on its object; the scene adds its doors."""
    t = 0.05
    w, d, h = width, depth, WARDROBE_HEIGHT
    return {
        "name": name,
        "components": [{"type": "Haven", "bounds": {"center": [0, h / 2, 0], "size": r3((w, h, d))}}],
        "children": [
            solid("SideWest", -w / 2 - t, -d / 2, -w / 2, d / 2, 0, h, "Materials/House/Furniture"),
            solid("SideEast", w / 2, -d / 2, w / 2 + t, d / 2, 0, h, "Materials/House/Furniture"),
            solid("Top", -w / 2 - t, -d / 2, w / 2 + t, d / 2, h, h + t, "Materials/House/Furniture"),
        ],
    }


# ---- the scene ----


def door_node(name, door_id, hinge, frame_yaw, mirror=False, main=False, template="Prefabs/House/Door"):
    door = {"type": "Door", "_id": door_id}
    if mirror:
        door["mirror"] = True
    if main:
        door["isMain"] = True
    # The frame carries the wall's turn, so the hinge's shut pose stays its identity rotation.
    return {
        "name": name + "Frame",
        "position": r3((hinge[0], 0, hinge[1])),
        "rotation": [0, frame_yaw, 0],
        "children": [{"template": template, "name": name, "id": slug(name), "components": [door]}],
    }


def doors():
    nodes = []
    for name, door_id, axis, (cx, cz), side, main in DOORS:
        if axis == "x":
            hinge = (cx - DOOR_WIDTH / 2, cz)
            yaw = 0  # leaf along +x; opening +90 swings it towards -z, mirrored towards +z
            mirror = side == "+"
        else:
            hinge = (cx, cz - DOOR_WIDTH / 2)
            yaw = -90  # leaf along +z; opening +90 swings it towards +x, mirrored towards -x
            mirror = side == "-"
        nodes.append(door_node(name, door_id, hinge, yaw, mirror, main))
    return nodes


def rooms():
    nodes = []
    for room_id, name, main, extra, spawn, nav in ROOMS:
        ox, oz = (main[0] + main[2]) / 2, (main[1] + main[3]) / 2

        def box(rect):
            x0, z0, x1, z1 = rect
            return {"center": r3(((x0 + x1) / 2 - ox, WALL_HEIGHT / 2, (z0 + z1) / 2 - oz)),
                    "size": r3((x1 - x0, WALL_HEIGHT, z1 - z0))}

        points = [point(f"NavPoint{i}", x - ox, 0, z - oz) for i, (x, z) in enumerate(nav)]
        room = {"type": "Room", "_id": room_id, "allowGhostSpawn": spawn, "floorLevel": 0,
                "navigationPoints": [f"./NavPoint{i}" for i in range(len(nav))], "bounds": box(main)}
        if extra:
            room["additionalBounds"] = [box(b) for b in extra]
        nodes.append({"name": name, "id": "room" + name, "position": r3((ox, 0, oz)), "components": [room],
                      "children": points})
    return nodes


def havens():
    nodes = []
    for name, template, (x0, z0, x1, z1), leaves in HAVENS:
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        children = []
        for door_name, door_id, (hx, hz), yaw, mirror in leaves:
            node = door_node(door_name, door_id, (hx - cx, hz - cz), yaw, mirror,
                             template="Prefabs/House/WardrobeDoor")
            children.append(node)
        nodes.append({
            "template": template, "name": name, "id": slug(name), "position": r3((cx, 0, cz)),
            "components": [{"type": "Haven", "doors": ["#" + slug(d[0]) for d in leaves]}],
            "children": children,
        })
    return nodes


def switches():
    nodes = []
    for name, switch_id, (x, z), yaw in SWITCHES:
        nodes.append({"template": "Prefabs/House/LightSwitch", "name": name, "id": slug(name),
                      "position": r3((x, SWITCH_HEIGHT, z)), "rotation": [0, yaw, 0],
                      "components": [{"type": "LightSwitcher", "_id": switch_id}]})
    return nodes


def lamps():
    nodes = []
    for _, name, main, _, _, _ in ROOMS:
        nodes.append({"template": "Prefabs/House/Lamp", "name": name + "Lamp",
                      "position": r3(((main[0] + main[2]) / 2, WALL_HEIGHT - 0.15, (main[1] + main[3]) / 2))})
    return nodes


def house():
    walls = []
    for name, x0, z0, x1, z1, gaps in WALLS:
        walls += wall_pieces("Wall" + name, x0, z0, x1, z1, gaps)
    furniture = [solid(n, x0, z0, x1, z1, 0, h, "Materials/House/Furniture") for n, x0, z0, x1, z1, h in FURNITURE]
    return {
        "name": "HOUSE",
        "children": [
            {"name": "Rooms", "children": rooms()},
            {"name": "Walls", "children": walls},
            {"name": "Doors", "children": doors()},
            {"name": "Havens", "children": havens()},
            {"name": "LightSwitches", "children": switches()},
            {"name": "Lamps", "children": lamps()},
            {"name": "Furniture", "children": furniture},
        ],
    }


def truck():
    t = TRUCK
    x0, x1, z0, z1, h = t["x0"], t["x1"], t["z0"], t["z1"], t["height"]
    th = 0.1
    dx0, dx1 = t["door_x"] - t["door_width"] / 2, t["door_x"] + t["door_width"] / 2
    body = [
        solid("SideWest", x0 - th, z0, x0, z1, 0, h, "Materials/House/Truck"),
        solid("SideEast", x1, z0, x1 + th, z1, 0, h, "Materials/House/Truck"),
        solid("Back", x0 - th, z0 - th, x1 + th, z0, 0, h, "Materials/House/Truck"),
        solid("FrontWest", x0 - th, z1, dx0, z1 + th, 0, h, "Materials/House/Truck"),
        solid("FrontEast", dx1, z1, x1 + th, z1 + th, 0, h, "Materials/House/Truck"),
        solid("Roof", x0 - th, z0 - th, x1 + th, z1 + th, h, h + th, "Materials/House/Truck"),
    ]
    table_z0, table_z1 = z0 + 0.2, z0 + 1.0
    # Two rows across the table, as many columns as the tools need, half a metre apart while they fit.
    columns = math.ceil(tool_slots() / 2)
    step = min(0.5, 2.0 / columns)
    left = (x0 + x1) / 2 - step * (columns - 1) / 2
    tool_points = []
    for i in range(tool_slots()):
        col, row = i % columns, i // columns
        tool_points.append(point(f"ToolPosition{i}", left + step * col, 0.95, table_z0 + 0.2 + 0.4 * row))
    door_z = z1 + th + 0.05
    return {
        "name": "Truck",
        "id": "truck",
        "components": [{"type": "AudioSource", "clip": "GameSounds/Truck_Engine", "loop": True,
                        "spatialBlend": 1, "minDistance": 2, "maxDistance": 40, "outputAudioMixerGroup": "SFX"}],
        "children": [
            {"name": "Body", "children": body},
            {"name": "TruckDoor", "id": "truckDoor", "position": r3((t["door_x"], 1.2, door_z)),
             # The slide moves it along x; the doorway stays navigation space whether it is open or shut.
             "components": [box_collider((t["door_width"], 2.4, 0.06), nav=False), renderer("Materials/House/Truck")]},
            {"name": "EnterBlock", "id": "enterBlock", "active": False, "position": r3((t["door_x"], 1.2, door_z + 0.3)),
             "components": [box_collider((t["door_width"] + 0.4, 2.4, 0.2), nav=False)]},
            {"name": "TruckPanel", "id": "truckPanel", "position": r3((x1 - 0.05, 1.3, z1 - 1.0)), "rotation": [0, -90, 0],
             "components": [
                 {"type": "LeaveGame", "_id": 100, "truckAudioSource": "#truck", "truckDoor": "#truckDoor",
                  "enterBlockCollider": "#enterBlock"},
                 {"type": "AudioSource", "spatialBlend": 1, "minDistance": 0.5, "maxDistance": 10,
                  "outputAudioMixerGroup": "SFX"},
                 box_collider((0.4, 0.3, 0.05), nav=False), renderer("Materials/House/Switch")]},
            {"name": "ToolTable", "position": r3(((x0 + x1) / 2, 0.45, (table_z0 + table_z1) / 2)),
             "components": [box_collider((2.0, 0.9, table_z1 - table_z0)), renderer("Materials/House/Furniture")]},
            {"name": "ToolPositions", "children": tool_points},
            {"name": "PlayerSpawnPoints",
             "children": [point(f"PlayerSpawn{i + 1}", x, 0, z, 180, node_id=f"playerSpawn{i + 1}")
                          for i, (x, z) in enumerate(PLAYER_SPAWNS)]},
        ],
    }


def ghost():
    return {
        "name": "Ghost",
        "id": "ghost",
        "components": [
            {"type": "NetworkView", "viewId": VIEW_GHOST},
            {"type": "Ghost", "isRandomProfile": True, "presenter": "#ghostBody", "EMFBrokenZone": "#emfBrokenZone",
             "screamerScene": "#screamerStage", "ghostWalkingController": "Animations/GhostWalking",
             "screamer": "Animations/GhostScreamer"},
            {"type": "GhostSync"},
        ],
        "children": [{
            "name": "GhostBody", "id": "ghostBody", "position": r3((ROOMS[0][5][0][0], 0, ROOMS[0][5][0][1])),
            "components": [
                {"type": "NetworkView", "viewId": VIEW_GHOST_BODY},
                {"type": "NetworkTransform"},
                {"type": "GhostPresenter"},
                # The kind's speed replaces this at set-up; the hunt adds to it.
                {"type": "NavMeshAgent", "speed": 1.5, "acceleration": 8, "angularSpeed": 360, "stoppingDistance": 0.1},
                {"type": "AudioSource", "spatialBlend": 1, "minDistance": 1, "maxDistance": 25,
                 "outputAudioMixerGroup": "SFX"},
            ],
            "children": [{
                # Follows the ghost: an EMF reader brought near the hunting ghost breaks.
                "name": "EMFBrokenZone", "id": "emfBrokenZone", "active": False,
                "components": [{"type": "EMFBrokenZone"}, box_collider((8, 3, 8), (0, 1.5, 0), nav=False, trigger=True)],
            }],
        }],
    }


def screamer_stage():
    x, y, z = SCREAMER_STAGE
    return {
        "name": "ScreamerStage",
        "id": "screamerStage",
        "position": r3((x, y, z)),
        "components": [
            {"type": "ScreamerScene", "ghostPosition": "./GhostPosition"},
            {"type": "AudioSource", "outputAudioMixerGroup": "SFX"},
        ],
        "children": [
            {"name": "Floor", "position": [0, -0.1, 0],
             "components": [box_collider((6, 0.2, 6), nav=False), renderer("Materials/House/Floor")]},
            {"name": "GhostPosition", "position": [0, 0, 1.3], "rotation": [0, 180, 0]},
            # Off until the scare: the stage's camera must not draw over the player's view.
            {"name": "StageCamera", "active": False, "position": [0, 1.6, 0],
             "components": [{"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.05, "farClipPlane": 20, "depth": 10}]},
        ],
    }


def location_initer():
    # Indexed by actor number, which starts at 1: slot 0 repeats the first point so that no index is empty.
    spawns = ["#playerSpawn1"] + [f"#playerSpawn{i + 1}" for i in range(len(PLAYER_SPAWNS))]
    return {
        "name": "LocationIniter", "id": "locationIniter",
        "components": [
            {"type": "NetworkView", "viewId": VIEW_LOCATION_INITER},
            {"type": "LocationIniter", "camera": "#overviewCamera", "systemInteractive": "#systemInteractive",
             "roomManager": "#roomManager", "windowsManager": "#windowsManager", "ghost": "#ghost",
             "playerTemplate": "Prefabs/Player",
             "playerPositions": spawns,
             "toolsPositions": [f"#truck/ToolPositions/ToolPosition{i}" for i in range(tool_slots())],
             "weightedItemTemplates": [f"Prefabs/Loot/{n}" for n in LOOT_TEMPLATES],
             "weightedItemSpawnPoints": [f"#lootSpawnPoints/LootSpawn{i}" for i in range(len(LOOT_POINTS))],
             "numberOfWeightedItemsToSpawn": LOOT_TO_SPAWN, "randomizeSpawnPositions": True},
        ],
    }


def item_cart():
    """The cart and its sell button, from their templates, with the scene's fixed view ids."""
    c = ITEM_CART
    return {
        "name": "ItemCart", "id": "itemCart", "template": "Prefabs/Cart/ItemCart", "position": r3(c["position"]),
        "components": [{"type": "NetworkView", "viewId": VIEW_ITEM_CART},
                       {"type": "ItemCart", "ghostSync": "#ghost", "sellButtonObject": "#cartSellButton"}],
        "children": [{
            "name": "CartSellButton", "id": "cartSellButton", "template": "Prefabs/Cart/CartSellButton",
            "position": r3(c["sell_button"]),
            "components": [{"type": "NetworkView", "viewId": VIEW_CART_SELL_BUTTON},
                           {"type": "CartSellButton", "_id": c["button_id"], "itemCart": "#itemCart"}],
        }],
    }


def scene():
    gx0, gz0, gx1, gz1 = GROUND
    objects = [
        {"name": "Ground", "position": r3(((gx0 + gx1) / 2, -0.1, (gz0 + gz1) / 2)),
         "components": [box_collider((gx1 - gx0, 0.2, gz1 - gz0)), renderer("Materials/House/Floor")]},
        # The mesh is built as the scene loads, from the level alone, before tools and loot are laid out.
        {"name": "NavMeshSurface", "components": [{"type": "NavMeshSurface", "agentRadius": 0.3, "agentHeight": 1.8}]},
        house(),
        truck(),
        item_cart(),
        {"name": "LootSpawnPoints", "id": "lootSpawnPoints",
         "children": [point(f"LootSpawn{i}", x, y, z, yaw) for i, (x, y, z, yaw) in enumerate(LOOT_POINTS)]},
        {"name": "OverviewCamera", "id": "overviewCamera", "tag": "MainCamera", "position": [10, 14, -16],
         "rotation": [40, 0, 0], "components": [{"type": "Camera", "fieldOfView": 60, "farClipPlane": 200}]},
        ghost(),
        screamer_stage(),
        {"name": "RoomManager", "id": "roomManager", "components": [{"type": "RoomManager"}]},
        {"name": "LightManager", "id": "lightManager",
         "components": [{"type": "LightManager", "emissionMaterial": "Materials/House/Lamp",
                         "customLightmapOn": "Lighting/ShadowVORN/LightsOn",
                         "customLightmapOff": "Lighting/ShadowVORN/LightsOff"}]},
        {"name": "SystemInteractive", "id": "systemInteractive",
         "components": [{"type": "NetworkView", "viewId": VIEW_SYSTEM_INTERACTIVE}, {"type": "SystemInteractive"}]},
        {"name": "WindowsManager", "id": "windowsManager", "components": [{"type": "WindowsManager"}]},
        location_initer(),
    ]
    return {
        "comment": "Generated by scripts/content/house.py from its layout tables; edit the script, not this file.",
        "objects": objects,
    }


# ---- materials and lighting ----

MATERIALS = {
    "Wall": {"color": [0.55, 0.52, 0.48], "mainTexture": "Textures/House/Wallpaper", "keywords": ["_WORLD_UV"]},
    "Floor": {"color": [0.35, 0.28, 0.22], "mainTexture": "Textures/House/Floor", "keywords": ["_WORLD_UV"]},
    "Door": {"color": [0.4, 0.25, 0.15], "mainTexture": "Textures/House/Floor", "keywords": ["_WORLD_UV"]},
    "Furniture": {"color": [0.3, 0.22, 0.16]},
    "Truck": {"color": [0.75, 0.75, 0.78]},
    "Switch": {"color": [0.9, 0.9, 0.85]},
    "SwitchOn": {"color": [1.0, 0.85, 0.4], "emissionColor": [1.0, 0.85, 0.4]},
    # The lamps glow while the lights are on: the light manager switches "_EMISSION" on this material.
    "Lamp": {"color": [1.0, 0.95, 0.8], "emissionColor": [1.0, 0.9, 0.6], "keywords": ["_EMISSION"]},
    "Ceiling": {"color": [0.8, 0.78, 0.74]},
    # The ghost's hand prints: seen only where an ultraviolet light falls.
    "HandPrint": {"shader": "UVReveal", "color": [0.35, 1.0, 0.55, 0.9], "mainTexture": "Textures/House/HandPrint"},
}

LIGHTMAP_SIZE = 16
LIGHTMAP_SLOTS = ["House", "Yard"]


# ---- surface textures (greys and near-whites: the material's colour tints them) ----

TEXTURE_SIZE = 64


def grain(n):
    """A fixed pseudo-random value in 0..1 for an integer, the same on every machine."""
    n = (n * 2654435761) & 0xFFFFFFFF
    n ^= n >> 15
    n = (n * 2246822519) & 0xFFFFFFFF
    return ((n ^ (n >> 13)) & 0xFFFF) / 65535.0


def floor_texture():
    """Planks along x, four to a tile, each a shade of its own, with grain and dark seams."""
    plank = TEXTURE_SIZE // 4

    def pixel(x, y):
        row = y // plank
        offset = int(grain(row) * TEXTURE_SIZE)
        seam = y % plank == 0 or (x + offset) % TEXTURE_SIZE == 0
        shade = 0.78 + 0.2 * grain(row + 17) + 0.05 * math.sin((x + offset) * 0.45 + row) * math.sin(y * 1.3)
        v = 0.45 if seam else shade
        return (min(255, int(255 * v)), min(255, int(238 * v)), min(255, int(220 * v)))

    return common.png(TEXTURE_SIZE, TEXTURE_SIZE, pixel)


def wallpaper_texture():
    """Faint vertical stripes with a small diamond between them."""
    def pixel(x, y):
        stripe = x % 16
        v = 0.92 if stripe < 8 else 0.84
        cx, cy = (x % 16) - 12, (y % 16) - 8
        if abs(cx) + abs(cy) <= 2:
            v = 0.72
        return (int(255 * v), int(246 * v), int(232 * v))

    return common.png(TEXTURE_SIZE, TEXTURE_SIZE, pixel)


def handprint_texture():
    """A hand's print: palm, four fingers and a thumb, opaque where the hand touched."""
    shapes = [(32, 42, 13, 14)] + [(19 + 8.5 * i, 17 - (3 if i in (1, 2) else 0), 3.6, 10) for i in range(4)]
    thumb = (50, 36, 4, 9)

    def inside(x, y):
        for cx, cy, rx, ry in shapes:
            if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                return True
        # The thumb leans out from the palm.
        dx, dy = x - thumb[0], y - thumb[1]
        u, w = dx * 0.8 + dy * 0.6, -dx * 0.6 + dy * 0.8
        return (u / thumb[2]) ** 2 + (w / thumb[3]) ** 2 <= 1

    def pixel(x, y):
        if not inside(x, y):
            return (255, 255, 255, 0)
        v = 0.8 + 0.2 * grain(x * 131 + y)
        return (int(255 * v), int(255 * v), int(255 * v), 235)

    return common.png(TEXTURE_SIZE, TEXTURE_SIZE, pixel, alpha=True)


TEXTURES = {
    "Textures/House/Floor.png": floor_texture,
    "Textures/House/Wallpaper.png": wallpaper_texture,
    "Textures/House/HandPrint.png": handprint_texture,
}


def lightmap(on, slot, directional):
    warm, cold = (255, 214, 160), (22, 28, 48)
    base = warm if on else cold

    def pixel(x, y):
        if directional:
            # Dominant light direction packed into RGB (lamps overhead when on, the moon from the south-east
            # when off).
            return (128, 230, 128) if on else (170, 200, 96)
        # Light pools under the lamps: brighter in the middle of each texel row when on.
        fall = 1.0 - 0.5 * abs((x + 0.5) / LIGHTMAP_SIZE - 0.5) - 0.3 * abs((y + 0.5) / LIGHTMAP_SIZE - 0.5)
        scale = fall if on else 0.6 + 0.4 * fall
        scale *= 1.0 if slot == 0 else 0.8
        return tuple(min(255, int(round(c * scale))) for c in base)

    return common.png(LIGHTMAP_SIZE, LIGHTMAP_SIZE, pixel)


def probe_positions():
    pts = [((m[0] + m[2]) / 2, 1.5, (m[1] + m[3]) / 2) for _, _, m, _, _, _ in ROOMS]
    pts += [(10, 1.5, -5), ((TRUCK["x0"] + TRUCK["x1"]) / 2, 1.5, (TRUCK["z0"] + TRUCK["z1"]) / 2)]
    return pts


def probes(on):
    """Second-order spherical harmonics per probe: 9 columns (coefficients), 3 rows (red, green, blue)."""
    out = []
    for i, (x, _, z) in enumerate(probe_positions()):
        inside = 0 <= x <= 20 and 0 <= z <= 16
        if on:
            ambient = (0.85, 0.74, 0.58) if inside else (0.35, 0.38, 0.45)
            direction = (0.0, 0.35, 0.0)  # light from above
        else:
            ambient = (0.05, 0.06, 0.1) if inside else (0.12, 0.14, 0.22)
            direction = (0.05, 0.08, -0.04)  # moonlight from the south
        cols = []
        for c in range(9):
            if c == 0:
                rgb = ambient
            elif c <= 3:
                d = direction[c - 1]
                rgb = tuple(a * d for a in ambient)
            else:
                # Small second-order terms that differ by probe, so every probe's data is its own.
                rgb = tuple(round(0.01 * a * math.sin(i + c + k), 5) for k, a in enumerate(ambient))
            cols.append({"rows": [round(v, 5) for v in rgb]})
        out.append({"columns": cols})
    return out


def lighting(on):
    name = "On" if on else "Off"
    return {
        "type": "CustomLightmapData",
        "fields": {
            "lightmapDir": [f"Lighting/ShadowVORN/{name}_Dir_{s}" for s in range(len(LIGHTMAP_SLOTS))],
            "lightmapLight": [f"Lighting/ShadowVORN/{name}_Light_{s}" for s in range(len(LIGHTMAP_SLOTS))],
            "probes": probes(on),
        },
    }


# ---- the ghost's looks ----

# Name, body colour, eye colour. The skin list is read sorted by name, and a skin's index travels in the
# ghost's set-up call, so renaming one changes which look a mission's number means.
GHOST_SKINS = [
    ("Banshee", [0.85, 0.88, 0.95, 0.7], [0.9, 0.1, 0.1]),
    ("Hollow", [0.25, 0.25, 0.3, 0.85], [1.0, 1.0, 0.8]),
    ("Wraith", [0.55, 0.65, 0.6, 0.6], [0.2, 1.0, 0.6]),
]


def ghost_skin(name):
    # Every skin has a skinned body first: the ghost's visibility is read from it. The rest makes a figure
    # of it: a hooded head, long drooping arms and two glowing eyes.
    body = f"Materials/Ghost/{name}"
    eyes = f"Materials/Ghost/{name}Eyes"

    def part(part_name, mesh, pos, scale, material, skinned=True):
        kind = "SkinnedMeshRenderer" if skinned else "MeshRenderer"
        return {"name": part_name, "position": list(pos), "scale": list(scale),
                "components": [{"type": kind, "mesh": mesh, "material": material}]}

    return {
        "name": name,
        "components": [{"type": "Animator"}],
        "children": [
            part("Body", "Capsule", (0, 0.95, 0), (0.55, 0.85, 0.4), body),
            part("Head", "Sphere", (0, 1.78, 0.02), (0.36, 0.4, 0.36), body),
            part("ArmLeft", "Capsule", (-0.34, 1.05, 0.08), (0.13, 0.45, 0.13), body),
            part("ArmRight", "Capsule", (0.34, 1.05, 0.08), (0.13, 0.45, 0.13), body),
            {"name": "Eyes", "position": [0, 1.8, 0.17], "children": [
                part("EyeLeft", "Sphere", (-0.08, 0, 0), (0.07, 0.05, 0.05), eyes, skinned=False),
                part("EyeRight", "Sphere", (0.08, 0, 0), (0.07, 0.05, 0.05), eyes, skinned=False),
            ]},
        ],
    }


GHOST_WALKING = {"type": "AnimatorController",
                 "fields": {"defaultState": "Float", "states": ["Float"], "transitions": []}}
GHOST_SCREAMER = {"type": "AnimatorController",
                  "fields": {"defaultState": "Idle", "states": ["Idle", "Screamer"],
                             "transitions": [{"trigger": "Screamer", "to": "Screamer"}]}}


# ---- output ----


def write(relative, data):
    common.write(ROOT, relative, data)


# ---- how the level looks ----
# The layout functions above give each solid a collider of its size and a unit-cube renderer; these
# functions run over their output and give every piece its drawn size, the rooms their ceilings and the
# switches their faces, so the look can change without touching the layout.

CEILING_HEIGHT = WALL_HEIGHT


def sized_look(node):
    """Moves a unit cube's renderer onto a child scaled to the object's box collider."""
    comps = node.get("components", [])
    box = next((c for c in comps if c.get("type") == "BoxCollider"), None)
    look = next((c for c in comps if c.get("type") == "MeshRenderer" and c.get("mesh") == "Cube"), None)
    if box and look and "scale" not in node:
        comps.remove(look)
        child = {"name": "Look", "position": box.get("center", [0, 0, 0]), "scale": box["size"], "components": [look]}
        node["children"] = [child] + node.get("children", [])
    for child in node.get("children", []):
        if child.get("name") != "Look":
            sized_look(child)
    return node


def ceilings():
    """One ceiling over the house, facing down: seen from the rooms, not from the overview camera above."""
    xs = [x for _, x0, _, x1, _, _ in WALLS for x in (x0, x1)]
    zs = [z for _, _, z0, _, z1, _ in WALLS for z in (z0, z1)]
    x0, x1, z0, z1 = min(xs), max(xs), min(zs), max(zs)
    return {"name": "Ceiling", "position": r3(((x0 + x1) / 2, CEILING_HEIGHT, (z0 + z1) / 2)), "rotation": [-90, 0, 0],
            "scale": r3((x1 - x0, z1 - z0, 1)), "components": [renderer("Materials/House/Ceiling", "Quad")]}


def dressed_scene(data):
    for node in data["objects"]:
        sized_look(node)
        if node.get("name") == "HOUSE":
            node["children"].append(ceilings())
    return data


def dressed_switch(data):
    """The switch's two faces: small plates on its front (+z), which a Quad shows towards -z unless turned."""
    for child in data["children"]:
        child["rotation"] = [0, 180, 0]
        child["scale"] = [0.06, 0.04, 1]
    return sized_look(data)


def main():
    write("Prefabs/House/Door.prefab.json", door_prefab(DOOR_WIDTH, DOOR_HEIGHT, False))
    write("Prefabs/House/WardrobeDoor.prefab.json", door_prefab(WARDROBE_DOOR_WIDTH, WARDROBE_HEIGHT - 0.05, True))
    write("Prefabs/House/LightSwitch.prefab.json", dressed_switch(switch_prefab()))
    write("Prefabs/House/Lamp.prefab.json", lamp_prefab())
    for name, template, (x0, z0, x1, z1), _ in HAVENS:
        write(template + ".prefab.json", haven_prefab(name, x1 - x0, z1 - z0))
    for path, make in TEXTURES.items():
        write(path, make())
    for name, fields in MATERIALS.items():
        write(f"Materials/House/{name}.asset.json", {"type": "Material", "fields": dict({"shader": "Standard"}, **fields)})
    for on in (True, False):
        name = "On" if on else "Off"
        for s in range(len(LIGHTMAP_SLOTS)):
            write(f"Lighting/ShadowVORN/{name}_Dir_{s}.png", lightmap(on, s, True))
            write(f"Lighting/ShadowVORN/{name}_Light_{s}.png", lightmap(on, s, False))
        write(f"Lighting/ShadowVORN/Lights{name}.asset.json", lighting(on))
    for name, body, eyes in GHOST_SKINS:
        write(f"GhostSkins/{name}.prefab.json", ghost_skin(name))
        write(f"Materials/Ghost/{name}.asset.json",
              {"type": "Material", "fields": {"shader": "Ghost", "color": body}})
        write(f"Materials/Ghost/{name}Eyes.asset.json",
              {"type": "Material", "fields": {"shader": "Standard", "color": eyes, "emissionColor": eyes,
                                              "keywords": ["_EMISSION"]}})
    write("Animations/GhostWalking.asset.json", GHOST_WALKING)
    write("Animations/GhostScreamer.asset.json", GHOST_SCREAMER)
    write("Scenes/ShadowVORN.scene.json", dressed_scene(scene()))
    # Offered to single play and to the team hub's leader.
    write("Locations/ShadowVORN.asset.json", {"type": "Location", "fields": {"scene": "ShadowVORN"}})

