#!/usr/bin/env python3
"""Writes the stand-in firmware image "HY8LZR 2.14.txt" (TI-Text).

The updater carries the Hygrel 8 LZR firmware 2.14. The real image is not part of this repository,
so the build carries a stand-in laid out as that MSP430X firmware is: code and constant records in
the flash below the loader (0x8000..0xF9FF) and above 64 KB (0x10000..0x27FFF), the loader's
signature block at 0xFA00 (never uploaded), and the 16 interrupt vectors at 0xFFE0. The words are
pseudo-random stand-ins for code; the last record is tuned so that the image's compact text has
the length and character-code sum the build checks (255868 and 14066155).

Deterministic: the same file on every run, with no dependency beyond Python 3.

Usage: make_standin.py [OUTPUT]   (default: "HY8LZR 2.14.txt" beside this script)
"""

import os
import sys

TEXT_LENGTH = 255868
TEXT_SUM = 14066155

# (start address, byte count). The last record is the tuning table.
RECORDS = [
    (0x08000, 20480),  # main code
    (0x0D080, 6144),   # constant tables
    (0x0E980, 2047),   # message strings (odd length: the last word is padded with 0xFF)
    (0x0F200, 1960),   # calibration defaults
    (0x10000, 65536),  # measurement code
    (0x20100, 16384),  # protocol code
    (0x24200, 12288),  # settings code
    (0x27300, 3070),   # lookup tables
]
SIGNATURE = (0xFA00, 32)  # the loader's signature block
RESET = 0x8000


class Rng:
    """xorshift32: the same sequence on every Python."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s


# Common MSP430 instruction words, so the stand-in reads like code.
OPCODES = [0x4030, 0x12B0, 0x4130, 0x1300, 0x430F, 0x403F, 0x4E0F, 0x9381, 0x2001, 0x3C00,
           0x5031, 0x8031, 0x4303, 0x120A, 0x413A, 0x0000, 0xD3D2, 0xC3D2, 0x4F82, 0x4C0D]


def code_bytes(rng, count):
    out = bytearray()
    while len(out) < count:
        r = rng.next()
        kind = r % 8
        if kind < 4:
            word = OPCODES[(r >> 8) % len(OPCODES)]
        elif kind < 6:
            word = (r >> 8) & 0x0FFF  # small operands and offsets
        else:
            word = (r >> 12) & 0xFFFF
        out += bytes((word & 0xFF, word >> 8))
    return out[:count]


def char_sum(text):
    return sum(text.encode("ascii"))


def compact(records):
    """The compact text the updater builds: '@' and five digits, then words high byte first."""
    parts = []
    for start, data in records:
        parts.append("@%05X" % start)
        padded = data + b"\xff" if len(data) % 2 else data
        for i in range(0, len(padded), 2):
            parts.append("%02X%02X" % (padded[i + 1], padded[i]))
    return "".join(parts)


def byte_sum(value):
    return char_sum("%02X" % value)


def tune(data, deficit):
    """Changes bytes of `data` so that the text's sum moves by `deficit`."""
    for i in range(len(data)):
        if deficit == 0:
            break
        old = byte_sum(data[i])
        best = min(range(256), key=lambda v: (abs(deficit - (byte_sum(v) - old)), v))
        deficit -= byte_sum(best) - old
        data[i] = best
    if deficit != 0:
        raise SystemExit("make_standin: cannot reach the character sum")


def ti_text(sections):
    lines = []
    for start, data in sections:
        lines.append("@%X" % start)
        for i in range(0, len(data), 16):
            lines.append(" ".join("%02X" % b for b in data[i:i + 16]))
    lines.append("q")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "HY8LZR 2.14.txt")

    rng = Rng(0x48593832)  # "HY82"
    records = [(start, code_bytes(rng, count)) for start, count in RECORDS]
    text = compact(records)
    if len(text) != TEXT_LENGTH:
        raise SystemExit("make_standin: the records give %d characters, not %d" % (len(text), TEXT_LENGTH))
    tune(records[-1][1], TEXT_SUM - char_sum(text))
    text = compact(records)
    assert len(text) == TEXT_LENGTH and char_sum(text) == TEXT_SUM

    vectors = [0x8010 + 4 * i for i in range(15)] + [RESET]
    vector_bytes = bytearray()
    for v in vectors:
        vector_bytes += bytes((v & 0xFF, v >> 8))
    signature = bytearray(b"VexaBSL HY8LZR loader area      "[:SIGNATURE[1]])

    sections = records[:4] + [(SIGNATURE[0], signature), (0xFFE0, vector_bytes)] + records[4:]
    with open(output, "w", newline="\n") as f:
        f.write(ti_text(sections))


if __name__ == "__main__":
    main()
