#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harnesses (tests/fuzz/corpus/<entry>/seed-*),
in the input format of fuzz_input.hpp: small hand-made cases of each entry (those
of the unit tests) and the inputs at and beyond its limits. Run from anywhere; rewrites the seeds and
leaves other files in the corpus (regressions found by fuzzing) alone."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NAN = float("nan")
INF = float("inf")

SORTED = 4      # flag: sort the values
NO_VALUES = 2   # flag: count 0 and no values
NEGATIVE = 3    # flag: a negative count, from the next byte


def number(x):
    """One number: a quarter step as a single byte, anything else as raw bits."""
    if -16 <= x <= 15.75 and x * 4 == int(x * 4) \
            and not (x == 0 and math.copysign(1, x) < 0):
        return bytes([int(x * 4) + 64])
    return bytes([0xc0]) + struct.pack("<d", x)


def numbers(values):
    return b"".join(number(v) for v in values)


def with_number(flags, parameter, values, extra=b""):
    return bytes([flags]) + number(parameter) + extra + numbers(values)


def write(entry, seeds):
    folder = os.path.join(HERE, "corpus", entry)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith("seed-"):
            os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as out:
            out.write(data)


ONE_TO_FORTY = [float(v) for v in range(1, 41)]
UNSORTED_TWELVE = [4, 5, 8, 0, 7, 3, 0, 2, 1, 5, 7, 3]


def skewcheck():
    def seed(values, positive=7, flags=0):
        return bytes([flags, positive & 0xff]) + numbers(values)
    return {
        "total-zero": seed([1, 2, 3]),
        "total-six": seed([0, 0, 3]),
        "right-leaning": seed([1, 2, 10], positive=0),
        "left-leaning": seed([1, 9, 10], positive=1),
        "three-tenths": seed([0.1] * 3),
        "ten-tenths": seed([0.1] * 10),
        "nan": seed([1, NAN, 10]),
        "infinity": seed([1, INF, 10]),
        "no-values": bytes([NO_VALUES, 7]),
        "negative-count": bytes([NEGATIVE, 4, 7]) + numbers([1, 2, 10]),
    }


def quantile():
    forty = ONE_TO_FORTY
    return {
        "three-quartile": with_number(SORTED, 0.25, [1, 2, 3]),
        "four-quartile": with_number(SORTED, 0.75, [1, 2, 4, 8]),
        "thirty-nine-low": with_number(SORTED, 0.025, forty[:39]),
        "thirty-nine-high": with_number(SORTED, 0.975, forty[:39]),
        "forty-low": with_number(SORTED, 0.025, forty),
        "one-value": with_number(0, 0.5, [2.5]),
        "negative-zero": with_number(0, 0.5, [-0.0]),
        "infinite-element": with_number(SORTED, 0.5, [1, INF, INF]),
        "unsorted": with_number(0, 0.5, [5, 1, 3, 2]),
        "nan-prob": with_number(SORTED, NAN, [1, 2, 3]),
        "prob-outside": with_number(SORTED, 2.0, [1, 2, 3]),
        "prob-huge": with_number(SORTED, 1e300, [1, 2, 3]),
        "no-values": with_number(NO_VALUES, 0.5, []),
        "negative-count": bytes([NEGATIVE, 255]) + number(0.5) + numbers([1, 2]),
    }


def smoothPar():
    def seed(values, flags=SORTED):
        return bytes([flags]) + numbers(values)
    return {
        "three": seed([1, 2, 4]),
        "equal": seed([0.1] * 5),
        "quartiles-in-a-run": seed([0, 1, 1, 1, 1, 1, 1, 100]),
        "nan-last": seed([1, 2, 3, 4, 5, 6, 7, NAN], flags=0),
        "overflow": seed([-1e308, -1e308, 1e308, 1e308]),
        "one": seed([3]),
        "two": seed([3, 5]),
        "no-values": bytes([NO_VALUES]),
    }


def kernel():
    def seed(bandwidth, centre, values, flags=0):
        return with_number(flags, bandwidth, values, bytes([centre + 2 if centre >= 0 else 1]))
    return {
        "one-value": seed(1.0, 0, [4]),
        "three": seed(1.0, 1, [0, 1, 2]),
        "negative-bandwidth": seed(-1.0, 2, [1, 2, 2.5, 7]),
        "underflow": seed(1.0, 0, [0, 100, 200]),
        "zero-bandwidth": seed(0.0, 0, [1, 2]),
        "centre-before": seed(1.0, -1, [1, 2, 3]),
        "centre-at-count": bytes([0]) + number(1.0) + bytes([255]) + numbers([1, 2, 3]),
        "no-values": bytes([NO_VALUES]) + number(1.0) + bytes([2]),
    }


