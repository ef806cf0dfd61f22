#!/usr/bin/env python3
"""Writes the sample firmware files (data/Firmware/): one file for each boot loader of the sample
devices, in the format its updater reads. The content is fictional (a fixed pseudo-random byte
sequence); the simulated boot loaders accept it, so the firmware command can be tried on the
simulated MIDI service.

Usage: python3 tools/make_sample_firmware.py [output data folder]   (default: <repo>/data)

The output is deterministic: running the script twice gives the same bytes.
"""

import os
import sys


def fictional_bytes(count, seed):
    """A fixed byte sequence (a linear congruential generator), every byte value likely."""
    state = seed
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0xFF)
    return bytes(out)


def midiplus_record(data):
    """Big-endian length (data + 2), the data, a check word (low byte first) that brings the
    16-bit sum of the data to 0."""
    length = len(data) + 2
    check = (0x10000 - (sum(data) & 0xFFFF)) & 0xFFFF
    return bytes([length >> 8, length & 0xFF]) + data + bytes([check & 0xFF, check >> 8])


def midiplus_text(record_count, record_size, seed):
    """Records as upper-case hexadecimal text with nothing between bytes; the last record has
    no data and marks the end of the image."""
    records = b"".join(midiplus_record(fictional_bytes(record_size, seed + i)) for i in range(record_count))
    records += midiplus_record(b"")
    return records.hex().upper().encode("ascii")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data")
    folder = os.path.join(data, "Firmware")
    os.makedirs(folder, exist_ok=True)

    files = {
        # Tessel 16: Huaxin boot loader, "Tessel16_*.bin".
        "Tessel16_1.1.0.bin": fictional_bytes(3000, 16),
        # Tessel 16 MkII: Worlde boot loader, "Tessel16MkII_*.bin", at most 255 pages of 512 bytes;
        # three pages, the last one padded, since every page takes over a second to send.
        "Tessel16MkII_1.1.0.bin": fictional_bytes(1200, 17),
        # Quarry 8: MIDIPlus boot loader, "Quarry8_v*.hex".
        "Quarry8_v1.1.0.hex": midiplus_text(40, 64, 8),
        # Vexor Grid: Vexor boot loader, "VexorGrid_*.vxf", first line "VEXOR-GRID-FW".
        "VexorGrid_1.1.0.vxf": b"VEXOR-GRID-FW 1.1.0\n" + fictional_bytes(4000, 3),
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
