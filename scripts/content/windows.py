"""Writes the journal's, the settings' and the mission end's window templates and the question after a
dropped link to the team under content/Windows (and the parts they copy per line under content/Windows/Parts), byte for
byte the same on every run.

Every rectangle is laid out in fractions of its parent (anchors), never in fixed pixels, so one layout
serves the desktop's 1280 x 720 and a phone's wide screen alike; fixed pixels are used only for small
margins. Run from anywhere: scripts/make-content.py windows
"""
from . import common
from .uilayout import BUTTON, button, image, node, rect, text, typed

CONTENT = common.CONTENT
ROOT = CONTENT / "Windows"

PANEL = [0.08, 0.08, 0.1, 0.96]
ACCENT = [0.2, 0.45, 0.25, 1]
DIM = [0, 0, 0, 0.6]
BLOCK = [0.05, 0.05, 0.05, 0.8]
HIGHLIGHT = [0.9, 0.75, 0.3, 0.35]
LEATHER = [0.36, 0.24, 0.16, 1]  # the notebook's index tabs
CARD = [0.8, 0.74, 0.6, 1]
MARKED = [0.56, 0.72, 0.48, 1]


def backdrop():
    return node("Backdrop", rect(0, 0, 1, 1), image(DIM))


def window(name, component, children):
    return node(name, rect(0, 0, 1, 1), component, children=children)


write = common.writer(ROOT)


# ---- the journal ----

PAGES = [("Tools", "Tools"), ("Tasks", None), ("Evidence", "Evidence"), ("Ghosts", "Ghosts"), ("Loot", "Loot")]


def catalogue_page(title, folder, index):
    key = title.lower()
    # The icon stands left of the name and text, about square on the desktop's panel.
    entry = lambda which, y0, y1: [  # noqa: E731
        node(which + "Icon", rect(0.05, y1 - 0.27, 0.176, y1 - 0.01), image([1, 1, 1, 1], raycast=False),
             id=f"{key}{which}Icon"),
        typed("", 38, which + "Name", rect(0.2, y1 - 0.09, 0.96, y1), id=f"{key}{which}Name"),
        typed("", 28, which + "Description", rect(0.2, y0, 0.96, y1 - 0.1), id=f"{key}{which}Description"),
    ]
    return node(
        title + "Page", rect(0, 0, 1, 0.86), {
            "type": "ObjectsInfoGenerator",
            "objectsPath": folder,
            "lastPageButton": f"#{key}Last",
            "nextPageButton": f"#{key}Next",
            "firstObjectName": f"#{key}FirstName",
            "firstObjectDescription": f"#{key}FirstDescription",
            "secondObjectName": f"#{key}SecondName",
            "secondObjectDescription": f"#{key}SecondDescription",
            "firstObjectIcon": f"#{key}FirstIcon",
            "secondObjectIcon": f"#{key}SecondIcon",
        },
        children=[
            *entry("First", 0.55, 0.98),
            *entry("Second", 0.12, 0.53),
            button("LastPage", rect(0.04, 0.01, 0.2, 0.1), "<", id=f"{key}Last"),
            button("NextPage", rect(0.8, 0.01, 0.96, 0.1), ">", id=f"{key}Next"),
        ],
        id=f"page{index}",
    )


