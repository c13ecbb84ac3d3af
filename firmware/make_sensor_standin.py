#!/usr/bin/env python3
"""Writes the stand-in firmware image "MX7200 4.20.txt" (TI-Text) of the sensor variant.

The sensor variant carries the firmware 4.20 of the MX-7200 Sensor Suite (SDI-12 sensor type 93,
updated as device type 10 behind a comm device). The real image is not part of this repository, so
the build carries a stand-in laid out as that MSP430X sensor firmware is: code and constant records
in the flash the sensor's loader erases (0x8000..0x17FFF), none in the loader's own window
0xFA00..0xFFFF except the 16 interrupt vectors at 0xFFE0. The words are pseudo-random stand-ins for
code, 36 KB of them, so that an upload takes as many frames as a real one.

Deterministic: the same file on every run, with no dependency beyond Python 3.

Usage: make_sensor_standin.py [OUTPUT]   (default: "MX7200 4.20.txt" beside this script)
"""

import os
import sys

# (start address, byte count): below the loader's window, and above 64 KB up to the erase end.
RECORDS = [
    (0x08000, 16384),  # main code
    (0x0C000, 6144),   # SDI-12 command tables and message strings
    (0x0D800, 1023),   # calibration defaults (odd length: the last word is padded with 0xFF)
    (0x10000, 12288),  # measurement code
    (0x14000, 1536),   # lookup tables
]
LOADER_WINDOW = (0xFA00, 0x10000)
ERASE_START, ERASE_END = 0x8000, 0x18000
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
            word = (r >> 8) & 0x0FFF
        else:
            word = (r >> 12) & 0xFFFF
        out += bytes((word & 0xFF, word >> 8))
    return out[:count]


def check_layout():
    for start, count in RECORDS:
        end = start + count
        if start < ERASE_START or end > ERASE_END:
            raise SystemExit("make_sensor_standin: record at 0x%X outside the erased flash" % start)
        if start < LOADER_WINDOW[1] and end > LOADER_WINDOW[0]:
            raise SystemExit("make_sensor_standin: record at 0x%X in the loader's window" % start)
    if sum(count for _, count in RECORDS) < 16 * 1024:
        raise SystemExit("make_sensor_standin: less than 16 KB of code")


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
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "MX7200 4.20.txt")
    check_layout()

    rng = Rng(0x4D583732)  # "MX72"
    records = [(start, code_bytes(rng, count)) for start, count in RECORDS]

    vectors = [0x8020 + 4 * i for i in range(15)] + [RESET]
    vector_bytes = bytearray()
    for v in vectors:
        vector_bytes += bytes((v & 0xFF, v >> 8))

    sections = records[:3] + [(0xFFE0, vector_bytes)] + records[3:]
    with open(output, "w", newline="\n") as f:
        f.write(ti_text(sections))


if __name__ == "__main__":
    main()
