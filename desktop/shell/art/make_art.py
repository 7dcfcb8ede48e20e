#!/usr/bin/env python3
"""Turns the shape description in art.json into the viewer's binary images.

usage: make_art.py art.json OUTPUT_DIR

Writes toolbar.bmp (a 24-bit bottom-up BMP) and Quorvant.ico (one 16-colour image per size,
with an AND mask that makes the background transparent). Only the standard library is used.
"""
import json
import os
import struct
import sys

# The standard 16-colour VGA palette, in the order 4-bit images index it.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def on_segment(px, py, ax, ay, bx, by):
    cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
    if abs(cross) > 1e-9:
        return False
    return min(ax, bx) <= px <= max(ax, bx) and min(ay, by) <= py <= max(ay, by)


def inside_polygon(px, py, pts):
    """True for points inside the polygon or on its edges (even-odd rule)."""
    n = len(pts)
    for i in range(n):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
        if on_segment(px, py, ax, ay, bx, by):
            return True
    hit = False
    for i in range(n):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
        if (ay > py) != (by > py):
            x = ax + (py - ay) * (bx - ax) / (by - ay)
            if px < x:
                hit = not hit
    return hit


def shape_mask(shape, width, height):
    """The set of pixels a filled shape covers, and the function that tests membership."""
    kind = shape["type"]
    if kind == "rect":
        (x0, y0), (x1, y1) = shape["from"], shape["to"]
        return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                if 0 <= x < width and 0 <= y < height}
    if kind == "polygon":
        pts = shape["points"]
        return {(x, y) for y in range(height) for x in range(width)
                if inside_polygon(x, y, pts)}
    if kind == "hline":
        x0, x1 = shape["x"]
        y = shape["y"]
        return {(x, y) for x in range(x0, x1 + 1) if 0 <= x < width and 0 <= y < height}
    raise ValueError("unknown shape type %r" % kind)


def render(width, height, background, shapes):
    """A row-major list of colours (None = transparent) with the shapes painted in order."""
    pixels = [[background] * width for _ in range(height)]
    for shape in shapes:
        covered = shape_mask(shape, width, height)
        if shape["type"] == "hline":
            for x, y in covered:
                pixels[y][x] = tuple(shape["colour"])
            continue
        fill, outline = tuple(shape["fill"]), tuple(shape["outline"])
        for x, y in covered:
            edge = any((x + dx, y + dy) not in covered
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            pixels[y][x] = outline if edge else fill
    return pixels


def bmp24(pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    rows = []
    for row in reversed(pixels):  # bottom-up
        data = b"".join(bytes((b, g, r)) for r, g, b in row)
        rows.append(data + b"\0" * (stride - len(data)))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    return header + info + bits


def ico4_image(pixels):
    """One icon image: header (double height), palette, 4-bit colour bits, 1-bit AND mask."""
    size = len(pixels)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for row in reversed(pixels):
        nibbles, mask = [], 0
        for x, colour in enumerate(row):
            if colour is None:
                nibbles.append(0)
                mask |= 1 << (size - 1 - x)
            else:
                if colour not in VGA:
                    raise ValueError("colour %r is not in the 16-colour palette" % (colour,))
                nibbles.append(VGA.index(colour))
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(data + b"\0" * (xor_stride - len(data)))
        mask_bytes = mask.to_bytes((size + 7) // 8, "big")
        and_rows.append(mask_bytes + b"\0" * (and_stride - len(mask_bytes)))
    xor_bits, and_bits = b"".join(xor_rows), b"".join(and_rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                       len(xor_bits) + len(and_bits), 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    return info + palette + xor_bits + and_bits


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = [], []
    for size, blob in images:
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4,
                                   len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return header + b"".join(entries) + b"".join(blobs)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        art = json.load(f)
    os.makedirs(argv[2], exist_ok=True)
    for name, item in art.items():
        if name.startswith("_"):
            continue
        if item["kind"] == "bmp24":
            pixels = render(item["width"], item["height"], tuple(item["background"]),
                            item["shapes"])
            data = bmp24(pixels)
        elif item["kind"] == "ico4":
            data = ico([(img["size"], ico4_image(render(img["size"], img["size"], None,
                                                        img["shapes"])))
                        for img in item["images"]])
        else:
            raise ValueError("unknown kind %r" % item["kind"])
        with open(os.path.join(argv[2], name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