def tasks_page(index):
    return node(
        "TasksPage", rect(0, 0, 1, 0.86), {
            "type": "TasksManager",
            "fearSlider": "#fearSlider",
            "fearValueText": "#fearValue",
            "evidencesField": "#evidences",
            "ghostsField": "#ghosts",
            "evidenceSlotTemplate": "Windows/Parts/EvidenceSlot",
            "ghostSlotTemplate": "Windows/Parts/GhostSlot",
        },
        children=[
            typed("Fear", 32, "FearTitle", rect(0.02, 0.9, 0.14, 0.99)),
            node("FearGauge", rect(0.15, 0.92, 0.8, 0.97), image([0.3, 0.1, 0.1, 1], raycast=False),
                 {"type": "Slider", "minValue": 0, "maxValue": 1, "interactable": False}, id="fearSlider"),
            typed("0%", 32, "FearValue", rect(0.82, 0.9, 0.98, 0.99), id="fearValue"),
            typed("Evidence", 32, "EvidenceTitle", rect(0.02, 0.8, 0.36, 0.88)),
            node("Evidences", rect(0.02, 0.02, 0.36, 0.8), {"type": "GridLayout", "columns": 1, "rows": 5,
                                                              "spacing": [0, 6]}, id="evidences"),
            typed("Ghost kind", 32, "GhostsTitle", rect(0.4, 0.8, 0.98, 0.88)),
            node("Ghosts", rect(0.4, 0.02, 0.98, 0.8), {"type": "GridLayout", "columns": 2, "rows": 6,
                                                          "spacing": [8, 6]}, id="ghosts"),
        ],
        id=f"page{index}",
    )


def dashboard():
    nav, highlights, pages = [], [], []
    width = 1.0 / len(PAGES)
    for i, (title, folder) in enumerate(PAGES):
        box = rect(i * width, 0, (i + 1) * width, 1, 4)
        nav.append(node(title + "Tab", box, image(LEATHER), {"type": "Button"}, id=f"tab{i}", children=[
            node("Highlight", rect(0, 0, 1, 1), image(HIGHLIGHT, raycast=False), id=f"highlight{i}"),
            text(title, 26),
        ]))
        pages.append(tasks_page(i) if folder is None else catalogue_page(title, folder, i))
    generators = [f"#page{i}" for i, (_, folder) in enumerate(PAGES) if folder is not None]
    return window("Dashboard", {
        "type": "Dashboard",
        "closeButton": "#close",
        "navigationButtons": [f"#tab{i}" for i in range(len(PAGES))],
        "highlightedButtons": [f"#highlight{i}" for i in range(len(PAGES))],
        "executivePanels": [f"#page{i}" for i in range(len(PAGES))],
        "tasksManager": "#page1",
        "objectsInfoGenerators": generators,
    }, [
        backdrop(),
        node("Panel", rect(0.04, 0.04, 0.96, 0.96), image([1, 1, 1, 1], "UI/Journal/Paper"), children=[
            node("Tabs", rect(0.04, 0.88, 0.9, 1), children=nav),
            button("CloseButton", rect(0.91, 0.89, 0.995, 0.99), "X", id="close"),
            *pages,
        ]),
    ])


def slot(kind):
    """A journal slot: marked and unmarked looks, each with its button, and the block panel on top."""
    name_field = "evidenceNameText" if kind == "EvidenceSlot" else "ghostNameText"
    return node(kind, rect(0, 0, 1, 1, 2), {
        "type": kind,
        name_field: "#name",
        "blockPanel": "#block",
        "selectedIcon": "#selectedIcon",
        "unselectedIcon": "#unselectedIcon",
        "selectedPanel": "#selectedPanel",
        "unselectedPanel": "#unselectedPanel",
    }, children=[
        # Cards pinned on the notebook's page: plain card, and ticked green once marked.
        node("UnselectedPanel", rect(0, 0, 1, 1), image(CARD), {"type": "Button"}, id="unselectedPanel"),
        node("SelectedPanel", rect(0, 0, 1, 1), image(MARKED), {"type": "Button"}, id="selectedPanel",
             active=False),
        node("UnselectedIcon", rect(0.02, 0.15, 0.14, 0.85), image([0.45, 0.45, 0.5, 1], raycast=False), id="unselectedIcon"),
        node("SelectedIcon", rect(0.02, 0.15, 0.14, 0.85), image([0.95, 0.85, 0.3, 1], raycast=False), id="selectedIcon", active=False),
        typed("", 26, "Name", rect(0.16, 0, 1, 1, 2), id="name"),
        # Drawn over the slot and catching its taps: a ruled-out slot cannot be marked.
        node("BlockPanel", rect(0, 0, 1, 1), image(BLOCK), id="block", active=False),
    ])


