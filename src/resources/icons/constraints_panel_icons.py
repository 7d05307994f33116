#!/usr/bin/env python3
"""Draws the Constraints panel's button images (34 x 34 PNG, opaque), with
the shapes and writer of the XYZ tools page's script.

Run from anywhere: python3 src/resources/icons/constraints_panel_icons.py
It rewrites the constraints_*.png files beside it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xyz_tools_icons import capsule, disc, ring, polygon, rect_frame, arrow, write_images  # noqa: E402

PIN = (255, 165, 0)
LINK_BLUE = (40, 120, 230)
GROUND = (120, 120, 120)
LOOK_GREEN = (0, 170, 90)
CUT_RED = (210, 40, 40)


def icon_shapes(name, ink):
    if name == "axis_link":  # two links turning about one pin
        return [(capsule(6, 26, 17, 17, 5), LINK_BLUE), (capsule(17, 17, 29, 10, 5), ink),
                (disc(17, 17, 3.4), PIN), (disc(17, 17, 1.4), ink)]
    if name == "slider_link":  # a block riding a rail
        return [(capsule(4, 24, 30, 24, 2), ink), (rect_frame(11, 14, 23, 24, 2.2), LINK_BLUE),
                (capsule(17, 19, 17, 7, 2.4), ink), (disc(17, 7, 2.6), PIN)]
    if name == "fixed":  # a block on hatched ground
        shapes = [(rect_frame(10, 8, 24, 21, 2.4), LINK_BLUE), (capsule(4, 24, 30, 24, 2.2), ink)]
        for x in range(7, 30, 5):
            shapes.append((capsule(x, 25, x - 4, 30, 1.4), GROUND))
        return shapes
    if name == "look":  # an eye aiming along an arrow
        shapes = [(ring(11, 17, 6, 1.8), ink), (disc(11, 17, 2.6), LOOK_GREEN)]
        shapes += arrow(18, 17, 31, 17, 2.0, 5, LOOK_GREEN)
        return shapes
    if name == "unbind":  # a link cut through
        return [(capsule(5, 22, 14, 13, 4), ink), (capsule(20, 21, 29, 12, 4), ink),
                (capsule(13, 25, 22, 9, 2.2), CUT_RED)]
    if name == "lines":  # a dashed guide line between two points
        shapes = [(disc(6, 27, 2.8), PIN), (disc(28, 7, 2.8), PIN)]
        for i in range(4):
            t0, t1 = 0.18 + i * 0.18, 0.18 + i * 0.18 + 0.1
            shapes.append((capsule(6 + 22 * t0, 27 - 20 * t0, 6 + 22 * t1, 27 - 20 * t1, 2.2), LINK_BLUE))
        return shapes
    raise ValueError(name)


# (image name, light normal, light hover/checked, dark normal, dark hover/checked).
IMAGES = [
    ("axis_link", 406, 405, 412, 411),
    ("slider_link", 408, 407, 414, 413),
    ("fixed", 410, 409, 416, 415),
    ("look", 418, 417, 422, 421),
    ("unbind", 420, 419, 424, 423),
    ("lines", 325, 326, 341, 342),
]


if __name__ == "__main__":
    write_images("constraints", IMAGES, icon_shapes)
