#!/usr/bin/python3
"""Draws the installer's pictures into resources/pictures.

Every picture is drawn here from geometry alone (no fonts, no source images), so the output
depends only on Pillow. The build never runs this script: the generated files are kept in
the repository, and this script is only for changing them.

    /usr/bin/python3 tools/artwork/make_artwork.py [output-folder]

Needs Debian's python3-pil (built with WebP support).
"""

import math
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter

YELLOW_BRIGHT = (0xEC, 0xE8, 0x1A)
YELLOW_DARK = (0xC7, 0xC4, 0x15)
GRAY_DARKEST = (0x1F, 0x1F, 0x1F)
GRAY_DARK = (0x4B, 0x4B, 0x4B)
GRAY = (0x80, 0x80, 0x80)
WHITE = (0xFF, 0xFF, 0xFF)

# Shapes are drawn this many times larger and scaled down, which smooths their edges.
SUPERSAMPLE = 4


def solid(size, colour, alpha=255):
    return Image.new("RGBA", size, colour + (alpha,))


def layer(base, colour, mask, opacity=1.0):
    """Paints `colour` over `base` through the grey-scale `mask`, scaled by `opacity`."""
    if opacity != 1.0:
        mask = mask.point(lambda v: int(round(v * opacity)))
    overlay = solid(base.size, colour)
    overlay.putalpha(mask)
    return Image.alpha_composite(base, overlay)


def vertical_gradient(size, top, bottom):
    ramp = Image.linear_gradient("L").resize(size, Image.BICUBIC)
    return Image.composite(solid(size, bottom), solid(size, top), ramp)


def soft_ellipse(size, box, blur):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).ellipse(box, fill=255)
    return mask.filter(ImageFilter.GaussianBlur(blur))


def smooth_mask(size, draw_shapes):
    """A grey-scale mask drawn at SUPERSAMPLE times the size and scaled down."""
    big = Image.new("L", (size[0] * SUPERSAMPLE, size[1] * SUPERSAMPLE), 0)
    draw_shapes(ImageDraw.Draw(big), SUPERSAMPLE)
    return big.resize(size, Image.LANCZOS)


def round_line(draw, points, width, fill=255):
    """A polyline with round ends and round joints."""
    draw.line(points, fill=fill, width=int(width), joint="curve")
    r = width / 2
    for x, y in (points[0], points[-1]):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def arc(draw, centre, radius, start, end, width, fill=255, caps=True):
    """An arc from `start` to `end` degrees (clockwise from east), stroke centred on `radius`."""
    cx, cy = centre
    outer = radius + width / 2
    draw.arc((cx - outer, cy - outer, cx + outer, cy + outer), start, end, fill=fill,
             width=int(round(width)))
    if caps:
        for angle in (start, end):
            x = cx + radius * math.cos(math.radians(angle))
            y = cy + radius * math.sin(math.radians(angle))
            r = width / 2
            draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def banner(path):
    """130: the tall picture on the left of the window, dark with the yellow accent."""
    size = (912, 1440)
    image = vertical_gradient(size, (0x2C, 0x2C, 0x2C), (0x12, 0x12, 0x12))

    # A wide, dim light from the lower right, and a smaller warm core inside it.
    image = layer(image, YELLOW_DARK, soft_ellipse(size, (330, 760, 1150, 1580), 170), 0.30)
    image = layer(image, YELLOW_BRIGHT, soft_ellipse(size, (560, 980, 900, 1320), 90), 0.35)
    # A cool counterweight high on the left.
    image = layer(image, (0x6A, 0x6A, 0x6A), soft_ellipse(size, (-260, -120, 420, 560), 150),
                  0.35)

    # Two faint diagonal beams.
    beams = Image.new("L", size, 0)
    draw = ImageDraw.Draw(beams)
    draw.polygon([(912, 80), (912, 250), (0, 1120), (0, 950)], fill=255)
    draw.polygon([(912, 420), (912, 470), (0, 1330), (0, 1280)], fill=255)
    image = layer(image, WHITE, beams.filter(ImageFilter.GaussianBlur(38)), 0.06)

    # Partial rings around the light's centre, fading outwards.
    centre = (730, 1150)

    def rings(draw, k):
        c = (centre[0] * k, centre[1] * k)
        for index, (radius, start, end) in enumerate(
                [(250, 160, 330), (330, 175, 300), (420, 190, 285), (520, 200, 270),
                 (640, 212, 262)]):
            arc(draw, c, radius * k, start, end, (5 - index * 0.6) * k,
                fill=255 - index * 40)

    image = layer(image, YELLOW_BRIGHT, smooth_mask(size, rings), 0.55)

    # Small points of light along the inner ring.
    def dots(draw, k):
        for angle, r in [(150, 7), (140, 5), (131, 4)]:
            x = (centre[0] + 250 * math.cos(math.radians(angle))) * k
            y = (centre[1] + 250 * math.sin(math.radians(angle))) * k
            draw.ellipse((x - r * k, y - r * k, x + r * k, y + r * k), fill=255)

    glow = smooth_mask(size, dots)
    image = layer(image, YELLOW_BRIGHT, glow.filter(ImageFilter.GaussianBlur(6)), 0.8)
    image = layer(image, YELLOW_BRIGHT, glow)

    # Darken the edges a little so the picture sits quietly beside the panel.
    vignette = ImageChops.invert(soft_ellipse(size, (-200, -160, 1112, 1600), 220))
    image = layer(image, (0, 0, 0), vignette, 0.55)

    image.convert("RGB").save(path, "WEBP", quality=80, method=6)


