#!/usr/bin/env python3
"""Packs PNG icons into one Windows .ico, each size kept as its PNG.

    make_ico.py <out.ico> <png>...

Windows reads PNG-compressed icon images since Vista; a 256-pixel size is
written as 0 in the directory, as the format asks.
"""
import struct
import sys


def png_size(data: bytes) -> tuple[int, int]:
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def main() -> None:
    out, *pngs = sys.argv[1:]
    images = [open(path, "rb").read() for path in pngs]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for data in images:
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise ValueError(f"{width}x{height}: an icon image is at most 256 pixels")
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as ico:
        ico.write(header + directory + b"".join(images))


if __name__ == "__main__":
    main()
