#!/usr/bin/env python3
"""The peer benchmark's product: 61 files of 64 MiB in all, a third text-like,
a third structured binary, a third random bytes; the same bytes on every run.
    make_payload.py FOLDER [MIB]"""
import os
import random
import struct
import sys

folder = sys.argv[1]
total = int(sys.argv[2] if len(sys.argv) > 2 else 64) << 20
count = 61
rng = random.Random(14)
os.makedirs(folder, exist_ok=True)

WORDS = ("install package setup folder registry shortcut component the a of file version "
         "window message progress uninstall library codec block stream header product").split()


def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def structured(size):
    records = []
    for i in range(size // 16 + 1):
        records.append(struct.pack("<IIII", i, rng.randrange(256), rng.randrange(4), 0))
    return b"".join(records)[:size]


def noise(size):
    return rng.randbytes(size)


# Sizes between a quarter and twice the mean, scaled to the total.
weights = [rng.uniform(0.25, 2.0) for _ in range(count)]
sizes = [int(total * w / sum(weights)) for w in weights]
sizes[-1] += total - sum(sizes)
makers = (text, structured, noise)
for i, size in enumerate(sizes):
    kind = makers[i % 3]
    with open(os.path.join(folder, "%02d_%s.dat" % (i, kind.__name__)), "wb") as f:
        f.write(kind(size))