# ---- the camera's tuning ----

WHEEL_RIDGES = 12


def wheel(name, box, id, horizontal):
    # The picture is a row of grooves that the wheel keeps within one groove of its rest, inside the frame.
    def groove(k):
        a, b = (k + 0.35) / WHEEL_RIDGES, (k + 0.65) / WHEEL_RIDGES
        box = rect(a, 0.08, b, 0.92) if horizontal else rect(0.08, a, 0.92, b)
        return node(f"Groove{k}", box, image([0.72, 0.72, 0.78, 1], raycast=False))

    return node(name, box, image([0.14, 0.14, 0.18, 1]), {
        "type": "ConfigWheel",
        "transform": f"#{id}Picture",
        "isHorizontal": horizontal,
        "wheelSensivity": 0.25,
        "ridges": WHEEL_RIDGES,
    }, id=id, children=[
        node("Picture", rect(0.1, 0.1, 0.9, 0.9), image([0.36, 0.36, 0.42, 1], raycast=False), id=f"{id}Picture",
             children=[groove(k) for k in range(WHEEL_RIDGES)]),
    ])


PHOSPHOR = [0.45, 1, 0.6, 1]
GRATICULE = [0.3, 0.7, 0.45, 0.22]


def scope(children):
    """The tuning's oscilloscope: a metal bezel round a dark green screen ruled in ten by four squares,
    the centre lines brighter, with the trace drawn over them."""
    lines = [node(f"Column{i}", rect(i / 10 - 0.002, 0, i / 10 + 0.002, 1),
                  image(GRATICULE if i != 5 else GRATICULE[:3] + [0.45], raycast=False)) for i in range(1, 10)]
    lines += [node(f"Row{i}", rect(0, i / 4 - 0.006, 1, i / 4 + 0.006),
                   image(GRATICULE if i != 2 else GRATICULE[:3] + [0.45], raycast=False)) for i in range(1, 4)]
    return node("Scope", rect(0.04, 0.49, 0.96, 0.85), image([0.26, 0.27, 0.3, 1], raycast=False), children=[
        node("Screen", rect(0.015, 0.06, 0.985, 0.94), image([0.03, 0.09, 0.06, 1], raycast=False),
             children=[*lines, *children]),
    ])


def camera_config():
    return window("CameraConfig", {
        "type": "CameraConfig",
        "closeButton": "#close",
        "amplitudeWheel": "#amplitudeWheel",
        "frequencyWheel": "#frequencyWheel",
        "amplitudeText": "#amplitudeText",
        "frequencyText": "#frequencyText",
        "graphicObject": "#wave",
    }, [
        backdrop(),
        node("Panel", rect(0.1, 0.08, 0.9, 0.92), image(PANEL), children=[
            text("Camera tuning", 40, "Title", rect(0, 0.86, 0.85, 0.98)),
            button("CloseButton", rect(0.88, 0.87, 0.98, 0.98), "X", id="close"),
            scope([node("Wave", rect(0, 0.04, 1, 0.96),
                        image(PHOSPHOR, raycast=False, material={
                            "shader": "UI/Wave",
                            "parameters": [{"name": "amplitude", "value": 0.25}, {"name": "frequency", "value": 50}],
                        }), id="wave")]),
            text("Amplitude: 50", 30, "AmplitudeText", rect(0.05, 0.38, 0.48, 0.48), id="amplitudeText"),
            text("Frequency: 50", 30, "FrequencyText", rect(0.52, 0.38, 0.95, 0.48), id="frequencyText"),
            wheel("AmplitudeWheel", rect(0.05, 0.06, 0.48, 0.34), "amplitudeWheel", True),
            wheel("FrequencyWheel", rect(0.52, 0.06, 0.95, 0.34), "frequencyWheel", True),
        ]),
    ])


# ---- the end of a mission ----

