#!/usr/bin/env python3
"""Writes the seed corpus of quenmir_kkt_fuzzer (fuzz/corpus/kkt).

Each seed is a call in the fuzzer's byte format (see kkt_fuzzer.cpp): call
shape, N - 1, spoiled class, kappa, tau, delta, rhs and W selectors, then one
byte per element value. Missing bytes read as 0: a valid call without W.
"""
import os

def seed(shape=0, bodies=1, spoiled=0, scalars=(0, 0, 0), rhs=0, w=0, values=b""):
    return bytes([shape, bodies - 1, spoiled]) + bytes(scalars) + bytes([rhs, w]) + values

# Element values near a chain: mostly small numbers, a few extremes (NaN, infinities, 0, 1e300, 1e-300).
smooth = bytes((125 + (k * 37) % 60) for k in range(600))
extremes = bytes([250, 251, 252, 253, 254, 255]) * 40

seeds = {
    "one_body": seed(),
    "four_bodies_smooth": seed(bodies=4, values=smooth),
    "eight_bodies_with_w": seed(shape=1, bodies=8, values=smooth),
    "five_bodies_w_off_band": seed(shape=1, bodies=5, w=1, values=smooth),
    "three_bodies_w_asymmetric": seed(shape=1, bodies=3, w=2, values=smooth),
    "two_bodies_w_wrong_size": seed(shape=1, bodies=2, w=3),
    "four_bodies_w_rows_swapped": seed(shape=1, bodies=4, w=4, values=smooth),
    "nan_kappa": seed(bodies=3, scalars=(1, 0, 0)),
    "negative_tau": seed(bodies=3, scalars=(0, 2, 0)),
    "inf_delta": seed(bodies=3, scalars=(0, 0, 3)),
    "short_rhs": seed(bodies=6, rhs=1),
    "empty_rhs": seed(bodies=6, rhs=2),
    "three_rhs_columns": seed(bodies=6, rhs=5, values=smooth),
    "cell_lambda": seed(bodies=2, spoiled=19),
    "full_w": seed(shape=1, bodies=2, spoiled=24),
    "six_outputs": seed(shape=2),
    "twenty_two_inputs": seed(shape=4),
    "seven_bodies_extreme_values": seed(shape=1, bodies=7, values=extremes),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "kkt")
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
