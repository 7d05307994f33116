#!/usr/bin/env python3
"""Draws the button images of the Advanced Animation and Utility Tools pages
and of the Tools panel's sidebar (34 x 34 PNG, opaque), with the shapes,
rasterizer and writer of xyz_tools_icons.py.

Run from anywhere: python3 src/resources/icons/tools_panel_icons.py
It rewrites the tools_*.png files beside it. The sidebar's Constraints
button shows the Constraints panel's own "lines" images, drawn by
constraints_panel_icons.py.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xyz_tools_icons import arrow, capsule, disc, polygon, rect_frame, ring, tripod, write_images  # noqa: E402

ACCENT = (40, 120, 230)
PATH_GREEN = (0, 170, 90)
PIN = (255, 165, 0)
CAGE = (150, 90, 200)


def polyline(points, width, color):
    return [(capsule(a[0], a[1], b[0], b[1], width), color) for a, b in zip(points, points[1:])]


def wave(x0, x1, y, amplitude, steps=18):
    return [(x0 + (x1 - x0) * i / steps, y - amplitude * math.sin(math.pi * 2 * i / steps)) for i in range(steps + 1)]


def spiral(cx, cy, turns, r0, r1, steps=60):
    out = []
    for i in range(steps + 1):
        t = i / steps
        a = t * turns * 2 * math.pi
        r = r0 + (r1 - r0) * t
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def icon_shapes(name, ink):
    # ---- Advanced Animation ----
    if name == "bz1":  # a box broken into pieces flying apart
        return [(rect_frame(12, 12, 22, 22, 2.2), ink),
                (rect_frame(3, 3, 10, 10, 1.8), ACCENT), (rect_frame(24, 3, 31, 10, 1.8), ACCENT),
                (rect_frame(3, 24, 10, 31, 1.8), ACCENT), (rect_frame(24, 24, 31, 31, 1.8), ACCENT)]
    if name == "xz1":  # a turn about an axis
        shapes = [(ring(17, 18, 10, 2.4), ACCENT)]
        shapes.append((polygon([(27, 4), (31, 13), (22, 12)]), ACCENT))
        shapes.append((capsule(17, 5, 17, 31, 1.6), ink))
        return shapes
    if name == "gd1":  # objects following one another along a path
        points = wave(3, 31, 18, 8)
        shapes = polyline(points, 1.6, ink)
        for i in (3, 9, 15):
            shapes.append((disc(points[i][0], points[i][1], 3.2), ACCENT))
        return shapes
    # ---- Utility Tools ----
    if name == "gdc":  # a curve with a ruler under it
        shapes = polyline(wave(4, 30, 13, 6), 2.0, PATH_GREEN)
        shapes.append((capsule(4, 27, 30, 27, 1.6), ink))
        for x in range(4, 31, 6):
            shapes.append((capsule(x, 23, x, 27, 1.2), ink))
        return shapes
    if name == "kzq1":  # an object inside a cage, tied to the cage
        return [(rect_frame(3, 3, 31, 31, 1.6), CAGE), (disc(3, 3, 2.2), CAGE), (disc(31, 3, 2.2), CAGE),
                (disc(3, 31, 2.2), CAGE), (disc(31, 31, 2.2), CAGE), (disc(17, 17, 6), ACCENT),
                (capsule(5, 5, 12, 12, 1.2), ink), (capsule(29, 29, 22, 22, 1.2), ink)]
    if name == "fl1":  # carried back from a curve onto a line
        shapes = polyline(wave(4, 30, 9, 5), 2.0, PATH_GREEN)
        shapes.append((capsule(4, 28, 30, 28, 2.0), ink))
        shapes += arrow(17, 12, 17, 25, 2.0, 5, ACCENT)
        return shapes
    if name == "curl1":  # a strip rolled into a spiral
        return polyline(spiral(17, 17, 2.2, 1.5, 13), 2.0, ACCENT) + [(disc(17, 17, 2.0), PIN)]
    # ---- the Tools panel's sidebar ----
    if name == "side_tools":  # a wrench
        return [(capsule(9, 25, 22, 12, 4), ink), (ring(24, 10, 5, 3), ink), (disc(9, 25, 1.6), ACCENT)]
    if name == "side_anim":  # slider rows: the parameters of a clip
        shapes = []
        for y, x in ((9, 22), (17, 11), (25, 18)):
            shapes.append((capsule(5, y, 29, y, 1.6), ink))
            shapes.append((disc(x, y, 3.2), ACCENT))
        return shapes
    if name == "side_curve":  # a speed curve in a graph
        shapes = [(capsule(5, 5, 5, 29, 1.4), ink), (capsule(5, 29, 30, 29, 1.4), ink)]
        points = [(5 + 25 * t, 29 - 24 * (3 * t * t - 2 * t * t * t)) for t in (i / 16 for i in range(17))]
        return shapes + polyline(points, 2.2, PATH_GREEN)
    if name == "side_xyz":  # the base-point tripod
        return tripod(10, 25, 18)
    if name == "side_visibility":  # an eye
        return [(ring(17, 17, 8, 2.0), ink), (disc(17, 17, 3.4), ACCENT),
                (capsule(3, 17, 9, 17, 1.8), ink), (capsule(25, 17, 31, 17, 1.8), ink)]
    raise ValueError(name)


# (image name, light normal, light hover/checked, dark normal, dark hover/checked).
IMAGES = [
    ("bz1", 231, 230, 237, 236),
    ("xz1", 302, 301, 306, 305),
    ("gd1", 304, 303, 308, 307),
    ("gdc", 314, 313, 318, 317),
    ("kzq1", 316, 315, 320, 319),
    ("fl1", 374, 373, 376, 375),
    ("curl1", 370, 369, 372, 371),
    ("side_tools", 330, 329, 346, 345),
    ("side_anim", 322, 321, 338, 337),
    ("side_curve", 324, 323, 340, 339),
    ("side_xyz", 332, 331, 348, 347),
    ("side_visibility", 328, 327, 344, 343),
]


if __name__ == "__main__":
    write_images("tools", IMAGES, icon_shapes)