def gallery():
    return window("Gallery", {
        "type": "Gallery",
        "closeButton": "#close",
        "photoField": "#photos",
        "photosCountField": "#count",
        "photoFrameTemplate": "Windows/Parts/PhotoFrame",
        "maxPhotosCount": 4,
    }, [
        backdrop(),
        node("Panel", rect(0.05, 0.05, 0.95, 0.95), image(PANEL), children=[
            text("Photos", 40, "Title", rect(0, 0.88, 0.7, 0.98)),
            text("0/4", 34, "Count", rect(0.7, 0.88, 0.86, 0.98), id="count"),
            button("CloseButton", rect(0.87, 0.88, 0.98, 0.98), "Next", id="close"),
            node("Photos", rect(0.03, 0.03, 0.97, 0.86), {"type": "GridLayout", "columns": 2, "rows": 2,
                                                            "spacing": [12, 12]}, id="photos"),
        ]),
    ])


def photo_frame():
    # A wooden frame round a dark mat; the photo covers the mat, or the mat says there is none.
    return node("PhotoFrame", rect(0, 0, 1, 1), image([0.45, 0.36, 0.25, 1], raycast=False),
                {"type": "PhotoFrame", "photo": "#photo", "emptyLabel": "#empty"}, children=[
                    node("Mat", rect(0, 0, 1, 1, 10), image([0.1, 0.1, 0.12, 1], raycast=False)),
                    text("No photo", 30, "Empty", rect(0, 0, 1, 1, 10), id="empty",
                         color=[0.6, 0.6, 0.65, 1]),
                    node("Photo", rect(0, 0, 1, 1, 10), image([1, 1, 1, 1], raycast=False), id="photo",
                         active=False),
                ])


def mission_results():
    return window("MissionResults", {
        "type": "MissionResults",
        "closeButton": "#close",
        "resultsField": "#results",
        "endingText": "#ending",
        "unlockText": "#unlock",
        "resultLineTemplate": "Windows/Parts/ResultLine",
    }, [
        backdrop(),
        node("Panel", rect(0.15, 0.05, 0.85, 0.95), image(PANEL), children=[
            text("Mission results", 40, "Title", rect(0, 0.9, 1, 0.98)),
            text("", 30, "Ending", rect(0.02, 0.82, 0.98, 0.9), id="ending", color=[0.95, 0.85, 0.5, 1]),
            node("Results", rect(0.04, 0.22, 0.96, 0.81), {"type": "GridLayout", "columns": 1, "rows": 7,
                                                             "spacing": [0, 6]}, id="results"),
            text("", 26, "Unlock", rect(0.02, 0.14, 0.98, 0.21), id="unlock"),
            button("CloseButton", rect(0.35, 0.03, 0.65, 0.13), "Continue", id="close", color=ACCENT),
        ]),
    ])


def result_line():
    return node("ResultLine", rect(0, 0, 1, 1), image([0.12, 0.12, 0.15, 1], raycast=False), {
        "type": "ResultLine",
        "titleText": "#title",
        "titleDesriptionText": "#description",
        "complete": "#tick",
        "notComplete": "#cross",
    }, children=[
        text("", 26, "Title", rect(0.02, 0, 0.4, 1), id="title"),
        text("", 26, "Description", rect(0.42, 0, 0.86, 1), id="description"),
        node("Tick", rect(0.88, 0.1, 0.98, 0.9), image([0.3, 0.8, 0.3, 1], raycast=False),
             children=[text("+", 30)], id="tick"),
        node("Cross", rect(0.88, 0.1, 0.98, 0.9), image([0.8, 0.25, 0.25, 1], raycast=False),
             children=[text("x", 30)], id="cross", active=False),
    ])


def ghost_card():
    return node("GhostPhotoCard", rect(0, 0, 1, 1, 4), image([0.12, 0.12, 0.15, 1], raycast=False),
                {"type": "GhostPhoto", "ghostPhoto": "#photo", "nameText": "#name", "difficultyText": "#difficulty"},
                children=[
                    node("Photo", rect(0.05, 0.3, 0.95, 0.95), image([1, 1, 1, 1], "UI/Ghosts/Unknown",
                                                                       raycast=False), id="photo"),
                    text("", 24, "Name", rect(0, 0.14, 1, 0.29), id="name"),
                    text("", 20, "Difficulty", rect(0, 0.01, 1, 0.14), id="difficulty"),
                ])


