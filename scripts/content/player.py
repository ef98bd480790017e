"""Builds the player's template and its phrase button (the loot is loot.py's).

Writes, under content/:
  Prefabs/Player.prefab.json        the networked player: mover, head with camera and lights, hand, HUD
  Prefabs/PhraseButton.prefab.json  one button of the phrase panel (copied once per phrase)
  Animations/PhrasePanel.asset.json the phrase panel's slide ("Switch" moves it in or out)
  Animations/PlayerSkin.asset.json  an avatar's body: walking, holding a tool, falling dead

The eight tool templates and their models are tools.py's.

Run it again after changing the tables below; the output depends on nothing but this file. Units are
metres and pixels (the HUD is laid out for a 1920 x 1080 screen, anchored to its corners).
"""

from . import common

ROOT = common.CONTENT

# ---- the player ----

CAPSULE_RADIUS = 0.3
CAPSULE_HEIGHT = 1.8
HEAD_HEIGHT = 1.6
WALK_SPEED = 2.5       # metres per second at full stick
INTERACT_RANGE = 2.5   # metres: how far the crosshair reaches
MAX_CARRY_WEIGHT = 20  # kg
# A drop leaves from this far in front of the eyes (the inventory's `head`): clear of the player's own
# capsule even for bulky loot, which would otherwise start inside its thrower and be pushed back out.
TOSS_REACH = 0.6
# The default layer: the HUD's centre ray starts inside the player's own capsule, and a ray leaving a
# shape from within does not hit it, so the crosshair finds what lies in front (other players included).
PLAYER_LAYER = 0
# Where the first-person hand holds a tool, from the eyes (metres: right, up, forward).
HAND_POSITION = [0.12, -0.15, 0.38]


def rect(anchor, pos, size, pivot=(0.5, 0.5), stretch=False):
    """A RectTransform anchored at one point of the parent (or stretched over all of it)."""
    if stretch:
        return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "anchoredPosition": [0, 0],
                "sizeDelta": [0, 0], "pivot": [0.5, 0.5]}
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "anchoredPosition": list(pos), "sizeDelta": list(size), "pivot": list(pivot)}


def label(text, size=32, raycast=False, name="Label", node_id=None, extra=None):
    node = {"name": name, "components": [rect(None, None, None, stretch=True),
                                         {"type": "Text", "text": text, "fontSize": size, "raycastTarget": raycast}]}
    if node_id:
        node["id"] = node_id
    if extra:
        node["components"] += extra
    return node


def button(name, node_id, anchor, pos, size, text, active=True, color=(0.15, 0.15, 0.18, 0.85)):
    node = {"name": name, "id": node_id,
            "components": [rect(anchor, pos, size), {"type": "Image", "color": list(color)}, {"type": "Button"}],
            "children": [label(text, 30)]}
    if not active:
        node["active"] = False
    return node


# The crosshair: a white dot on a dark square, seen on a white wall as on a black one (pixels a side).
CROSSHAIR = 14
# The phrase panel sits this far above the middle of the right edge, clear above the action button, so no
# phrase ("Are you angry?") covers it.
PHRASE_PANEL_LIFT = 200


def crosshair(name, node_id, size, color):
    rim = 4
    return {"name": name, "id": node_id,
            "components": [rect((0.5, 0.5), (0, 0), (size + 2 * rim, size + 2 * rim)),
                           {"type": "Image", "color": [0.02, 0.02, 0.03, 0.85], "raycastTarget": False}],
            "children": [{"name": "Dot", "components": [rect((0.5, 0.5), (0, 0), (size, size)),
                                                        {"type": "Image", "color": color, "raycastTarget": False}]}]}


