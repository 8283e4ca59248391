#!/usr/bin/env python3
# Writes Kelvo's Windows application icon (.ico): a shaded ball in front of a box, drawn
# procedurally at 9 sizes/depths, byte-for-byte reproducible. The CMake build runs it to
# make the icon that the resource script embeds in the executable.
import argparse
import struct
import zlib

BALL = (245, 112, 38)
BALL_EDGE = (92, 32, 12)
BOX = (74, 132, 184)
BOX_EDGE = (24, 44, 72)
BOX_TOP = (128, 180, 222)
# The drawing in fractions of the icon's size (tools/make_page_icon.py draws it too): the ball's
# centre and radius, the box's corners; the outline is a 28th of the size, and the box's lighter
# top band 2.5 outlines deep.
BALL_CIRCLE = (0.42, 0.44, 0.36)
BOX_RECT = (0.56, 0.55, 0.97, 0.96)
OUTLINE_PARTS = 28.0
TOP_BAND = 2.5
# Light from upper left, towards the viewer; H is the Blinn half-vector for the glint.
LIGHT = (-0.5, -0.6, 0.62)
_l = sum(c * c for c in LIGHT) ** 0.5
LIGHT = tuple(c / _l for c in LIGHT)
_h = (LIGHT[0], LIGHT[1], LIGHT[2] + 1.0)
_l = sum(c * c for c in _h) ** 0.5
HALF = tuple(c / _l for c in _h)


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def rect_cov(i, j, x0, y0, x1, y1):
    # Exact area of the pixel square covered by an axis-aligned rectangle: cheap anti-aliasing.
    return clamp01(min(i + 1, x1) - max(i, x0)) * clamp01(min(j + 1, y1) - max(j, y0))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def ball_light(nx, ny):
    """The ball's lit colour where its unit normal, seen from the front, is (nx, ny, nz), and
    how far its glint there takes that colour towards white."""
    nz = max(0.0, 1.0 - nx * nx - ny * ny) ** 0.5
    diff = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
    glint = max(0.0, nx * HALF[0] + ny * HALF[1] + nz * HALF[2]) ** 30
    return tuple(min(255.0, c * (0.32 + 0.78 * diff)) for c in BALL), 0.85 * glint


def render(n):
    """Return n rows of n (r, g, b, a) int tuples, top row first."""
    # Outline width: never thinner than a pixel so 16 px stays readable.
    line = max(1.0, n / OUTLINE_PARTS)
    cx, cy, r = (f * n for f in BALL_CIRCLE)
    bx0, by0, bx1, by1 = (f * n for f in BOX_RECT)
    rows = []
    for j in range(n):
        row = []
        for i in range(n):
            # Box layer: outline, flat fill, and a lighter top band to read as a 3D crate.
            outer = rect_cov(i, j, bx0, by0, bx1, by1)
            inner = rect_cov(i, j, bx0 + line, by0 + line, bx1 - line, by1 - line)
            top = rect_cov(i, j, bx0 + line, by0 + line, bx1 - line, by0 + TOP_BAND * line)
            col = BOX_EDGE
            if outer > 0.0:
                fill = mix(BOX, BOX_TOP, top / inner) if inner > 0.0 else BOX
                col = mix(BOX_EDGE, fill, inner / outer)
            box_c, box_a = col, outer
            # Ball layer: coverage from distance to the circle edge (1 px wide ramp).
            dx, dy = i + 0.5 - cx, j + 0.5 - cy
            dist = (dx * dx + dy * dy) ** 0.5
            ball_a = clamp01(r - dist + 0.5)
            ball_c = BALL_EDGE
            if ball_a > 0.0:
                shaded, glint = ball_light(dx / max(r, dist), dy / max(r, dist))
                shaded = mix(shaded, (255.0, 255.0, 255.0), glint)
                face = clamp01(r - line - dist + 0.5)
                ball_c = mix(BALL_EDGE, shaded, face / ball_a)
            # Ball over box, un-premultiplied result.
            a = ball_a + box_a * (1.0 - ball_a)
            if a <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            c = tuple((p * ball_a + q * box_a * (1.0 - ball_a)) / a for p, q in zip(ball_c, box_c))
            row.append(tuple(int(v + 0.5) for v in c) + (int(a * 255.0 + 0.5),))
        rows.append(row)
    return rows