# ---- a team's dropped link ----

def reconnect_to_team():
    """The desktop game's question once its link to the team dropped: yes rejoins in place, no leaves."""
    return window("ReconnectToTeam", {
        "type": "ReconnectWindow",
        "reconnectButton": "#yes",
        "leaveButton": "#no",
    }, [
        backdrop(),
        node("Panel", rect(0.25, 0.28, 0.75, 0.72), image(PANEL), children=[
            text("Reconnect to your team?", 44, "Title", rect(0, 0.68, 1, 0.95)),
            text("The connection dropped. Your place in the team and the mission is kept for a while.", 26,
                 "Reason", rect(0.06, 0.42, 0.94, 0.66)),
            button("ReconnectYesButton", rect(0.08, 0.1, 0.46, 0.36), "Yes", id="yes", color=ACCENT),
            button("ReconnectNoButton", rect(0.54, 0.1, 0.92, 0.36), "No", id="no"),
        ]),
    ])


# ---- the settings ----

SETTINGS_KEYS = ["Forward", "Back", "Left", "Right", "Act", "Use", "Drop", "Talk", "Settings", "FreeCursor",
                 "Fullscreen"]  # the bindings' actions, in the order of game/persistence/KeyBindings.h
DANGER = [0.55, 0.16, 0.14, 1]


def setting_slider(name, label, y, x0, x1, id, value_id, low, high, whole=False):
    """A row: what it sets on the left, the slider, and its value on the right."""
    span = x1 - x0
    return [
        text(label, 30, name + "Label", rect(x0, y, x0 + span * 0.4, y + 0.06)),
        node(name + "Slider", rect(x0 + span * 0.42, y + 0.01, x0 + span * 0.84, y + 0.05),
             image([0.3, 0.3, 0.35, 1]),
             {"type": "Slider", "minValue": low, "maxValue": high, "wholeNumbers": whole}, id=id),
        text("", 28, name + "Value", rect(x0 + span * 0.86, y, x1, y + 0.06), id=value_id),
    ]


def setting_button(name, y, x0, x1, label, id, label_id, color=BUTTON):
    node_ = button(name, rect(x0, y, x1, y + 0.06), label, id=id, color=color, size=28)
    node_["children"][0]["id"] = label_id
    return node_


def swap_icon(name, id, box, on, off, target, caption):
    return node(name, box, {"type": "Image", "sprite": on}, {"type": "Button"},
                {"type": "SwapIcon", "defaultSprite": on, "toggledSprite": off, "button": "#" + id,
                 "outputTarget": target},
                children=[text(caption, 26, "Caption", rect(0, -0.35, 1, 0))], id=id)


def key_rows():
    rows = []
    for i, action in enumerate(SETTINGS_KEYS):
        col, row = i % 2, i // 2
        x0 = 0.06 + col * 0.46
        y1 = 0.98 - row * (1 / 6)
        rows.append(button(action, rect(x0, y1 - 0.14, x0 + 0.42, y1), action, size=28))
    return rows


