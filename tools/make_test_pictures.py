#!/usr/bin/env python3
"""Writes the PNG files of the picture reading tests (tests/model/pictures/): damaged and
oversized pictures that a reader must refuse without harm, and valid pictures of every PNG
colour type and bit depth that it must decode. A picture too large for the repository is
written gzip-compressed (name.png.gz).

Usage: python3 tools/make_test_pictures.py [output folder]   (default: <repo>/tests/model/pictures)

The damaged pictures built from a sample picture take it from data/Resources. The output is
deterministic: running the script twice gives the same bytes.
"""

import gzip
import os
import struct
import sys
import zlib

from make_sample_firmware import fictional_bytes

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, length=None, crc=None):
    """One chunk; length and CRC may be given wrong on purpose."""
    if length is None:
        length = len(data)
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", length) + kind + data + struct.pack(">I", crc)


def ihdr(width, height, depth, colour_type, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def row_bytes(width, depth, colour_type):
    return (width * CHANNELS[colour_type] * depth + 7) // 8


def raw_rows(width, height, depth, colour_type, seed):
    """Rows of pixel data, each after filter byte 0."""
    size = row_bytes(width, depth, colour_type)
    data = fictional_bytes(size * height, seed)
    if colour_type == 3:
        # Palette indices within a palette of 1 << depth entries.
        if depth == 8:
            data = bytes(b % 16 for b in data)
    out = bytearray()
    for y in range(height):
        out.append(0)
        out += data[y * size:(y + 1) * size]
    return bytes(out)


def adam7_rows(width, height, depth, colour_type, seed):
    """The seven passes of an interlaced picture, each row after filter byte 0."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = bytearray()
    for index, (x0, y0, dx, dy) in enumerate(passes):
        pass_width = max(0, (width - x0 + dx - 1) // dx)
        pass_height = max(0, (height - y0 + dy - 1) // dy)
        if pass_width and pass_height:
            out += raw_rows(pass_width, pass_height, depth, colour_type, seed + index)
    return bytes(out)


def png(width, height, depth, colour_type, seed=1, interlace=0, extra=b""):
    rows = (adam7_rows if interlace else raw_rows)(width, height, depth, colour_type, seed)
    palette = b""
    if colour_type == 3:
        palette = chunk(b"PLTE", fictional_bytes(3 * (1 << min(depth, 4)), seed + 100))
    return (SIGNATURE + ihdr(width, height, depth, colour_type, interlace) + palette + extra
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def giant(side, rows):
    """A one-bit grey picture of side x side white pixels, small as a file, huge once decoded,
    with the data of its first `rows` rows (all of them: a valid picture)."""
    row = b"\x00" + b"\xff" * ((side + 7) // 8)
    compressor = zlib.compressobj(9)
    parts = [compressor.compress(row * 1000) for _ in range(rows // 1000)]
    parts.append(compressor.compress(row * (rows % 1000)))
    parts.append(compressor.flush())
    return SIGNATURE + ihdr(side, side, 1, 0) + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b"")


def endless_image_data(size=8349060, segment_zeros=64 << 20):
    """A valid 64 x 64 RGBA picture of exactly `size` bytes whose image data runs on past its
    16 KB with about 8 GB of zeros (the compressed zeros fill the file; a text chunk makes up
    the last bytes). The zeros are compressed once, between full flushes, and repeated: each
    repetition decompresses to the same zeros."""
    rows = raw_rows(64, 64, 8, 6, 21)
    compressor = zlib.compressobj(9)
    head = compressor.compress(rows) + compressor.flush(zlib.Z_FULL_FLUSH)
    segment = compressor.compress(bytes(segment_zeros)) + compressor.flush(zlib.Z_FULL_FLUSH)
    end = compressor.flush()[:-4]
    # Signature, IHDR, the IDAT chunk's length, type and CRC, IEND, and at least a text chunk
    # of an 8-byte keyword and nothing else.
    fixed = len(SIGNATURE) + 25 + 12 + 12 + len(head) + len(end) + 4
    count = (size - fixed - 20) // len(segment)
    adler = zlib.adler32(rows)
    a, b = adler & 0xFFFF, adler >> 16
    b = (b + count * segment_zeros * a) % 65521
    stream = head + segment * count + end + struct.pack(">I", (b << 16) | a)
    padding = size - fixed - count * len(segment) - 12
    text = chunk(b"tEXt", b"Comment\0" + b" " * (padding - 8))
    return SIGNATURE + ihdr(64, 64, 8, 6) + text + chunk(b"IDAT", stream) + chunk(b"IEND", b"")


def one_byte_past_the_rows(interlace):
    """valid/rgba8_interlaced.png's size and format, its image data one byte longer than its
    rows (of its passes, when interlaced)."""
    rows = (adam7_rows if interlace else raw_rows)(19, 23, 8, 6, 1) + b"\x00"
    return SIGNATURE + ihdr(19, 23, 8, 6, interlace) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def wide_strip():
    """A film strip of 16384 x 1024 RGBA pixels, the most pixels a picture may have: four frames
    of 256 rows, one colour each, a small file that decodes to 64 MB."""
    colours = [b"\xff\x00\x00\xff", b"\x00\xff\x00\xff", b"\x00\x00\xff\xff", b"\xff\xff\x00\xff"]
    compressor = zlib.compressobj(9)
    parts = [compressor.compress((b"\x00" + colour * 16384) * 256) for colour in colours]
    parts.append(compressor.flush())
    return SIGNATURE + ihdr(16384, 1024, 8, 6) + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b"")


def damaged():
    """Pictures that libpng reports as errors, by file name."""
    rows = raw_rows(16, 8, 8, 6, 7)
    stream = zlib.compress(rows, 9)
    bad_adler = stream[:-4] + bytes(b ^ 0x5A for b in stream[-4:])
    head = SIGNATURE + ihdr(16, 8, 8, 6)
    end = chunk(b"IEND", b"")

    good_idat = chunk(b"IDAT", stream)
    bad_crc_idat = good_idat[:-4] + bytes(b ^ 0xFF for b in good_idat[-4:])
    bad_crc_ihdr = SIGNATURE + ihdr(16, 8, 8, 6)[:-4] + b"\0\0\0\0" + good_idat + end
    # A colour profile whose length field claims far more than the profile holds, and whose
    # compressed data is no zlib stream.
    bad_iccp = chunk(b"iCCP", b"profile\0\0" + b"\x78\x9c" + fictional_bytes(64, 11))
    huge_idat = chunk(b"IDAT", stream[:64], length=0x7FFFFFF0)
    huge_ztxt = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"x" * 100), length=0x7FFFFFF0)
    huge_length = chunk(b"IDAT", stream, length=0xFFFFFFF0)

    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Resources")
    with open(os.path.join(sample, "Quarry8.png"), "rb") as f:
        quarry = f.read()
    with open(os.path.join(sample, "Tessel16.png"), "rb") as f:
        tessel = f.read()

    return {
        "half.png": quarry[:len(quarry) // 2],
        "Tessel16_half.png": tessel[:len(tessel) // 2],
        "random_after_signature.png": SIGNATURE + fictional_bytes(4096, 3),
        "signature_only.png": SIGNATURE,
        "not_png.png": b"GIF89a" + fictional_bytes(200, 5),
        "header_only.png": head + end,
        "zero_width.png": SIGNATURE + ihdr(0, 8, 8, 6) + good_idat + end,
        "bad_crc_ihdr.png": bad_crc_ihdr,
        "bad_crc_idat.png": head + bad_crc_idat + end,
        "bad_adler.png": head + chunk(b"IDAT", bad_adler) + end,
        "bad_iccp.png": head + bad_iccp + good_idat + end,
        "idat_cut_short.png": head + chunk(b"IDAT", stream[:len(stream) // 2]) + end,
        "huge_idat.png": head + huge_idat,
        "huge_ztxt.png": head + huge_ztxt,
        "huge_chunk_length.png": head + huge_length + end,
    }


def valid():
    """Valid pictures of every colour type and bit depth, by file name."""
    transparent_grey = chunk(b"tRNS", struct.pack(">H", 0x20))
    palette_alpha = chunk(b"tRNS", bytes(range(0, 256, 16)))
    text = (chunk(b"tEXt", b"Title\0A picture") + chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"words " * 50))
            + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)))
    return {
        "grey1.png": png(33, 7, 1, 0),
        "grey2.png": png(17, 5, 2, 0),
        "grey4.png": png(9, 9, 4, 0),
        "grey8.png": png(20, 10, 8, 0),
        "grey8_transparent_colour.png": png(20, 10, 8, 0, extra=transparent_grey),
        "grey16.png": png(12, 6, 16, 0),
        "grey_alpha8.png": png(12, 6, 8, 4),
        "grey_alpha16.png": png(12, 6, 16, 4),
        "rgb8.png": png(21, 13, 8, 2),
        "rgb16.png": png(8, 8, 16, 2),
        "rgba8.png": png(21, 13, 8, 6),
        "rgba16.png": png(8, 8, 16, 6),
        "palette4.png": png(15, 6, 4, 3),
        "palette8_alpha.png": png(15, 6, 8, 3, extra=palette_alpha),
        "rgba8_interlaced.png": png(19, 23, 8, 6, interlace=1),
        "one_pixel.png": png(1, 1, 8, 2),
        "rgb8_with_text.png": png(10, 10, 8, 2, extra=text),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "model", "pictures")
    files = {}
    files.update(damaged())
    files.update({"valid/" + name: data for name, data in valid().items()})
    files["giant_12000.png"] = giant(12000, 12000)
    files["giant_40000.png"] = giant(40000, 1000)
    files["wide_strip.png"] = wide_strip()
    files["one_byte_past_the_rows.png"] = one_byte_past_the_rows(0)
    files["one_byte_past_the_rows_interlaced.png"] = one_byte_past_the_rows(1)
    # 8 MB, kept compressed: the tests expand it where they use it.
    files["endless_image_data.png.gz"] = gzip.compress(endless_image_data(), 9, mtime=0)
    for name, data in files.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
