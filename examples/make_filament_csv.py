"""Writes examples/filament.csv: a measured-looking filament of 200 points
(x, y, z, one point a row, from its free end to its clamped end): a slowly
winding 3D centreline with a deterministic jitter, as a tracked image of a
fibre gives one. Run from the tree's root: /usr/bin/python3 examples/make_filament_csv.py"""
import math


def jitter(k):
    """A deterministic pseudo-random number in [-0.5, 0.5) (a 32-bit LCG)."""
    jitter.state = (1664525 * jitter.state + 1013904223) % 2 ** 32
    return jitter.state / 2 ** 32 - 0.5


jitter.state = 20270102

with open("examples/filament.csv", "w", encoding="ascii") as out:
    out.write("x,y,z\n")
    for k in range(200):
        s = 0.06 * k
        x = 4.0 * math.sin(0.35 * s) + 0.5 * s
        y = 2.5 * (1 - math.cos(0.5 * s)) - 0.1 * s
        z = 1.2 * math.sin(0.8 * s + 0.3)
        out.write("%.4f,%.4f,%.4f\n" % (x + 0.02 * jitter(k), y + 0.02 * jitter(k), z + 0.02 * jitter(k)))