def settings_window():
    """The settings, in two columns (sound and voice; look, keys and picture), with the key screen and the
    question before leaving a mission over them."""
    left, mid, right, end = 0.03, 0.47, 0.53, 0.97
    return window("SettingsWindow", {
        "type": "SettingsWindow",
        "closeButton": "#close",
        "music": "#music", "sfx": "#sfx",
        "masterVolume": "#masterVolume", "musicVolume": "#musicVolume", "effectsVolume": "#effectsVolume",
        "voiceVolume": "#voiceVolume", "masterVolumeText": "#masterVolumeText",
        "musicVolumeText": "#musicVolumeText", "effectsVolumeText": "#effectsVolumeText",
        "voiceVolumeText": "#voiceVolumeText",
        "sensitivitySlider": "#slider", "sensitivityText": "#sensitivityValue",
        "invertButton": "#invert", "invertText": "#invertText",
        "fullscreenButton": "#fullscreen", "fullscreenText": "#fullscreenText",
        "scaleSlider": "#scale", "scaleText": "#scaleText",
        "presetButton": "#preset", "presetText": "#presetText",
        "relayField": "#relay", "relayMessage": "#relayMessage",
        "talkModeButton": "#talkMode", "talkModeText": "#talkModeText",
        "captionsButton": "#captions", "captionsText": "#captionsText",
        "hintsButton": "#hints", "hintsText": "#hintsText",
        "voiceNote": "#voiceNote",
        "keysButton": "#keys", "keysPanel": "#keysPanel", "keyButtons": "#keyButtons",
        "keyPrompt": "#keyPrompt", "keysBackButton": "#keysBack",
        "leaveButton": "#leave", "leavePanel": "#leavePanel", "leaveYesButton": "#leaveYes",
        "leaveNoButton": "#leaveNo",
    }, [
        backdrop(),
        node("Panel", rect(0.1, 0.04, 0.9, 0.96), image(PANEL), children=[
            text("Settings", 52, "Title", rect(0, 0.9, 1, 0.99)),
            # Sound and voice.
            swap_icon("MusicIcon", "music", rect(0.1, 0.78, 0.17, 0.88), "UI/Icons/MusicOn", "UI/Icons/MusicOff",
                      "Music", "Music"),
            swap_icon("SfxIcon", "sfx", rect(0.31, 0.78, 0.38, 0.88), "UI/Icons/SoundOn", "UI/Icons/SoundOff",
                      "SFX", "SFX"),
            *setting_slider("MasterVolume", "Master volume", 0.64, left, mid, "masterVolume", "masterVolumeText",
                            0, 1),
            *setting_slider("MusicVolume", "Music volume", 0.57, left, mid, "musicVolume", "musicVolumeText", 0, 1),
            *setting_slider("EffectsVolume", "Effects volume", 0.50, left, mid, "effectsVolume",
                            "effectsVolumeText", 0, 1),
            *setting_slider("VoiceVolume", "Voice volume", 0.43, left, mid, "voiceVolume", "voiceVolumeText", 0, 1),
            setting_button("TalkModeButton", 0.34, left, mid, "Talk: hold V", "talkMode", "talkModeText"),
            setting_button("CaptionsButton", 0.27, left, mid, "Captions: off", "captions", "captionsText"),
            text("", 20, "VoiceNote", rect(left, 0.19, mid, 0.26), id="voiceNote", color=[1, 0.75, 0.35, 1]),
            text("Relay address", 30, "RelayLabel", rect(left, 0.10, left + 0.17, 0.16)),
            node("RelayField", rect(left + 0.19, 0.10, mid, 0.16), image([0.12, 0.12, 0.15, 1]),
                 {"type": "InputField", "characterLimit": 64}, id="relay",
                 children=[text("127.0.0.1:47500", 28, "Placeholder", rect(0, 0, 1, 1, 4),
                                color=[0.6, 0.6, 0.65, 1])]),
            text("", 22, "RelayMessage", rect(left, 0.04, mid, 0.09), id="relayMessage", color=[1, 0.6, 0.5, 1]),
            # Look, keys and picture.
            *setting_slider("Sensitivity", "Look sensitivity", 0.80, right, end, "slider", "sensitivityValue", 1,
                            10, whole=True),
            setting_button("InvertButton", 0.72, right, end, "Invert look: off", "invert", "invertText"),
            button("KeysButton", rect(right, 0.64, end, 0.70), "Keys", id="keys"),
            setting_button("FullscreenButton", 0.53, right, end, "Fullscreen: off", "fullscreen", "fullscreenText"),
            *setting_slider("ResolutionScale", "Resolution scale", 0.45, right, end, "scale", "scaleText", 0.5, 1),
            setting_button("PresetButton", 0.37, right, end, "Graphics: High", "preset", "presetText"),
            button("LeaveButton", rect(right, 0.24, end, 0.30), "Leave mission", id="leave", color=DANGER),
            setting_button("HintsButton", 0.16, right, end, "Hints: on", "hints", "hintsText"),
            button("CloseButton", rect(0.62, 0.05, 0.88, 0.14), "Close", id="close", size=36),
            # The key screen, over the rest while open.
            node("KeysPanel", rect(0, 0, 1, 1), image(PANEL[:3] + [1]), id="keysPanel", active=False, children=[
                text("Keys", 48, "Title", rect(0, 0.9, 1, 0.99)),
                node("KeyButtons", rect(0.05, 0.24, 0.95, 0.88), id="keyButtons", children=key_rows()),
                text("", 28, "KeyPrompt", rect(0.05, 0.15, 0.95, 0.22), id="keyPrompt"),
                button("KeysBackButton", rect(0.37, 0.03, 0.63, 0.12), "Back", id="keysBack", size=34),
            ]),
            # Asked before leaving a mission.
            node("LeavePanel", rect(0.2, 0.3, 0.8, 0.7), image([0.05, 0.05, 0.07, 1]), id="leavePanel",
                 active=False, children=[
                     text("Leave the mission?", 44, "Question", rect(0, 0.62, 1, 0.92)),
                     text("You go back to the start screen; the mission goes on without you.", 26, "Reason",
                          rect(0.04, 0.42, 0.96, 0.6)),
                     button("LeaveYesButton", rect(0.08, 0.1, 0.46, 0.36), "Leave", id="leaveYes", color=DANGER),
                     button("LeaveNoButton", rect(0.54, 0.1, 0.92, 0.36), "Stay", id="leaveNo"),
                 ]),
        ]),
    ])


