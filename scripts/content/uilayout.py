"""The UI tree's building blocks for the scripts that write window templates (windows.py,
lobby.py): rectangles in fractions of the parent, objects with components, pictures, labels and
buttons, in the content files' own form."""

BUTTON = [0.22, 0.22, 0.28, 1]
# The journal is a notebook: typewritten in dark ink on its paper.
TYPEWRITER = "UI/Fonts/CourierPrime"
INK = [0.12, 0.1, 0.14, 1]


def rect(x0, y0, x1, y1, margin=0):
    """A rectangle from (x0, y0) to (x1, y1) in fractions of the parent, shrunk by `margin` pixels a side."""
    return {
        "type": "RectTransform",
        "anchorMin": [x0, y0],
        "anchorMax": [x1, y1],
        "anchoredPosition": [0, 0],
        "sizeDelta": [-2 * margin, -2 * margin],
        "pivot": [0.5, 0.5],
    }


def node(name, box, *components, children=(), id=None, active=True):
    o = {"name": name}
    if id:
        o["id"] = id
    if not active:
        o["active"] = False
    o["components"] = [box, *components]
    if children:
        o["children"] = list(children)
    return o


def image(color, sprite=None, raycast=True, **extra):
    c = {"type": "Image", "color": color}
    if sprite:
        c["sprite"] = sprite
    if not raycast:
        c["raycastTarget"] = False
    c.update(extra)
    return c


def text(value, size=28, name="Label", box=None, id=None, color=None, font=None):
    t = {"type": "Text", "text": value, "fontSize": size, "raycastTarget": False}
    if color:
        t["color"] = color
    if font:
        t["font"] = font
    return node(name, box or rect(0, 0, 1, 1, 4), t, id=id)


def typed(value, size=28, name="Label", box=None, id=None):
    """A line of the notebook."""
    return text(value, size, name, box, id, color=INK, font=TYPEWRITER)


def button(name, box, label, id=None, color=BUTTON, size=28, active=True):
    return node(name, box, image(color), {"type": "Button"}, children=[text(label, size)], id=id, active=active)
