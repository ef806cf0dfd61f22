#!/usr/bin/env python3
"""Writes the seed inputs of the firmware fuzz targets (fuzz/corpus/fuzz_fw_*/): well-formed
files with boot loaders that answer right, and a few answering wrong.

Input layout (see FirmwareFuzzTargets.h): a 16-bit little-endian file length, the file, then one
answer byte (and a detail byte) per message the updater sends. Answer 1 is the right answer.

Usage: python3 fuzz/make_firmware_seeds.py      (deterministic)
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(target, name, payload):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(payload)


def with_file(content, answers):
    return struct.pack("<H", len(content)) + content + answers


def right(count):
    return bytes([1, 0]) * count


def record(data):
    length = len(data) + 2
    check = (0x10000 - (sum(data) & 0xFFFF)) & 0xFFFF
    return bytes([length >> 8, length & 0xFF]) + data + bytes([check & 0xFF, check >> 8])


def main():
    body = bytes((i * 37 + 11) & 0xFF for i in range(100))

    seed("fuzz_fw_huaxin", "seven_bytes", with_file(bytes([0x80, 1, 0xFF, 0, 0x7F, 0x81, 2]), right(4)))
    seed("fuzz_fw_huaxin", "hundred_bytes", with_file(body, bytes([0, 0]) + right(8)))
    seed("fuzz_fw_huaxin", "refusals", with_file(body[:20], bytes([0, 0, 2, 5, 2, 5, 2, 5, 1, 0]) + right(2)))

    records = (record(body[:30]) + record(body[30:40]) + record(b"")).hex().upper().encode()
    seed("fuzz_fw_midiplus", "three_records", with_file(records, right(12)))
    seed("fuzz_fw_midiplus", "lower_case_crlf", with_file(records.lower() + b"\r\n", right(12)))
    seed("fuzz_fw_midiplus", "bad_check", with_file(record(body[:8]).hex().upper().encode()[:-1] + b"0", right(3)))

    seed("fuzz_fw_vexor", "two_chunks", with_file(b"VEXOR 1\n" + body[:40], right(6)))
    seed("fuzz_fw_vexor", "resend", with_file(b"VEXOR 1\r\n" + body[:60], bytes([1, 0, 1, 0, 2, 0]) + right(6)))
    seed("fuzz_fw_vexor", "wrong_line", with_file(b"vexor\n" + body[:10], right(2)))

    seed("fuzz_fw_worlde", "two_pages", b"\x00" + with_file(body * 6, right(1200)))
    seed("fuzz_fw_worlde", "early_end", b"\x00" + with_file(body * 6, bytes([0, 0, 1, 0, 1, 0]) + bytes([0, 0]) * 511 + bytes([2, 1])))
    seed("fuzz_fw_worlde", "too_large", b"\x80\xff\x03")


if __name__ == "__main__":
    main()
