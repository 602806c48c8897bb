#!/usr/bin/env python3
"""Writes the seed corpus of quenmir_call_path_fuzzer (fuzz/corpus/call_path).

Each seed is a call in the fuzzer's byte format (see call_path_fuzzer.cpp):
header, intended body count, 3 count kinds, 2 scalar kinds, 18 input kinds,
18 length kinds, then one selector byte per element. Missing bytes read as 0,
which means: 3 outputs, 18 inputs, exact counts, full real doubles of exactly
the length N bodies read.
"""
import os

def call(bodies=1, header=0, counts=(0, 0, 0), kinds=None, lengths=None, values=b"", arguments=b""):
    body = bodies - 1 if bodies <= 8 else 176 + bodies - 1
    data = bytes([header]) + arguments + bytes([body]) + bytes(counts) + bytes([0, 0])
    data += bytes(kinds or [0] * 18) + bytes(lengths or [0] * 18)
    return data + values


def patched(**changes):
    """18 zero bytes with changes at given input positions."""
    out = [0] * 18
    for position, value in changes.items():
        out[int(position[1:])] = value
    return out


SPECIAL = {"nan": 4, "inf": 6, "5.9": 26, "33.2": 27, "6.99": 28, "maxBodyCount": 14}


def special(name):
    """The count kind that picks a value of the fuzzer's table of specials."""
    return 192 + SPECIAL[name]


seeds = {
    "one_body": call(1),
    "two_bodies_int32": call(2, header=2),
    "three_bodies_uint64": call(3, header=1),
    "four_bodies": call(4),
    "five_bodies_uint32": call(5, header=3),
    "eight_bodies": call(8),
    "sixty_four_bodies": call(64),
    "fractional_counts": call(5, counts=(special("5.9"), special("33.2"), special("6.99"))),
    "nan_values": call(4, values=bytes([SPECIAL["nan"]]) * 200),
    "infinite_values": call(5, values=bytes([SPECIAL["inf"], 7]) * 150),
    "nan_body_count": call(3, counts=(special("nan"), 0, 0)),
    "huge_body_count": call(2, counts=(special("maxBodyCount"), 0, 0)),
    "off_by_one_constraint_count": call(3, counts=(0, 131, 0)),
    "wrong_argument_count": call(2, header=0xF0, arguments=bytes([4, 18])),
    "complex_axis": call(3, kinds=patched(p7=229)),
    "sparse_pose": call(3, kinds=patched(p12=224)),
    "struct_count": call(3, kinds=patched(p0=228)),
    "short_contact_sites": call(4, lengths=patched(p10=163)),
    "empty_rest_angles": call(2, lengths=patched(p13=208)),
    "long_inputs": call(4, lengths=[239] * 18),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "call_path")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(data)
