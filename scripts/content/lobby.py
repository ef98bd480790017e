"""Writes the lobby's templates, byte for byte the same on every run: the teams window, the team hub
window, the leave window (content/Windows), the players' room and the floating name label
(content/Prefabs) and the spot materials (content/Materials/Lobby).

Window rectangles are laid out in fractions of their parent (anchors), so one layout serves the desktop's
1280 x 720 and a phone's wide screen alike; fixed pixels are used only for small margins. The hub's panel
keeps to the screen's edges so the room's avatars stay in view in the middle.
Run from anywhere: scripts/make-content.py lobby
"""
from . import common
from .uilayout import button, image, node, rect, text

CONTENT = common.CONTENT

PANEL = [0.08, 0.08, 0.1, 0.96]
STRIP = [0.08, 0.08, 0.1, 0.85]
ACCENT = [0.2, 0.45, 0.25, 1]
DANGER = [0.5, 0.18, 0.16, 1]
FIELD = [0.12, 0.12, 0.15, 1]
DIM = [0, 0, 0, 0.6]
BOX = [0.85, 0.85, 0.9, 1]
MESSAGE = [1, 0.75, 0.4, 1]

# One colour per spot, in spot order: the four hunters' jackets.
SPOTS = [("Anna", [0.75, 0.25, 0.3]), ("Boris", [0.25, 0.45, 0.8]), ("Chen", [0.3, 0.65, 0.35]),
         ("Dana", [0.85, 0.7, 0.25])]


def ticker(name, box, caption, id, ticked):
    """A tick box: the ticker and its button on one object, its two looks as children."""
    return node(name, box, image(FIELD), {"type": "Button"},
                {"type": "RoomVisibilityTicker", "tickOn": "#" + id + "On", "tickOff": "#" + id + "Off"},
                id=id, children=[
                    node("TickOn", rect(0.15, 0.15, 0.85, 0.85), image(BOX), id=id + "On", active=ticked),
                    node("TickOff", rect(0.45, 0.45, 0.55, 0.55), image(FIELD), id=id + "Off", active=not ticked),
                    text(caption, 26, name="Caption", box=rect(1.2, 0, 6.5, 1)),
                ])


write = common.writer(CONTENT)


def teams_window():
    panel = node("Panel", rect(0.2, 0.1, 0.8, 0.9), image(PANEL), children=[
        text("Play with friends", 48, name="Title", box=rect(0, 0.84, 1, 0.98)),
        button("CreateTeamButton", rect(0.08, 0.64, 0.5, 0.78), "Create team", id="create", color=ACCENT),
        ticker("PublicTicker", rect(0.56, 0.66, 0.62, 0.76), "Public", "public", True),
        button("JoinRandomButton", rect(0.08, 0.46, 0.92, 0.6), "Join a random team", id="random"),
        node("CodeField", rect(0.08, 0.28, 0.56, 0.42), image(FIELD), {"type": "InputField", "characterLimit": 5},
             id="code", children=[text("Team code", 30, name="Placeholder", color=[0.6, 0.6, 0.65, 1])]),
        button("JoinByCodeButton", rect(0.6, 0.28, 0.92, 0.42), "Join", id="join"),
        text("", 24, name="Message", box=rect(0.04, 0.15, 0.96, 0.26), id="message", color=MESSAGE),
        button("CloseButton", rect(0.35, 0.03, 0.65, 0.13), "Back", id="close"),
    ])
    return node("MultiplayerTeamsManager", rect(0, 0, 1, 1),
                {"type": "MultiplayerTeamsManager", "closeButton": "#close", "createTeam": "#create",
                 "joinRandomTeam": "#random", "joinByCode": "#join", "inputField": "#code",
                 "visibilityTicker": "#public", "messageText": "#message"},
                {"type": "TeamConnecter"}, {"type": "NetworkInitializer"},
                children=[node("Backdrop", rect(0, 0, 1, 1), image(DIM)), panel])


