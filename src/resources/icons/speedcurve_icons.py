#!/usr/bin/env python3
"""Draws the speed-curve page's button images (34 x 34 PNG, opaque).

Run from anywhere: python3 src/resources/icons/speedcurve_icons.py
It rewrites the speedcurve_*.png files beside it, with the shape helpers,
rasterizer and image writer of xyz_tools_icons.py.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xyz_tools_icons import arrow, capsule, disc, polygon, write_images  # noqa: E402

CURVE = (0, 180, 0)
ACCENT = (40, 120, 230)
MUTE_RED = (210, 40, 40)


def polyline(points, width, color):
    return [(capsule(a[0], a[1], b[0], b[1], width), color) for a, b in zip(points, points[1:])]


def bezier(p0, p1, p2, p3, steps=16):
    out = []
    for i in range(steps + 1):
        u = i / steps
        v = 1 - u
        out.append((v ** 3 * p0[0] + 3 * v * v * u * p1[0] + 3 * v * u * u * p2[0] + u ** 3 * p3[0],
                    v ** 3 * p0[1] + 3 * v * v * u * p1[1] + 3 * v * u * u * p2[1] + u ** 3 * p3[1]))
    return out


def key(x, y, ink):
    return [(disc(x, y, 3.6), ink), (disc(x, y, 2.0), (245, 245, 245))]


def knob(x, y):
    return (polygon([(x - 2.6, y - 2.6), (x + 2.6, y - 2.6), (x + 2.6, y + 2.6), (x - 2.6, y + 2.6)]), ACCENT)


def handles(ax, ay, bx, by, cx, cy, ink):
    """A key at b with handle knobs at a and c."""
    return polyline([(ax, ay), (bx, by)], 1.3, ACCENT) + polyline([(bx, by), (cx, cy)], 1.3, ACCENT) + \
        [knob(ax, ay), knob(cx, cy)] + key(bx, by, ink)


def waveform(ink, top, bottom):
    mid = (top + bottom) / 2.0
    shapes = []
    for i, h in enumerate((0.3, 0.7, 1.0, 0.55, 0.85, 0.4, 0.6)):
        x = 7 + i * 3.4
        half = h * (bottom - top) / 2.0
        shapes.append((capsule(x, mid - half, x, mid + half, 1.8), ink))
    return shapes


def speaker(ink):
    return [(polygon([(6, 14), (11, 14), (17, 8), (17, 26), (11, 20), (6, 20)]), ink)]


def shapes_of(name, ink):
    if name == "smooth":  # an S-shaped curve through a key
        return polyline(bezier((5, 29), (17, 29), (17, 5), (29, 5)), 2.4, CURVE) + key(17, 17, ink)
    if name == "linear":  # straight segments meeting at a key
        return polyline([(5, 28), (17, 14), (29, 8)], 2.4, CURVE) + key(17, 14, ink)
    if name == "aligned":  # one straight handle, equal lengths
        return handles(7, 24, 17, 17, 27, 10, ink)
    if name == "smooth_handles":  # one straight handle, lengths of their own
        return handles(11, 21, 17, 17, 29, 9, ink)
    if name == "break":  # two handles at an angle
        return handles(7, 10, 17, 21, 28, 13, ink)
    if name == "fit":  # a curve inside view corners
        corners = []
        for (x, y, dx, dy) in ((4, 4, 1, 1), (30, 4, -1, 1), (4, 30, 1, -1), (30, 30, -1, -1)):
            corners.append((capsule(x, y, x + 6 * dx, y, 1.6), ink))
            corners.append((capsule(x, y, x, y + 6 * dy, 1.6), ink))
        return corners + polyline(bezier((9, 25), (17, 25), (17, 9), (25, 9)), 2.2, CURVE)
    if name == "points":  # a curve with its key points
        return polyline(bezier((5, 27), (14, 27), (20, 7), (29, 7)), 2.0, CURVE) + key(5, 27, ink) + \
            key(17, 17, ink) + key(29, 7, ink)
    if name == "ai":  # a four-pointed spark beside a small one
        big = [(15, 3), (18, 13), (28, 16), (18, 19), (15, 30), (12, 19), (2, 16), (12, 13)]
        small = [(27, 3), (28.5, 7), (32, 8), (28.5, 9), (27, 13), (25.5, 9), (22, 8), (25.5, 7)]
        return [(polygon(big), ACCENT), (polygon(small), CURVE)]
    if name == "import":  # a waveform with an arrow coming in
        return waveform(ink, 6, 22) + arrow(17, 22, 17, 32, 2.2, 5, ACCENT)
    if name == "mute":  # a speaker, crossed out
        return speaker(ink) + [(capsule(21, 11, 29, 23, 2.2), MUTE_RED), (capsule(29, 11, 21, 23, 2.2), MUTE_RED)]
    if name == "unmute":  # a speaker with its sound
        return speaker(ink) + [(capsule(21, 14, 21, 20, 1.8), ACCENT), (capsule(25, 11, 25, 23, 1.8), ACCENT),
                               (capsule(29, 8, 29, 26, 1.8), ACCENT)]
    if name == "export":  # a waveform with an arrow going out
        return waveform(ink, 12, 28) + arrow(17, 12, 17, 2, 2.2, 5, ACCENT)
    raise ValueError(name)


# (image name, light normal, light hover, dark normal, dark hover): the
# resource ids of the page's buttons.
IMAGES = [
    ("smooth", 272, 271, 282, 281),
    ("linear", 270, 269, 280, 279),
    ("aligned", 274, 273, 284, 283),
    ("smooth_handles", 276, 275, 286, 285),
    ("break", 278, 277, 288, 287),
    ("fit", 294, 293, 298, 297),
    ("points", 398, 397, 402, 401),
    ("ai", 400, 399, 404, 403),
    ("import", 378, 377, 386, 385),
    ("mute", 382, 381, 390, 389),
    ("unmute", 380, 379, 388, 387),
    ("export", 384, 383, 392, 391),
]


def main():
    write_images("speedcurve", IMAGES, shapes_of)


if __name__ == "__main__":
    main()