def kernestim():
    def seed(bandwidth, values, flags=0):
        return with_number(flags, bandwidth, values)
    return {
        "three": seed(1.0, [0, 1, 2]),
        "equal-densities": seed(0.5, [0, 1]),
        "negative-bandwidth": seed(-1.0, [1, 2, 2.5, 7]),
        "automatic": seed(0.0, [1.5, 2, 2.25, 3, 3.5, 3.75, 4, 7, 8.5], flags=SORTED),
        "automatic-negative-zero": seed(-0.0, [1, 2, 4], flags=SORTED),
        "automatic-zero": seed(0.0, [0, 1, 1, 1, 1, 1, 1, 100], flags=SORTED),
        "automatic-two": seed(0.0, [1, 2], flags=SORTED),
        "nan-bandwidth": seed(NAN, [1, 2, 3]),
        "infinite-bandwidth": seed(INF, [1, 2, 3]),
        "nan-value": seed(1.0, [1, NAN, 3]),
        "no-values": bytes([NO_VALUES]) + number(0.0),
    }


def kernel_search():
    """kernestim's bounded search, at the bandwidth given (0 too): the
    kernestim seeds and samples large enough for bins and pruning."""
    def seed(bandwidth, values, flags=0):
        return with_number(flags, bandwidth, values)
    peak = [round(4 * 2.5 * math.sin(k * 0.7) * math.cos(k * 0.13)) / 4 for k in range(200)]
    seeds = kernestim()
    seeds.update({
        "zero-bandwidth": seed(0.0, [1, 2, 3]),
        "peak": seed(0.25, peak),
        "peak-sorted": seed(0.125, peak, flags=SORTED),
        "twin-peaks": seed(0.5, [v - 8 for v in peak[:100]] + [v + 8 for v in peak[:100]]),
        "cluster-and-far": seed(1e-3, [5 + k * 1e-6 for k in range(100)] + [1e6 * k for k in range(-20, 20)]),
        "infinities": seed(0.5, [INF] + peak[:120] + [-INF]),
        "first-finite-infinities": seed(0.5, peak[:120] + [INF, -INF]),
    })
    return seeds


def shuffled(values, seed):
    """A fixed shuffle (a linear congruential generator), the same on every Python."""
    values = list(values)
    state = seed
    for i in range(len(values) - 1, 0, -1):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        j = (state >> 33) % (i + 1)
        values[i], values[j] = values[j], values[i]
    return values


QUARTERS = [k / 4 for k in range(-64, 64)]  # every quarter step from -16 to 15.75


def windows():
    def seed(width, values, flags=0):
        return with_number(flags, width, values)
    laced = shuffled(QUARTERS[:72], 3)
    for k in range(0, len(laced), 9):
        laced[k] = [NAN, INF, -INF, -0.0][(k // 9) % 4]
    return {
        # From 64 values out of order on, the windows are counted through a
        # sorted copy; on a sorted sample more than 64 windows of the largest
        # count overflow the slide's buffer.
        "copy-shuffled": seed(1.0, shuffled([round(math.sin(k) * 8) / 4 for k in range(100)], 1)),
        "copy-flat": seed(4.0, shuffled(QUARTERS[:64], 2)),
        "copy-laced": seed(0.5, laced),
        "copy-spread": seed(0.1, shuffled(QUARTERS[::2], 4) + [0.1, -3.1]),
        "sorted-many-ties": seed(8.0, QUARTERS, flags=SORTED),
        "two-means": seed(1.0, [1, 2, 2.1, 3, 7]),
        "single-members": seed(1.0, [1, 5, 9]),
        "tie-equal-sums": seed(2.0, [1, 2, 3, 4]),
        "tie-pairs": seed(2.0, [1, 2, 5, 5]),
        "tightest": seed(2.0, [1, 2, 3, 10, 10.5, 11]),
        "automatic-forty": seed(0.0, ONE_TO_FORTY, flags=SORTED),
        "automatic-negative-zero": seed(-0.0, ONE_TO_FORTY[:39], flags=SORTED),
        "automatic-few": seed(0.0, [1, 2, 3, 5, 8], flags=SORTED),
        "negative-width": seed(-1.0, [1, 2, 3]),
        "nan-width": seed(NAN, [1, 2, 3]),
        "absorbed-negative-width": seed(-2.0, [1e20, 1e20, 3e20]),
        "nan-value": seed(1.0, [NAN, 1, 5, 9]),
        "infinite-width": seed(INF, [1, 2, 3]),
        "unsorted": seed(1.0, [9, 5, 1]),
        "unsorted-twelve": seed(1.0, UNSORTED_TWELVE),
        "no-values": bytes([NO_VALUES]) + number(3.0),
        "negative-count": bytes([NEGATIVE, 4]) + number(3.0),
    }


if __name__ == "__main__":
    write("skewcheck", skewcheck())
    write("quantile", quantile())
    write("smoothPar", smoothPar())
    write("kernel", kernel())
    write("kernestim", kernestim())
    write("kernel_search", kernel_search())
    write("histestim", windows())
    write("distestim", windows())
