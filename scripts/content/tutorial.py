"""Builds the tutorial's location "Tutorial" from the compact layout below.

Writes, under content/:
  Scenes/Tutorial.scene.json          the small house, the yard, the truck with its tools laid out, the
                                      zones and walls the tutorial switches, and its two cinematics
  Materials/Tutorial/Highlight.asset.json  the glow drawn over whatever the tutorial points at

The house is built by the same code as "ShadowVORN" (scripts/content/house.py, imported), with its own layout
tables, and uses the base game's shared templates (doors, the closet, the switch, the tools, the player,
the ghost's looks and lighting). A hall runs along the front; behind it the ghost's room (the toilet, the
only room the ghost may start in) and a bedroom with the closet. The truck waits in the yard as at the
house. Run it again after changing the layout; two runs give identical files.
"""
from .houselib import load_house_builder

NAME = "Tutorial"

VIEW_GHOST = 4
VIEW_SYSTEM_INTERACTIVE = 5
FIRST_TOOL_VIEW = 15

# The tools the tutorial lays out on the truck's table, in the order of its script's search.
TOOLS = ["EMFReader", "Note", "PhotoCamera"]


def layout(h):
    h.ROOMS = [
        (1, "Hall", (4, 0, 16, 5), [], False, [(10, 2.5), (6, 3), (14, 3)]),
        (2, "Toilet", (4, 5, 9, 10), [], True, [(6, 7.5), (7.5, 8.5), (5.5, 8.6)]),
        (3, "Bedroom", (9, 5, 16, 10), [], False, [(12, 7.5), (14, 6.5)]),
    ]
    h.WALLS = [
        ("South", 4, 0, 16, 0, [10]),
        ("North", 4, 10, 16, 10, []),
        ("West", 4, 0, 4, 10, []),
        ("East", 16, 0, 16, 10, []),
        ("HallNorth", 4, 5, 16, 5, [6.5, 12.5]),
        ("ToiletEast", 9, 5, 9, 10, []),
    ]
    h.DOORS = [
        ("FrontDoor", 1, "x", (10, 0), "+", True),
        ("ToiletDoor", 2, "x", (6.5, 5), "+", False),
        ("BedroomDoor", 3, "x", (12.5, 5), "+", False),
    ]
    # The closet keeps the house's closet size: its template is shared.
    h.HAVENS = [
        ("Closet", "Prefabs/House/Closet", (14.8, 9.0, 15.9, 9.9), [("ClosetDoor", 22, (14.85, 9.0), 0, False)]),
    ]
    h.SWITCHES = [("HallSwitch", 50, (11.5, 0.1), 0)]
    h.FURNITURE = [
        ("ToiletBowl", 4.2, 9.2, 4.8, 9.8, 0.5),
        ("Bed", 9.3, 8.0, 11.0, 9.8, 0.6),
    ]
    h.LOOT_POINTS = []
    h.GROUND = (-10, -20, 30, 20)


def zone(name, node_id, center, size, active=False, trigger=True, h=None):
    return {"name": name, "id": node_id, "active": active, "position": h.r3(center),
            "components": [h.box_collider(size, nav=False, trigger=trigger)]}


def tools(h):
    nodes = []
    for i, name in enumerate(TOOLS):
        x, y, z = 9.25 + 0.5 * i, 0.95, h.TRUCK["z0"] + 0.4
        nodes.append({"template": "ToolItemsSkins/" + name, "name": name, "id": h.slug(name),
                      "position": h.r3((x, y, z)),
                      "components": [{"type": "NetworkView", "viewId": FIRST_TOOL_VIEW + i}]})
    return {"name": "TutorialTools", "children": nodes}


def zones(h):
    t = h.TRUCK
    return {"name": "TutorialZones", "children": [
        # In front of the truck's table, where the reader is left for the notebook.
        zone("ToolsTableBounds", "toolsTableBounds", (10, 1, t["z0"] + 1.6), (2.4, 2, 1.2), h=h),
        # The middle of the ghost's room, where the notebook goes down.
        zone("DropNoteBounds", "dropNoteBounds", (6.5, 1, 7.5), (3.5, 2, 3.5), h=h),
        # The bedroom's floor in front of the closet, outside the closet cinematic's own zone.
        zone("ComeOutOfCloset", "comeOutOfCloset", (12.5, 1, 7.0), (3, 2, 2.6), h=h),
        # Holds the player in the ghost's room until the last attack starts.
        zone("ToiletRoomBlock", "toiletRoomBlock", (6.5, 1.2, 5.3), (1.6, 2.4, 0.2), trigger=False, h=h),
    ]}


