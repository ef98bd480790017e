"""What every content generator shares: where the content lives and how a file is written.

Everything written is the same byte for byte on every run (JSON with a fixed layout, PNG through Pillow
with nothing in it but the pixels), so a generator run over unchanged sources leaves git clean."""
import io
import json
import pathlib

try:
    from PIL import Image
except ImportError:  # another python3 first on PATH, or a machine set up before pictures needed Pillow
    raise SystemExit("content: Pillow is missing; run under Debian's /usr/bin/python3 with python3-pil "
                     "(scripts/install-deps.sh installs it)")

REPO = pathlib.Path(__file__).resolve().parents[2]
CONTENT = REPO / "content"
CONTENT_DLC = REPO / "content-dlc"
CONTENT_SERVER = REPO / "content-server"


def json_text(data, indent=1, sort_keys=False):
    return json.dumps(data, indent=indent, sort_keys=sort_keys) + "\n"


def write(root, relative, data, indent=1):
    """Writes bytes as they are and anything else as JSON, under root, making the folders on the way."""
    path = pathlib.Path(root) / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(data, bytes):
        path.write_bytes(data)
    else:
        path.write_text(json_text(data, indent), encoding="utf-8")


def writer(root, indent=1):
    """write() bound to one folder, as the generators call it: writer(CONTENT)("Scenes/X.scene.json", data)."""
    return lambda relative, data: write(root, relative, data, indent)


def _encode(image):
    out = io.BytesIO()
    # Pillow writes no time or text chunks unless asked to; the level only keeps the files small.
    image.save(out, format="PNG", compress_level=9)
    return out.getvalue()


def png_image(image):
    """A Pillow picture as PNG bytes."""
    return _encode(image)


def png(width, height, pixel, alpha=False):
    """An 8-bit PNG, RGB or (alpha) RGBA; pixel(x, y) gives the channels in 0..255."""
    image = Image.new("RGBA" if alpha else "RGB", (width, height))
    image.putdata([tuple(pixel(x, y)) for y in range(height) for x in range(width)])
    return _encode(image)


def png_rows(rows):
    """An 8-bit RGBA PNG from rows of (r, g, b, a), top row first."""
    return png(len(rows[0]), len(rows), lambda x, y: rows[y][x], alpha=True)
