#!/usr/bin/env python3
"""Writes the seed corpus of quenmir_call_path_fuzzer (fuzz/corpus/call_path).

Each seed is a call in the fuzzer's byte format (see call_path_fuzzer.cpp):
header, intended body count, 3 count kinds, 2 scalar kinds, 18 input kinds,
18 length kinds, then one selector byte per element. Missing bytes read as 0,
which means: 3 outputs, 18 inputs, exact counts, full real doubles of exactly
the length N bodies read. Header bits 3..2 choose the function: 1 is
quenmir_hessian (20 kinds, 20 lengths), 2 is quenmir_step (one count kind,
10 kinds, 10 lengths).
"""
import os

def call(bodies=1, header=0, counts=(0, 0, 0), kinds=None, lengths=None, values=b"", arguments=b""):
    body = bodies - 1 if bodies <= 8 else 176 + bodies - 1
    data = bytes([header]) + arguments + bytes([body]) + bytes(counts) + bytes([0, 0])
    data += bytes(kinds or [0] * 18) + bytes(lengths or [0] * 18)
    return data + values


HESSIAN = 0x04
STEP = 0x08


def hessian(bodies=1, header=0, kinds=None, lengths=None, values=b"", arguments=b""):
    body = bodies - 1 if bodies <= 8 else 176 + bodies - 1
    data = bytes([HESSIAN | header]) + arguments + bytes([body]) + bytes(5)
    return data + bytes(kinds or [0] * 20) + bytes(lengths or [0] * 20) + values


def step(bodies=1, header=0, count=0, kinds=None, lengths=None, values=b"", arguments=b""):
    body = bodies - 1 if bodies <= 8 else 176 + bodies - 1
    data = bytes([STEP | header]) + arguments + bytes([body, count])
    return data + bytes(kinds or [0] * 10) + bytes(lengths or [0] * 10) + values


def patched(size=18, **changes):
    """size zero bytes with changes at given input positions."""
    out = [0] * size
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
    "hessian_one_body": hessian(1),
    "hessian_four_bodies": hessian(4, header=2),
    "hessian_sixty_four_bodies": hessian(64),
    "hessian_short_lambda": hessian(5, lengths=patched(20, p18=163)),
    "hessian_weight_pair": hessian(3, lengths=patched(20, p19=225)),
    "hessian_complex_lambda": hessian(2, kinds=patched(20, p18=229)),
    "hessian_two_outputs": hessian(4, header=0xF0, arguments=bytes([3, 21])),
    "hessian_nan_values": hessian(6, values=bytes([SPECIAL["nan"], 9]) * 300),
    "step_one_body": step(1),
    "step_five_bodies": step(5),
    "step_sixty_four_bodies": step(64),
    "step_fractional_count": step(5, count=special("5.9")),
    "step_long_dq": step(4, lengths=patched(10, p9=225)),
    "step_short_pose": step(3, lengths=patched(10, p8=165)),
    "step_sparse_axis": step(2, kinds=patched(10, p2=224)),
    "step_no_outputs": step(3, header=0xF0, arguments=bytes([1, 11])),
    "step_nine_outputs": step(3, header=0xF0, arguments=bytes([10, 11])),
    "step_extreme_values": step(4, values=bytes(range(32)) * 4 + bytes([200, 7, 64]) * 40),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "call_path")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(data)