def cinematics(h):
    return {"name": "Cinematics", "children": [
        {"name": "HidingCinematic", "id": "hidingCinematic", "position": [15.35, 1, 8.35],
         "components": [
             h.box_collider((1.1, 2, 0.7), nav=False, trigger=True),
             {"type": "HidingCinematic", "wardrobe": "#closet", "point": "./ClosetPoint", "duration": 1,
              "doors": ["#closetDoor"]}],
         # Inside the closet, facing its door.
         "children": [{"name": "ClosetPoint", "position": [0, -1, 1.1], "rotation": [0, 180, 0]}]},
        {"name": "TakePictureCinematic", "id": "takePictureCinematic", "position": [6.5, 1, 3.6],
         "components": [
             h.box_collider((2.4, 2, 1.0), nav=False, trigger=True),
             {"type": "TakePictureCinematic", "spawnPoint": "#pictureSpawn", "point": "#pictureFlightEnd",
              "point2": "#pictureFaceGhost", "duration": 2}]},
        # The flight ends here facing the front door, away from the ghost; the turn faces the ghost's room.
        h.point("PictureFlightEnd", 6.5, 0, 1.6, 0, node_id="pictureFlightEnd"),
        h.point("PictureFaceGhost", 6.5, 0, 1.6, 0, node_id="pictureFaceGhost"),
        h.point("PictureSpawn", 6.5, 0, 1.6, 0, node_id="pictureSpawn"),
    ]}


def ghost(h):
    node = h.ghost()
    for c in node["components"]:
        if c["type"] == "Ghost":
            c["isRandomProfile"] = False
            c["profile"] = "GhostProfiles/FirstHaunt"
    return node


def controller():
    return {"name": "TutorialController", "id": "tutorialController", "components": [{
        "type": "TutorialController",
        "highlightedMaterial": "Materials/Tutorial/Highlight",
        "ghost": "#ghost",
        "playerTemplate": "Prefabs/Player",
        "wardrobe": "#closet",
        "toiletDoor": "#toiletDoor",
        "roomManager": "#roomManager",
        "windowsManager": "#windowsManager",
        "gameDataCollector": "#gameDataCollector",
        "systemInteractive": "#systemInteractive",
        "lightManager": "#lightManager",
        "hidingCinematic": "#hidingCinematic",
        "takePictureCinematic": "#takePictureCinematic",
        "playerPosition": "#playerSpawn1",
        "toolItems": ["#" + (n[0].lower() + n[1:]) for n in TOOLS],
        "toolsTableBounds": "#toolsTableBounds",
        "dropNoteBounds": "#dropNoteBounds",
        "comeOutOfCloset": "#comeOutOfCloset",
        "toiletRoomBlock": "#toiletRoomBlock",
    }]}


def scene(h):
    gx0, gz0, gx1, gz1 = h.GROUND
    objects = [
        {"name": "Ground", "position": h.r3(((gx0 + gx1) / 2, -0.1, (gz0 + gz1) / 2)),
         "components": [h.box_collider((gx1 - gx0, 0.2, gz1 - gz0)), h.renderer("Materials/House/Floor")]},
        {"name": "NavMeshSurface", "components": [{"type": "NavMeshSurface", "agentRadius": 0.3, "agentHeight": 1.8}]},
        h.house(),
        h.truck(),
        # Before the tools: a tool finds the ghost's body when it is created.
        ghost(h),
        tools(h),
        zones(h),
        cinematics(h),
        h.screamer_stage(),
        {"name": "RoomManager", "id": "roomManager", "components": [{"type": "RoomManager"}]},
        # Started by the tutorial after it has injected the scene, not by itself.
        {"name": "LightManager", "id": "lightManager",
         "components": [{"type": "LightManager", "initializeOnStart": False,
                         "emissionMaterial": "Materials/House/Lamp",
                         "customLightmapOn": "Lighting/ShadowVORN/LightsOn",
                         "customLightmapOff": "Lighting/ShadowVORN/LightsOff"}]},
        {"name": "SystemInteractive", "id": "systemInteractive",
         "components": [{"type": "NetworkView", "viewId": VIEW_SYSTEM_INTERACTIVE}, {"type": "SystemInteractive"}]},
        {"name": "WindowsManager", "id": "windowsManager", "components": [{"type": "WindowsManager"}]},
        {"name": "GameDataCollector", "id": "gameDataCollector", "components": [{"type": "GameDataCollector"}]},
        controller(),
    ]
    return {
        "comment": "Generated by scripts/content/tutorial.py from its layout tables; edit the script, not this file.",
        "objects": objects,
    }


def main():
    h = load_house_builder()
    layout(h)
    h.write("Materials/Tutorial/Highlight.asset.json",
            {"type": "Material", "fields": {"shader": "Standard", "color": [1.0, 0.85, 0.2, 0.45],
                                            "emissionColor": [1.0, 0.8, 0.2], "keywords": ["_EMISSION"]}})
    # Dressed as the house is: solids drawn at their size, a ceiling over the rooms.
    h.write(f"Scenes/{NAME}.scene.json", h.dressed_scene(scene(h)))