def logo(path):
    """131: the product mark and a drawn "lumo" word, on a transparent ground."""
    size = (214, 112)
    stroke = 7.5

    def mark(draw, k):
        arc(draw, (36 * k, 56 * k), 24 * k, 0, 360, 8 * k, caps=False)
        draw.ellipse(((36 - 9) * k, (56 - 9) * k, (36 + 9) * k, (56 + 9) * k), fill=255)

    def word(draw, k):
        w = stroke * k
        base, top, ascender = 82 * k, 52 * k, 26 * k
        # l
        round_line(draw, [(80 * k, ascender), (80 * k, base)], w)
        # u: two stems joined by a bowl; the right stem runs down to the baseline
        r = 12 * k
        cx, cy = 104 * k, base - r
        round_line(draw, [(cx - r, top), (cx - r, cy)], w)
        round_line(draw, [(cx + r, top), (cx + r, base)], w)
        arc(draw, (cx, cy), r, 0, 180, w, caps=False)
        # m: three stems under two arches
        r = 10.5 * k
        left = 128 * k
        for i in range(3):
            x = left + 2 * r * i
            round_line(draw, [(x, top + r), (x, base)], w)
        for i in range(2):
            arc(draw, (left + r + 2 * r * i, top + r), r, 180, 360, w, caps=False)
        round_line(draw, [(left, top), (left, top + r)], w)
        # o
        arc(draw, (190 * k, base - 15 * k), 15 * k - w / 2, 0, 360, w, caps=False)

    image = Image.new("RGBA", size, (0, 0, 0, 0))
    image = layer(image, YELLOW_BRIGHT, smooth_mask(size, mark))
    image = layer(image, WHITE, smooth_mask(size, word))
    image.save(path, "PNG", optimize=True)


def icon(path):
    """132: a warning sign, a rounded yellow triangle with a dark exclamation mark."""
    size = (96, 96)

    def triangle(draw, k):
        corners = [(48 * k, 12 * k), (86 * k, 80 * k), (10 * k, 80 * k)]
        draw.polygon(corners, fill=255)
        round_line(draw, corners + [corners[0], corners[1]], 10 * k)

    def exclamation(draw, k):
        round_line(draw, [(48 * k, 36 * k), (48 * k, 60 * k)], 8 * k)
        draw.ellipse((44 * k, 67 * k, 52 * k, 75 * k), fill=255)

    image = Image.new("RGBA", size, (0, 0, 0, 0))
    image = layer(image, YELLOW_BRIGHT, smooth_mask(size, triangle))
    image = layer(image, GRAY_DARKEST, smooth_mask(size, exclamation))
    image.save(path, "PNG", optimize=True)