def hud():
    bottom_left, bottom_right = (0, 0), (1, 0)
    top_left, top_right, top_centre, centre = (0, 1), (1, 1), (0.5, 1), (0.5, 0.5)
    root_children = [
        {"name": "Joystick", "id": "joystick",
         "components": [rect(bottom_left, (260, 260), (320, 320)), {"type": "Image", "color": [1, 1, 1, 0.15]},
                        {"type": "Joystick"}, {"type": "CanvasGroup"}, {"type": "TouchOnly"}]},
        button("FlashLightButton", "flashLightButton", top_right, (-300, -90), (160, 110), "Light"),
        button("SettingsButton", "settingsButton", top_right, (-110, -90), (160, 110), "Settings"),
        # The tutorial's veil while it walks through the journal: over the controls before it, which it
        # dims and keeps from taps, and under the journal's button, which stays bright and tappable.
        {"name": "TutorialBackground", "id": "tutorialBackground", "active": False,
         "components": [rect(None, None, None, stretch=True), {"type": "Image", "color": [0, 0, 0, 0.5]}]},
        button("DashboardButton", "dashBoardButton", top_left, (110, -90), (180, 110), "Journal"),
        button("ActionButton", "actionButton", bottom_right, (-260, 460), (220, 140), "Action", active=False),
        button("UseButton", "useButton", bottom_right, (-160, 230), (200, 130), "Use", active=False),
        button("DropButton", "dropButton", bottom_right, (-400, 230), (200, 130), "Drop", active=False),
        # Held to talk on a touch screen (the desktop holds V).
        {"name": "TalkButton", "id": "talkButton",
         "components": [rect(bottom_left, (560, 110), (200, 110)), {"type": "Image", "color": [0.15, 0.15, 0.18, 0.85]},
                        {"type": "TalkButton"}, {"type": "CanvasGroup"}, {"type": "TouchOnly"}],
         "children": [label("Hold to talk", 28)]},
        # The prompt for what the crosshair rests on ("F  Open door"), rimmed to read on any wall.
        {"name": "ObjectName", "id": "objectName",
         "components": [rect(centre, (0, -80), (1000, 60)), {"type": "Text", "text": "", "fontSize": 34,
                                                             "raycastTarget": False, "outline": True}]},
        crosshair("Cursor", "cursor", CROSSHAIR, [1, 1, 1, 1]),
        crosshair("CursorBlocked", "cursorBlocked", CROSSHAIR + 6, [0.95, 0.15, 0.1, 1]),
        # Shown by the desktop front end while the player has freed the cursor (Tab) to click the HUD.
        {"name": "CursorFreeNote", "active": False,
         "components": [rect((0.5, 1), (0, -170), (1100, 56)),
                        {"type": "Text", "text": "Cursor free", "fontSize": 34, "color": [1, 0.85, 0.3, 1],
                         "raycastTarget": False, "outline": True}]},
        {"name": "TaskViewPosition", "id": "taskViewPosition", "components": [rect(top_left, (520, -60), (10, 10))]},
        {"name": "TaskView", "id": "taskView", "active": False,
         "components": [rect(top_left, (520, -60), (760, 70)), {"type": "Text", "text": "", "fontSize": 34,
                                                                 "raycastTarget": False, "outline": True}]},
        {"name": "ExtraPrompts", "id": "extraPrompts",
         "components": [rect(centre, (0, 220), (1100, 80)),
                        {"type": "Text", "text": "", "fontSize": 38, "raycastTarget": False, "outline": True},
                        {"type": "CanvasGroup", "alpha": 0, "interactable": False, "blocksRaycasts": False}]},
        {"name": "PhrasePanel", "id": "phrasePanel",
         "components": [rect((1, 0.5), (-200, PHRASE_PANEL_LIFT), (360, 300)),
                        {"type": "PhraseContainer", "switchButton": "#phraseSwitch",
                         "phraseButtonTemplate": "Prefabs/PhraseButton", "buttonsParent": "#phraseButtons",
                         "cameraAudioSource": "#camera"},
                        {"type": "Animator", "controller": "Animations/PhrasePanel"}],
         "children": [
             button("PhraseSwitchButton", "phraseSwitch", (0, 0.5), (-70, 0), (110, 110), "Talk"),
             {"name": "PhraseButtons", "id": "phraseButtons", "components": [rect(None, None, None, stretch=True)]},
         ]},
        # What the loot in the hand is worth; its script shows the panel while loot is held (below the
        # objectives).
        {"name": "ItemInfo", "components": [rect(top_left, (230, -470), (420, 170)),
                                            {"type": "ItemInfoUI", "playerInventory": "#player",
                                             "itemInfoText": "#itemInfoText", "infoPanel": "#itemInfoPanel"}],
         "children": [{"name": "ItemInfoPanel", "id": "itemInfoPanel", "active": False,
                       "components": [rect(None, None, None, stretch=True),
                                      {"type": "Image", "color": [0, 0, 0, 0.45], "raycastTarget": False}],
                       "children": [label("", 30, name="ItemInfoText", node_id="itemInfoText")]}]},
        # The mission's objectives, ticked off as they are reached (the "Hints" setting shows them).
        {"name": "Objectives", "id": "objectives", "active": False,
         "components": [rect(top_left, (320, -255), (600, 200)),
                        {"type": "Text", "text": "", "fontSize": 24, "raycastTarget": False, "outline": True,
                         "alignLeft": True}]},
        # The team's comings and goings and its deaths, a few lines under the top buttons.
        {"name": "Notices", "id": "notices",
         "components": [rect(top_centre, (0, -200), (1100, 140)),
                        {"type": "Text", "text": "", "fontSize": 30, "raycastTarget": False, "outline": True,
                         "color": [1, 0.9, 0.7, 1]}]},
        # After the player's own death: who died and how, over a red dusk; it never takes a touch.
        {"name": "DeathScreen", "id": "deathScreen", "active": False,
         "components": [rect(None, None, None, stretch=True),
                        {"type": "Image", "color": [0.2, 0, 0, 0.45], "raycastTarget": False}],
         "children": [
             {"name": "DeathTitle", "components": [rect(centre, (0, 150), (1200, 110)),
                                                   {"type": "Text", "text": "You died", "fontSize": 72,
                                                    "raycastTarget": False, "outline": True,
                                                    "color": [1, 0.35, 0.3, 1]}]},
             {"name": "DeathText", "id": "deathText",
              "components": [rect(centre, (0, -260), (1300, 120)),
                             {"type": "Text", "text": "", "fontSize": 36, "raycastTarget": False,
                              "outline": True}]},
         ]},
    ]
    return {
        "name": "HUD", "id": "hud",
        "components": [
            {"type": "Canvas", "sortingOrder": 0},
            {"type": "PlayerUI", "taskViewPosition": "#taskViewPosition", "taskView": "#taskView",
             "extraPrompts": "#extraPrompts", "flashLightButton": "#flashLightButton",
             "settingsButton": "#settingsButton", "dashBoardButton": "#dashBoardButton",
             "actionButton": "#actionButton", "useButton": "#useButton", "dropButton": "#dropButton",
             "phraseContainer": "#phrasePanel", "tutorialBackground": "#tutorialBackground",
             "objectNameText": "#objectName", "playerUI": "#hudRoot", "panicHole": "#panicHole",
             "inventory": "#player", "camera": "#camera", "interactRange": INTERACT_RANGE, "cursor": "#cursor",
             "cursorBlocked": "#cursorBlocked", "joystick": "#joystick", "playerBehaviour": "#player",
             "tutorialCursor": "#tutorialCursor"},
            {"type": "HudMessages", "noticeText": "#notices", "deathScreen": "#deathScreen",
             "deathText": "#deathText"},
            {"type": "MissionObjectives", "objectivesText": "#objectives", "player": "#player"},
        ],
        "children": [
            # Under everything else: the vignette never takes a touch.
            {"name": "PanicHole", "id": "panicHole", "active": False,
             "components": [rect(None, None, None, stretch=True),
                            {"type": "Image", "color": [0.05, 0, 0, 0.85], "raycastTarget": False},
                            {"type": "CanvasGroup", "alpha": 0, "interactable": False, "blocksRaycasts": False}]},
            {"name": "Root", "id": "hudRoot", "components": [rect(None, None, None, stretch=True)],
             "children": root_children},
            # The tutorial's pointer, on the canvas itself: each of its loops brings it in front of the
            # controls and of the windows opened on the same canvas. It never takes a touch. Its ring
            # centres on what it marks.
            {"name": "TutorialCursor", "id": "tutorialCursor",
             "components": [rect((0.5, 0.5), (0, 0), (90, 90)),
                            {"type": "Image", "sprite": "UI/Icons/Pointer", "raycastTarget": False},
                            {"type": "CanvasGroup", "alpha": 0, "interactable": False, "blocksRaycasts": False},
                            {"type": "TutorialCursor"}]},
        ],
    }