# ---- the collection's placeholders, for a kind without a picture of its own: a ghost's outline, tinted by
# difficulty (pictures.py draws each kind's own figure and the unknown one) ----

PICTURE = 64
TINTS = {
    "Easy": (120, 200, 140, 255),
    "Normal": (120, 170, 220, 255),
    "Hard": (220, 170, 90, 255),
    "Professional": (210, 90, 90, 255),
}


def ghost_outline(color):
    background = (18, 18, 22, 255)
    eye = (10, 10, 12, 255)
    img = [[background for _ in range(PICTURE)] for _ in range(PICTURE)]
    for y in range(PICTURE):
        for x in range(PICTURE):
            head = (x - 32) ** 2 + (y - 24) ** 2 <= 16 ** 2
            # The hem waves: three scallops along the bottom.
            hem = 50 + (4 if ((x - 16) // 11) % 2 == 0 else 0)
            body = 16 <= x < 48 and 24 <= y < hem
            if head or body:
                img[y][x] = color
    for cx in (26, 38):
        for y in range(20, 27):
            for x in range(cx - 2, cx + 3):
                img[y][x] = eye
    return img


def main():
    pictures = CONTENT / "UI" / "Ghosts"
    pictures.mkdir(parents=True, exist_ok=True)
    for name, tint in TINTS.items():
        (pictures / (name + ".png")).write_bytes(common.png_rows(ghost_outline(tint)))
    write("Dashboard.prefab.json", dashboard())
    write("Parts/EvidenceSlot.prefab.json", slot("EvidenceSlot"))
    write("Parts/GhostSlot.prefab.json", slot("GhostSlot"))
    write("CameraConfig.prefab.json", camera_config())
    write("Gallery.prefab.json", gallery())
    write("Parts/PhotoFrame.prefab.json", photo_frame())
    write("MissionResults.prefab.json", mission_results())
    write("Parts/ResultLine.prefab.json", result_line())
    write("Parts/GhostPhotoCard.prefab.json", ghost_card())
    write("ReconnectToTeam.prefab.json", reconnect_to_team())
    write("SettingsWindow.prefab.json", settings_window())