def median_cut(counts, limit):
    """Split colours into at most `limit` boxes; returns lists of colours, one per box."""
    boxes = [sorted(counts)]

    def spread(box):
        return max(max(c[k] for c in box) - min(c[k] for c in box) for k in range(3))

    while len(boxes) < limit:
        cands = [(spread(b), -k) for k, b in enumerate(boxes) if len(b) > 1]
        if not cands:
            break
        k = -max(cands)[1]  # widest box; ties go to the earliest, for determinism
        box = boxes[k]
        ranges = [max(c[ch] for c in box) - min(c[ch] for c in box) for ch in range(3)]
        ch = ranges.index(max(ranges))
        box.sort(key=lambda c: (c[ch], c))
        # Split at the pixel-weighted median so common shades get more palette entries.
        half, acc, cut = sum(counts[c] for c in box) / 2.0, 0, 1
        for idx, c in enumerate(box[:-1]):
            acc += counts[c]
            cut = idx + 1
            if acc >= half:
                break
        boxes[k:k + 1] = [box[:cut], box[cut:]]
    return boxes


def and_mask(rows, n):
    # 1 = transparent; rows bottom-up, each padded to 32 bits.
    stride = (n + 31) // 32 * 4
    out = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for i, p in enumerate(row):
            if p[3] < 128:
                bits[i >> 3] |= 0x80 >> (i & 7)
        out += bits
    return bytes(out)


def dib_header(n, bpp, image_size):
    # BITMAPINFOHEADER; height is doubled because the AND mask follows the colour bitmap.
    return struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, bpp, 0, image_size, 0, 0, 0, 0)


def dib8(rows, n):
    counts = {}
    for row in rows:
        for p in row:
            if p[3] >= 128:
                counts[p[:3]] = counts.get(p[:3], 0) + 1
    # Entry 0 stays black: transparent pixels must XOR with black to leave the screen intact.
    palette, index = [(0, 0, 0)], {}
    for box in median_cut(counts, 255):
        w = sum(counts[c] for c in box)
        palette.append(tuple(int(sum(c[k] * counts[c] for c in box) / w + 0.5) for k in range(3)))
        for c in box:
            index[c] = len(palette) - 1
    palette += [(0, 0, 0)] * (256 - len(palette))
    stride = (n + 3) // 4 * 4
    xor = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for i, p in enumerate(row):
            line[i] = index[p[:3]] if p[3] >= 128 else 0
        xor += line
    mask = and_mask(rows, n)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    return dib_header(n, 8, len(xor) + len(mask)) + pal + bytes(xor) + mask


def dib32(rows, n):
    xor = b''.join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask = and_mask(rows, n)
    return dib_header(n, 32, len(xor) + len(mask)) + xor + mask


def png(rows, n):
    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data))

    raw = b''.join(b'\x00' + bytes(v for p in row for v in p) for row in rows)  # filter 0 per row
    ihdr = struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    ap = argparse.ArgumentParser(description='Generate the Kelvo application icon.')
    ap.add_argument('output', help='path of the .ico file to write')
    ap.add_argument('--group', help='also write an icon group directory naming the same images '
                    'as resources 1 to 9, for a second icon group that shares them')
    args = ap.parse_args()
    out_path = args.output
    layout = [(8, 256), (8, 48), (8, 32), (8, 16),
              (32, 256), (32, 64), (32, 48), (32, 32), (32, 16)]
    cache = {}
    images = []
    for bpp, n in layout:
        if n not in cache:  # 8- and 32-bit images of one size share a rendering
            cache[n] = render(n)
        rows = cache[n]
        if bpp == 8:
            data = dib8(rows, n)
        elif n == 256:
            data = png(rows, n)  # the large 32-bit image as PNG keeps the file small
        else:
            data = dib32(rows, n)
        images.append((bpp, n, data))
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    table, blobs, group = b'', b'', b''
    for number, (bpp, n, data) in enumerate(images, start=1):
        # A width/height byte of 0 means 256; bColorCount is 0 for 8 and 32 bpp.
        entry = struct.pack('<BBBBHHI', n % 256, n % 256, 0, 0, 1, bpp, len(data))
        table += entry + struct.pack('<I', offset)
        # In a resource the image is named by its icon resource number instead of an offset.
        group += entry + struct.pack('<H', number)
        offset += len(data)
        blobs += data
    with open(out_path, 'wb') as f:
        f.write(head + table + blobs)
    if args.group:
        with open(args.group, 'wb') as f:
            f.write(head + group)


if __name__ == '__main__':
    main()
