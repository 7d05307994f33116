#!/usr/bin/env python3
"""Draws the XYZ tools page's button images (34 x 34 PNG, opaque).

Run from anywhere: python3 src/resources/icons/xyz_tools_icons.py
It rewrites the xyz_*.png files beside it. Plain Python (zlib only): shapes
are rasterized with 4 x 4 supersampling so edges are smooth and the output
is the same on every machine.
"""
import math
import os
import struct
import zlib

SIZE = 34
SUB = 4

# Axis colours of the base-point display.
RED = (255, 0, 0)
GREEN = (0, 200, 0)
BLUE = (0, 128, 255)
ORANGE = (255, 165, 0)
DELETE_RED = (210, 40, 40)
ADD_GREEN = (30, 160, 60)

THEMES = {
    # name: (background, hover background, hover frame, ink)
    "light": ((237, 237, 237), (208, 222, 240), (120, 150, 200), (60, 60, 60)),
    "dark": ((45, 45, 45), (66, 78, 96), (110, 140, 190), (220, 220, 220)),
}


# ---- shapes: each is a function (x, y) -> covered ----

def capsule(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9
    r = width / 2.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    lo, hi = (r - width / 2.0) ** 2, (r + width / 2.0) ** 2
    return lambda x, y: lo <= (x - cx) ** 2 + (y - cy) ** 2 <= hi


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                result = not result
        return result
    return inside


def rect_frame(x0, y0, x1, y1, width):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        return x < x0 + width or x > x1 - width or y < y0 + width or y > y1 - width
    return inside


def arrow(ax, ay, bx, by, width, head, color):
    """A shaft from a to b with a triangular head at b."""
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    base_x, base_y = bx - ux * head, by - uy * head
    nx, ny = -uy * head * 0.55, ux * head * 0.55
    return [(capsule(ax, ay, base_x, base_y, width), color),
            (polygon([(bx, by), (base_x + nx, base_y + ny), (base_x - nx, base_y - ny)]), color)]


# ---- the images ----

def tripod(ox, oy, length, width=2.4):
    """The base point with X to the right, Y up-right, Z up (the display's colours)."""
    shapes = []
    shapes += arrow(ox, oy, ox + length, oy, width, 5, RED)
    shapes += arrow(ox, oy, ox + length * 0.62, oy - length * 0.62, width, 5, GREEN)
    shapes += arrow(ox, oy, ox, oy - length, width, 5, BLUE)
    shapes.append((disc(ox, oy, 2.6), ORANGE))
    return shapes


def icon_shapes(name, ink):
    if name == "toggle":  # Hide/Show XYZ: the tripod with an eye
        shapes = tripod(9, 25, 17)
        shapes.append((ring(25, 27, 4.2, 1.6), ink))
        shapes.append((disc(25, 27, 1.8), ink))
        return shapes
    if name == "add":
        shapes = tripod(9, 25, 15)
        shapes.append((capsule(21, 26, 31, 26, 3), ADD_GREEN))
        shapes.append((capsule(26, 21, 26, 31, 3), ADD_GREEN))
        return shapes
    if name == "delete":
        shapes = tripod(9, 25, 15)
        shapes.append((capsule(21, 21, 30, 30, 3), DELETE_RED))
        shapes.append((capsule(30, 21, 21, 30, 3), DELETE_RED))
        return shapes
    if name == "axis_z":  # Z from a start point to an end point
        shapes = [(capsule(8, 27, 26, 9, 1.2), ink)]
        shapes += arrow(17, 27, 17, 6, 2.6, 6, BLUE)
        shapes.append((disc(8, 27, 2.6), ORANGE))
        shapes.append((ring(26, 9, 2.8, 1.4), ink))
        return shapes
    if name == "move":  # the base point with four arrows
        shapes = []
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            shapes += arrow(17 + dx * 4, 17 + dy * 4, 17 + dx * 14, 17 + dy * 14, 2.2, 5, ink)
        shapes.append((disc(17, 17, 3.6), ORANGE))
        return shapes
    if name == "three_point":  # origin, a point on X, a point in the plane
        shapes = [(capsule(7, 27, 28, 27, 2.2), RED), (capsule(7, 27, 22, 8, 1.4), ink)]
        shapes.append((disc(7, 27, 3.0), ORANGE))
        shapes.append((disc(28, 27, 2.6), ink))
        shapes.append((disc(22, 8, 2.6), ink))
        return shapes
    if name == "adaptive":  # a frame fitted to a box
        shapes = [(rect_frame(5, 12, 25, 30, 1.3), ink)]
        shapes += arrow(15, 21, 30, 21, 2.2, 5, RED)
        shapes += arrow(15, 21, 15, 4, 2.2, 5, BLUE)
        shapes.append((disc(15, 21, 2.6), ORANGE))
        shapes.append((capsule(26, 5, 26, 11, 1.2), ink))
        shapes.append((capsule(23, 8, 29, 8, 1.2), ink))
        return shapes
    raise ValueError(name)


def render(name, theme, hover, shapes_of=None):
    """shapes_of(name, ink) gives the picture's layers; the XYZ images by default."""
    background, hover_background, hover_frame, ink = THEMES[theme]
    layers = []
    if hover:
        layers.append((lambda x, y: True, hover_background))
        layers.append((rect_frame(0.5, 0.5, SIZE - 0.5, SIZE - 0.5, 1.2), hover_frame))
    layers += (shapes_of or icon_shapes)(name, ink)
    base = hover_background if hover else background
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
                    color = base
                    for inside, fill in layers:
                        if inside(x, y):
                            color = fill
                    for i in range(3):
                        acc[i] += color[i]
            row.append(tuple(int(round(c / (SUB * SUB))) for c in acc))
        pixels.append(row)
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# (image name, light normal, light hover, dark normal, dark hover): the
# resource ids of the page's table.
IMAGES = [
    ("toggle", 350, 349, 360, 359),
    ("add", 352, 351, 362, 361),
    ("delete", 310, 309, 312, 311),
    ("axis_z", 354, 353, 364, 363),
    ("move", 356, 355, 366, 365),
    ("three_point", 358, 357, 368, 367),
    ("adaptive", 394, 393, 396, 395),
]


def write_images(prefix, images, shapes_of=None):
    """Writes each image's four variants beside this script, named
    <prefix>_<name>[_dark][_hover]_<resource id>.png."""
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, light, light_hover, dark, dark_hover in images:
        for theme, hover, rid in (("light", False, light), ("light", True, light_hover),
                                  ("dark", False, dark), ("dark", True, dark_hover)):
            suffix = ("_dark" if theme == "dark" else "") + ("_hover" if hover else "")
            write_png(os.path.join(folder, "%s_%s%s_%d.png" % (prefix, name, suffix, rid)),
                      render(name, theme, hover, shapes_of))


def main():
    write_images("xyz", IMAGES)


if __name__ == "__main__":
    main()