def hub_window():
    top = node("TopBar", rect(0, 0.86, 1, 1), image(STRIP), children=[
        text("Team code", 24, name="CodeCaption", box=rect(0.02, 0.5, 0.2, 1)),
        text("", 40, name="TeamCode", box=rect(0.02, 0, 0.2, 0.55), id="teamCode"),
        text("Count of players: 0", 30, name="PlayersCount", box=rect(0.3, 0, 0.7, 1), id="count"),
        node("VisibilityPanel", rect(0.75, 0.15, 0.98, 0.85), id="visibilityPanel", children=[
            ticker("VisibleTicker", rect(0, 0.1, 0.16, 0.9), "Public", "visible", True),
        ]),
    ])
    bottom = node("BottomBar", rect(0, 0, 1, 0.14), image(STRIP), children=[
        button("LeaveButton", rect(0.02, 0.12, 0.22, 0.88), "Leave", id="leave", color=DANGER),
        node("StartError", rect(0.25, 0.05, 0.73, 0.95), {"type": "CanvasGroup", "alpha": 0},
             id="startError", children=[text("Wait until every player is back from the mission", 26,
                                             color=MESSAGE)]),
        button("StartButton", rect(0.76, 0.12, 0.98, 0.88), "Start", id="start", color=ACCENT),
    ])
    # The leader's choice of location, shown once downloaded content brings more than the house.
    choice = node("LocationChoice", rect(0.76, 0.15, 0.98, 0.24), image(FIELD), {"type": "Button"},
                  id="location", active=False, children=[text("ShadowVORN", 26, name="LocationName", id="locationName")])
    # The leader's: fill the empty spots with bot hunters, shown while the team has room.
    bots = button("AddBotsButton", rect(0.02, 0.15, 0.22, 0.24), "Add bots", id="addBots", active=False)
    return node("MultiplayerHub", rect(0, 0, 1, 1),
                {"type": "MultiplayerHub", "startGame": "#start", "leaveTeam": "#leave", "addBots": "#addBots",
                 "playerNameFieldTemplate": "Prefabs/PlayerNameLabel", "startGameErrorText": "#startError",
                 "playersCount": "#count", "teamCodeField": "#teamCode", "visibilityTicker": "#visible",
                 "visibilityConfigPanel": "#visibilityPanel", "locationChoice": "#location",
                 "locationName": "#locationName"},
                {"type": "NetworkView"}, {"type": "TeamConnecter"}, {"type": "TeamHubPresenter"},
                children=[top, bottom, choice, bots])


def leave_window():
    panel = node("Panel", rect(0.3, 0.3, 0.7, 0.7), image(PANEL), children=[
        text("Leave the team?", 44, name="Title", box=rect(0, 0.6, 1, 0.95)),
        button("ConfirmLeaveButton", rect(0.08, 0.12, 0.46, 0.42), "Leave", id="leave", color=DANGER),
        button("StayButton", rect(0.54, 0.12, 0.92, 0.42), "Stay", id="close"),
    ])
    return node("LeaveWindow", rect(0, 0, 1, 1),
                {"type": "LeaveWindow", "closeButton": "#close", "leaveTeam": "#leave"},
                children=[node("Backdrop", rect(0, 0, 1, 1), image(DIM)), panel])


def solid(name, position, scale, mesh, material, rotation=None):
    o = {"name": name, "position": position}
    if rotation:
        o["rotation"] = rotation
    o["scale"] = scale
    o["components"] = [{"type": "MeshRenderer", "mesh": mesh, "material": material}]
    return o


def players_room():
    # The room stands at the origin: the avatars take the spots' world positions as their own.
    spots = []
    for i, (skin, _) in enumerate(SPOTS):
        x = -2.4 + 1.6 * i
        spots.append({"name": "Spot" + str(i + 1), "id": "spot" + str(i), "position": [x, 0, 0],
                      "rotation": [0, 180, 0], "children": [
                          solid("Marker", [0, 0.01, 0], [0.9, 0.02, 0.9], "Cube", "Materials/Lobby/Spot" + skin)]})
    return {"name": "PlayersRoom",
            "components": [{"type": "PlayersRoom", "positions": ["#spot" + str(i) for i in range(len(SPOTS))],
                            "camera": "#camera"}],
            "children": [
                solid("Floor", [0, 0, 0], [10, 1, 8], "Plane", "Materials/House/Floor"),
                solid("BackWall", [0, 2, 2], [10, 4, 0.2], "Cube", "Materials/House/Wall"),
                solid("LeftWall", [-5, 2, -1], [0.2, 4, 6], "Cube", "Materials/House/Wall"),
                solid("RightWall", [5, 2, -1], [0.2, 4, 6], "Cube", "Materials/House/Wall"),
                *spots,
                {"name": "RoomCamera", "id": "camera", "tag": "MainCamera", "position": [0, 1.7, -5.5],
                 "rotation": [8, 0, 0],
                 "components": [{"type": "Camera", "fieldOfView": 55}, {"type": "AudioListener"}]},
            ]}


def name_label():
    # A world-space canvas: the label floats in the room, above its avatar, and is drawn where it stands.
    return {"name": "PlayerNameLabel", "scale": [0.01, 0.01, 0.01],
            "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 1},
                           {"type": "RectTransform", "sizeDelta": [240, 60]}],
            "children": [{"name": "Name", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": "", "fontSize": 40, "raycastTarget": False}]}]}


def main():
    write("Windows/MultiplayerTeamsManager.prefab.json", teams_window())
    write("Windows/MultiplayerHub.prefab.json", hub_window())
    write("Windows/LeaveWindow.prefab.json", leave_window())
    write("Prefabs/PlayersRoom.prefab.json", players_room())
    write("Prefabs/PlayerNameLabel.prefab.json", name_label())
    for skin, colour in SPOTS:
        write("Materials/Lobby/Spot" + skin + ".asset.json",
              {"type": "Material", "fields": {"shader": "Standard", "color": colour}})

