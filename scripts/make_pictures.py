#!/usr/bin/python3
"""Draws the pictures the window loads from res/ beside the program.

    res/logo_sm.png         200 x 58   ORVEN(TM) word-mark for the Target Tube panel
    res/gradient_w.png      250 x 50   white level: black at the left, full white at the right
    res/gradient_tw.png     250 x 250  level from left (black) to right (full), colour temperature
                                       from bottom (warm white) to top (cold white)
    res/icon.png            256 x 256  window icon
    res/icons/NxN/orven-dmx-config.png  the icon at the sizes desktops ask for

Needs Python 3 and Pillow (Debian: python3-pil) and the DejaVu fonts. Run from anywhere:
    scripts/make_pictures.py [output directory, default: res/ of this checkout]
The output is deterministic, so re-running it changes nothing unless this script changed.
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
REGULAR = os.path.join(FONT_DIR, "DejaVuSans.ttf")

# Brand colours.
INK = (22, 48, 92)            # deep blue of the word-mark
ICON_BACK_TOP = (30, 58, 110)
ICON_BACK_BOTTOM = (12, 26, 56)

# Tunable white end points, as sRGB at full level.
WARM_WHITE = (255, 166, 82)    # about 2700 K
COLD_WHITE = (196, 218, 255)   # about 8000 K

# An LED tube's light along its length: red, green, blue, white.
TUBE_STOPS = [(255, 40, 60), (60, 220, 90), (50, 110, 255), (255, 255, 255)]

SUPERSAMPLE = 4
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def lerp(a, b, t):
    return a + (b - a) * t


def lerp_colour(c0, c1, t):
    return tuple(round(lerp(x0, x1, t)) for x0, x1 in zip(c0, c1))


def along_stops(stops, t):
    """Colour at 0 <= t <= 1 along evenly spaced colour stops."""
    span = t * (len(stops) - 1)
    i = min(int(span), len(stops) - 2)
    return lerp_colour(stops[i], stops[i + 1], span - i)


def tube(size, stops):
    """A horizontal LED tube: rounded bar whose colour runs through `stops`, with a light rim."""
    w, h = size
    bar = Image.new("RGBA", size)
    px = bar.load()
    for x in range(w):
        c = along_stops(stops, x / (w - 1))
        for y in range(h):
            # A little brighter along the middle, like a diffuser.
            k = 1.0 - 0.35 * abs((y + 0.5) / h - 0.5) * 2
            px[x, y] = tuple(min(255, round(v * k + 40 * (1 - k))) for v in c) + (255,)
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius=h // 2, fill=255)
    bar.putalpha(mask)
    return bar


def make_logo(path):
    """ORVEN with a raised trademark sign, above a thin LED tube, on a transparent ground."""
    s = SUPERSAMPLE
    w, h = 200 * s, 58 * s
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)

    word_font = ImageFont.truetype(BOLD, 40 * s)
    tm_font = ImageFont.truetype(REGULAR, 15 * s)
    word = "ORVEN"
    tm = "\u2122"
    wl, wt, wr, wb = draw.textbbox((0, 0), word, font=word_font)
    tl, tt, tr, tb = draw.textbbox((0, 0), tm, font=tm_font)
    gap = 2 * s
    total = (wr - wl) + gap + (tr - tl)
    x0 = (w - total) // 2 - wl
    bar_h = 6 * s
    bar_gap = 5 * s
    y0 = (h - ((wb - wt) + bar_gap + bar_h)) // 2 - wt
    draw.text((x0, y0), word, font=word_font, fill=INK + (255,))
    # The sign sits at the top of the capitals, right after the word.
    draw.text((x0 + wr + gap - tl, y0 + wt - tt), tm, font=tm_font, fill=INK + (255,))

    # The white end of a real tube would vanish on a light window, so the mark stops at blue.
    bar = tube((wr - wl, bar_h), TUBE_STOPS[:3])
    img.alpha_composite(bar, (x0 + wl, y0 + wb + bar_gap))

    img = img.resize((200, 58), Image.LANCZOS)
    img.save(path, optimize=True)


def make_gradient_w(path):
    """Black at the left to full white at the right; column x has level round(255 * x / 249)."""
    w, h = 250, 50
    img = Image.new("RGB", (w, h))
    px = img.load()
    for x in range(w):
        v = round(255 * x / (w - 1))
        for y in range(h):
            px[x, y] = (v, v, v)
    img.save(path, optimize=True)


def make_gradient_tw(path):
    """Level along x (black left, full right), balance along y (cold at the top, warm at the bottom).

    The balance slider beside the picture is inverted, its maximum at the top, so the top row
    matches balance 255 and the bottom row balance 0."""
    w, h = 250, 250
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        balance = 1.0 - y / (h - 1)
        white = lerp_colour(WARM_WHITE, COLD_WHITE, balance)
        for x in range(w):
            level = x / (w - 1)
            px[x, y] = tuple(round(c * level) for c in white)
    img.save(path, optimize=True)


def make_icon_master(size=1024):
    """Rounded dark-blue tile with three LED tubes: colour, tunable white and plain white."""
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))

    back = Image.new("RGBA", (size, size))
    bpx = back.load()
    for y in range(size):
        c = lerp_colour(ICON_BACK_TOP, ICON_BACK_BOTTOM, y / (size - 1)) + (255,)
        for x in range(size):
            bpx[x, y] = c
    mask = Image.new("L", (size, size), 0)
    margin = size // 32
    ImageDraw.Draw(mask).rounded_rectangle((margin, margin, size - 1 - margin, size - 1 - margin),
                                           radius=size // 5, fill=255)
    img.paste(back, (0, 0), mask)

    tube_w = int(size * 0.68)
    tube_h = int(size * 0.13)
    x = (size - tube_w) // 2
    rows = [TUBE_STOPS[:3], [WARM_WHITE, COLD_WHITE], [(255, 255, 255), (255, 255, 255)]]
    pitch = int(size * 0.2)
    y = (size - (len(rows) - 1) * pitch - tube_h) // 2
    for stops in rows:
        img.alpha_composite(tube((tube_w, tube_h), stops), (x, y))
        y += pitch
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "res")
    out = os.path.normpath(out)
    os.makedirs(out, exist_ok=True)

    make_logo(os.path.join(out, "logo_sm.png"))
    make_gradient_w(os.path.join(out, "gradient_w.png"))
    make_gradient_tw(os.path.join(out, "gradient_tw.png"))

    master = make_icon_master()
    master.resize((256, 256), Image.LANCZOS).save(os.path.join(out, "icon.png"), optimize=True)
    for n in ICON_SIZES:
        folder = os.path.join(out, "icons", "%dx%d" % (n, n))
        os.makedirs(folder, exist_ok=True)
        master.resize((n, n), Image.LANCZOS).save(os.path.join(folder, "orven-dmx-config.png"), optimize=True)


if __name__ == "__main__":
    main()