def no_connection(path):
    """133: signal arcs crossed out, in greys for the white document pop-up."""
    size = (120, 120)
    centre = (60, 92)

    def waves(draw, k):
        c = (centre[0] * k, centre[1] * k)
        for radius in (22, 42, 62):
            arc(draw, c, radius * k, 225, 315, 8 * k)
        draw.ellipse(((60 - 7) * k, (92 - 7) * k, (60 + 7) * k, (92 + 7) * k), fill=255)

    def slash(draw, k, width):
        round_line(draw, [(22 * k, 18 * k), (98 * k, 104 * k)], width * k)

    image = Image.new("RGBA", size, (0, 0, 0, 0))
    image = layer(image, GRAY, smooth_mask(size, waves))
    # Clear a gap around the slash so it reads as crossing the waves.
    gap = smooth_mask(size, lambda d, k: slash(d, k, 18))
    image.putalpha(ImageChops.subtract(image.getchannel("A"), gap))
    image = layer(image, GRAY_DARK, smooth_mask(size, lambda d, k: slash(d, k, 8)))
    image.save(path, "PNG", optimize=True)


def gif_frames(frames, path, duration):
    """Saves RGBA frames as a looping GIF; pixels under half alpha become transparent."""
    palette_frames = []
    for frame in frames:
        alpha = frame.getchannel("A").point(lambda v: 255 if v >= 128 else 0)
        rgb = Image.new("RGB", frame.size, WHITE)
        rgb.paste(frame, mask=frame.getchannel("A"))
        paletted = rgb.quantize(colors=31, method=Image.MEDIANCUT, dither=Image.NONE)
        # Index 31 is free (31 colours above): it marks the transparent pixels.
        transparent = Image.new("P", frame.size, 31)
        transparent.paste(paletted, mask=alpha)
        palette = paletted.getpalette()[: 31 * 3] + [0, 0, 0]
        transparent.putpalette(palette)
        palette_frames.append(transparent)
    palette_frames[0].save(path, "GIF", save_all=True, append_images=palette_frames[1:],
                           duration=duration, loop=0, transparency=31, disposal=2,
                           optimize=False)


def spinner(path):
    """192: twelve dots round a circle, the brightest one travelling clockwise."""
    size = (416, 416)
    count = 12
    frames = []
    for step in range(count):
        frame = Image.new("RGBA", size, (0, 0, 0, 0))
        for dot in range(count):
            age = (step - dot) % count  # 0 is the head of the trail
            shade = GRAY_DARK if age == 0 else tuple(
                int(c + (0xD6 - c) * min(1.0, age / 7)) for c in GRAY_DARK)
            angle = math.radians(dot * 360 / count - 90)
            x = 208 + 150 * math.cos(angle)
            y = 208 + 150 * math.sin(angle)
            radius = 30 - min(age, 8)

            def one_dot(draw, k, x=x, y=y, radius=radius):
                draw.ellipse(((x - radius) * k, (y - radius) * k, (x + radius) * k,
                              (y + radius) * k), fill=255)

            frame = layer(frame, shade, smooth_mask(size, one_dot))
        frames.append(frame)
    gif_frames(frames, path, 80)


def pulse(path):
    """191: three dots rising in turn."""
    size = (200, 200)
    count = 8
    frames = []
    for step in range(count):
        frame = Image.new("RGBA", size, (0, 0, 0, 0))
        for dot in range(3):
            phase = (step / count - dot / 6) * 2 * math.pi
            lift = max(0.0, math.sin(phase)) * 26
            x, y = 60 + dot * 40, 112 - lift

            def one_dot(draw, k, x=x, y=y):
                draw.ellipse(((x - 13) * k, (y - 13) * k, (x + 13) * k, (y + 13) * k),
                             fill=255)

            frame = layer(frame, YELLOW_BRIGHT, smooth_mask(size, one_dot))
        frames.append(frame)
    gif_frames(frames, path, 90)


def main():
    default = Path(__file__).resolve().parents[2] / "resources" / "pictures"
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    folder.mkdir(parents=True, exist_ok=True)
    banner(folder / "130-banner.webp")
    logo(folder / "131-logo.png")
    icon(folder / "132-warning.png")
    no_connection(folder / "133-no-connection.png")
    pulse(folder / "191-pulse.gif")
    spinner(folder / "192-loading.gif")
    for path in sorted(folder.iterdir()):
        print(f"{path.name}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