# ---- the lights a player carries (intensity, range in metres, full cone angle in degrees) ----

FLASHLIGHT = (1.0, 14, 50)
HEAD_LIGHT = (0.3, 6, 70)  # faint: enough to see a step ahead in a dark house, not to search it
WARM_WHITE = [1, 0.95, 0.85]


def spot_light(shape, color=WARM_WHITE, ultraviolet=False):
    intensity, reach, angle = shape
    light = {"type": "Light", "color": color, "intensity": intensity, "range": reach, "spotAngle": angle}
    if ultraviolet:
        light["ultraviolet"] = True
    return light


def player():
    return {
        "name": "Player", "id": "player", "layer": PLAYER_LAYER,
        "components": [
            {"type": "NetworkView"},
            {"type": "NetworkTransform"},
            {"type": "CharacterController", "radius": CAPSULE_RADIUS, "height": CAPSULE_HEIGHT,
             "center": [0, CAPSULE_HEIGHT / 2, 0], "stepOffset": 0.3, "navigationStatic": False},
            {"type": "PlayerBehaviour", "_playerUI": "#hud", "phraseContainer": "#phrasePanel",
             "currentPlayer": "#player", "inventory": "#player", "camera": "#camera", "cucumber": "#cucumber",
             "headLight": "#headLight", "flashLight": "#flashLight"},
            {"type": "PlayerController", "head": "#head", "joystick": "#joystick", "speed": WALK_SPEED,
             "sensitivity": 5},
            {"type": "Inventory", "_hand": "#hand", "head": "#tossPoint", "maxCarryWeight": MAX_CARRY_WEIGHT},
        ],
        "children": [
            {"name": "Head", "id": "head", "position": [0, HEAD_HEIGHT, 0], "children": [
                {"name": "Camera", "id": "camera", "tag": "MainCamera", "components": [
                    # The hand is drawn over the view: a held tool shows whole against a wall.
                    {"type": "Camera", "fieldOfView": 65, "nearClipPlane": 0.05, "farClipPlane": 150,
                     "handRoot": "#hand"},
                    {"type": "AudioListener"},
                    {"type": "AudioSource", "outputAudioMixerGroup": "SFX"},
                ], "children": [
                    # Off at first: the set-up switches it on once, as the HUD's button does.
                    {"name": "FlashLight", "id": "flashLight", "active": False, "position": [0.15, -0.15, 0.2],
                     "components": [spot_light(FLASHLIGHT)]},
                ]},
                {"name": "HeadLight", "id": "headLight", "position": [0, 0.1, 0.1],
                 "components": [spot_light(HEAD_LIGHT)]},
                # In front, right and below the eyes, inside the lower right of the view (the camera's
                # 65 degrees show 0.24 m above and below the middle at this depth): a held tool and
                # its display are seen whole, clear of the crosshair and left of the Use and Drop buttons.
                {"name": "Hand", "id": "hand", "position": HAND_POSITION},
                {"name": "TossPoint", "id": "tossPoint", "position": [0, 0, TOSS_REACH]},
            ]},
            # The first-person body seen when looking down; only the local copy keeps it.
            {"name": "Cucumber", "id": "cucumber", "position": [0, 0.9, 0],
             "components": [{"type": "MeshRenderer", "mesh": "Capsule"}]},
            hud(),
        ],
    }


def phrase_button():
    return {
        "name": "PhraseButton",
        "components": [rect((0.5, 1), (0, -70), (340, 120)), {"type": "Image", "color": [0.15, 0.15, 0.18, 0.85]},
                       {"type": "Button"}, {"type": "PhraseButton", "text": "#text"}],
        "children": [label("", 30, node_id="text")],
    }


def phrase_panel_animation():
    # The slide itself is drawing: headless runs only need the trigger to be known.
    return {"type": "AnimatorController",
            "fields": {"defaultState": "Panel", "states": ["Panel"], "transitions": [{"trigger": "Switch", "to": "Panel"}]}}


def player_skin_animation():
    return {"type": "AnimatorController",
            "fields": {"defaultState": "Idle", "states": ["Idle", "Death"],
                       "transitions": [{"trigger": "Death", "to": "Death"}]}}


write = common.writer(ROOT)


def main():
    write("Prefabs/Player.prefab.json", player())
    write("Prefabs/PhraseButton.prefab.json", phrase_button())
    write("Animations/PhrasePanel.asset.json", phrase_panel_animation())
    write("Animations/PlayerSkin.asset.json", player_skin_animation())

