"""Draws the advert creatives that the content server's advert folder serves (content-server/ads).

One folder per unit id: ad.json (which picture, the countdown before the close button, the reward) and
creative.png. The test unit ids of the advertising SDK get the same kind of creatives as the game's own
units, so test adverts look like real ones. The output is the same byte for byte on every run."""
import os

from . import common


def banner(x, y):
    # A dark strip with a pale lantern glow at the left: the house's own colours.
    glow = max(0, 60 - abs(x - 25) - abs(y - 25))
    return (20 + glow * 3, 18 + glow * 2, 30 + glow, )


def full_screen(accent):
    def pixel(x, y):
        band = (y // 40) % 2
        base = 16 + band * 8
        frame = x < 8 or y < 8 or x >= 392 or y >= 592
        if frame:
            return accent
        return (base + x // 20, base, base + y // 30)
    return pixel


UNITS = {
    # unit id: (kind, countdown seconds, reward amount, reward type)
    "sv-test-banner": ("banner", 0, 0, ""),
    "sv-test-interstitial": ("interstitial", 5, 0, ""),
    "sv-test-rewarded": ("rewarded", 5, 1, "Sedative"),
    "shadowvorn-banner-start": ("banner", 0, 0, ""),
    "shadowvorn-interstitial-single": ("interstitial", 5, 0, ""),
    "shadowvorn-rewarded-multiplayer": ("rewarded", 10, 1, "Sedative"),
}


def main(out=common.CONTENT_SERVER / "ads"):
    for unit, (kind, countdown, amount, reward_type) in sorted(UNITS.items()):
        folder = os.path.join(out, unit)
        os.makedirs(folder, exist_ok=True)
        if kind == "banner":
            picture = common.png(320, 50, banner)
        else:
            accent = (200, 160, 60) if kind == "rewarded" else (120, 140, 200)
            picture = common.png(400, 600, full_screen(accent))
        with open(os.path.join(folder, "creative.png"), "wb") as f:
            f.write(picture)
        desc = {"picture": "creative.png", "countdownSeconds": countdown}
        if kind == "rewarded":
            desc["rewardAmount"] = amount
            desc["rewardType"] = reward_type
        with open(os.path.join(folder, "ad.json"), "w") as f:
            f.write(common.json_text(desc, sort_keys=True))

