"""quorvant-cli apply --fit over a movie laid out here from the published format and over the
shared corpus: the bitmap fill matrices of the shapes showing a replaced bitmap are read back
by this file's own reader and compared with values worked out by hand (or, over the corpus,
with the old matrix times old size / new size), and every written movie lists again.

    fit_movies.py QUORVANT_CLI SCRATCH_FOLDER [CORPUS_FOLDER]
"""
import json
import os
import struct
import subprocess
import sys
import zlib

import script_support
from script_support import fail, run, path, write, read, tag, failures
from swf_records import records

CLI, SCRATCH = sys.argv[1], sys.argv[2]
script_support.setup(CLI, SCRATCH)
CORPUS = sys.argv[3] if len(sys.argv) > 3 else ""


# ---- writing: bit fields most significant bit first ----
class Packer:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)
        return self

    def done(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            if b:
                out[i // 8] |= 0x80 >> (i % 8)
        return bytes(out)


def signed_width(v):
    n = 1
    while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
        n += 1
    return n


def rect(xmin, xmax, ymin, ymax):
    n = max(signed_width(v) for v in (xmin, xmax, ymin, ymax))
    p = Packer().put(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        p.put(v, n)
    return p.done()


def matrix(scale=None, rotate=None, translate=(0, 0, 0)):
    """scale = (bits, sx, sy), rotate = (bits, r0, r1), translate = (bits, tx, ty)."""
    p = Packer()
    p.put(1 if scale else 0, 1)
    if scale:
        p.put(scale[0], 5).put(scale[1], scale[0]).put(scale[2], scale[0])
    p.put(1 if rotate else 0, 1)
    if rotate:
        p.put(rotate[0], 5).put(rotate[1], rotate[0]).put(rotate[2], rotate[0])
    p.put(translate[0], 5)
    if translate[0]:
        p.put(translate[1], translate[0]).put(translate[2], translate[0])
    return p.done()


def movie(records, version=8):
    body = rect(0, 11000, 0, 8000) + struct.pack("<HH", 0x0C00, 1) + b"".join(records)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes([(x * 7 + y) & 0xFF for x in range(width) for _ in range(3)]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# ---- reading: this file's own walk over tag records and shape styles ----
class Bits:
    def __init__(self, data, byte):
        self.data, self.bit = data, byte * 8

    def u(self, n):
        v = 0
        for _ in range(n):
            byte = self.bit >> 3
            if byte >= len(self.data):
                raise ValueError("bits run past the end")
            v = v << 1 | (self.data[byte] >> (7 - (self.bit & 7))) & 1
            self.bit += 1
        return v

    def s(self, n):
        if n == 0:
            return 0
        v = self.u(n)
        return v - (1 << n) if v >> (n - 1) else v

    def next_byte(self):
        return (self.bit + 7) >> 3


def read_matrix(data, at):
    b = Bits(data, at)
    m = {"sx": 0x10000, "sy": 0x10000, "r0": 0, "r1": 0}
    if b.u(1):
        n = b.u(5)
        m["sx"], m["sy"] = b.s(n), b.s(n)
    if b.u(1):
        n = b.u(5)
        m["r0"], m["r1"] = b.s(n), b.s(n)
    n = b.u(5)
    m["tx"], m["ty"] = b.s(n), b.s(n)
    return m, b.next_byte()


SHAPES = {2: (1, False), 22: (2, False), 32: (3, False), 83: (4, False), 46: (1, True), 84: (2, True)}


def shape_fills(code, body):
    """The bitmap fills of a shape body: (bitmap id, matrix) in record order, a morph fill's
    start and end matrices one after the other."""
    version, morph = SHAPES[code]
    fills = []
    pos = [2]

    def u8():
        pos[0] += 1
        return body[pos[0] - 1]

    def u16():
        pos[0] += 2
        return struct.unpack_from("<H", body, pos[0] - 2)[0]

    def skip_rect():
        n = body[pos[0]] >> 3
        pos[0] += (5 + 4 * n + 7) // 8

    def skip_matrix():
        pos[0] = read_matrix(body, pos[0])[1]

    def fill_style():
        kind = u8()
        if kind == 0x00:
            pos[0] += 8 if morph else (4 if version >= 3 else 3)
        elif kind in (0x10, 0x12, 0x13):
            skip_matrix()
            if morph:
                skip_matrix()
            count = u8() & 15
            pos[0] += count * (10 if morph else (5 if version >= 3 else 4))
            if kind == 0x13:
                pos[0] += 4 if morph else 2
        elif 0x40 <= kind <= 0x43:
            bitmap = u16()
            for _ in range(2 if morph else 1):
                m, pos[0] = read_matrix(body, pos[0])
                fills.append((bitmap, m))
        else:
            raise ValueError("fill type %#x" % kind)

    def count():
        n = u8()
        return u16() if n == 0xFF and (version >= 2 or morph) else n

    def line_style():
        if (morph and version >= 2) or (not morph and version >= 4):
            pos[0] += 4 if morph else 2
            flags = u8()
            u8()
            if (flags >> 4) & 3 == 2:
                pos[0] += 2
            if flags & 0x08:
                fill_style()
            else:
                pos[0] += 8 if morph else 4
        else:
            pos[0] += 12 if morph else (6 if version >= 3 else 5)

    def styles():
        for _ in range(count()):
            fill_style()
        for _ in range(count()):
            line_style()

    skip_rect()
    if morph:
        skip_rect()
        if version >= 2:
            skip_rect()
            skip_rect()
            pos[0] += 1
        pos[0] += 4
        styles()
        return fills
    if version >= 4:
        skip_rect()
        pos[0] += 1
    styles()
    widths = u8()
    fill_bits, line_bits = widths >> 4, widths & 15
    b = Bits(body, pos[0])
    while True:
        if b.u(1):
            straight = b.u(1)
            n = b.u(4) + 2
            if not straight:
                b.u(4 * n)
            elif b.u(1):
                b.u(2 * n)
            else:
                b.u(1 + n)
            continue
        flags = b.u(5)
        if flags == 0:
            return fills
        if flags & 1:
            n = b.u(5)
            b.u(2 * n)
        if flags & 2:
            b.u(fill_bits)
        if flags & 4:
            b.u(fill_bits)
        if flags & 8:
            b.u(line_bits)
        if flags & 16:
            pos[0] = b.next_byte()
            styles()
            widths = u8()
            fill_bits, line_bits = widths >> 4, widths & 15
            b = Bits(body, pos[0])


def load(p):
    data = read(p)
    if data[:3] == b"CWS":
        data = data[:8] + zlib.decompress(data[8:])
    return data


def scaled(v, num, den):
    """v * num / den rounded to the nearest integer, half away from zero."""
    q, r = divmod(abs(v) * num, den)
    if 2 * r >= den:
        q += 1
    return q if v >= 0 else -q


# ---- the fixture movie ----
# Bitmap 5: a DefineBitsLossless of 100 x 50 (format 5, every pixel 0).
BITMAP = tag(20, struct.pack("<HBHH", 5, 5, 100, 50) + zlib.compress(bytes(100 * 50 * 4)))
# DefineShape3 7: a bitmap fill of 5 at 20 twips a pixel from (100, 50), no line styles,
# NumFillBits 1; a move with fill style 1, an edge, a new-style record with a second bitmap
# fill of 5 (mirrored and sheared), a curved edge, the end.
FIRST = matrix((22, 20 << 16, 20 << 16), None, (12, 100, 50))
SECOND = matrix((20, -6 << 16, 3 << 16), (18, 0x8000, -0x14000), (10, -300, 200))
before = Packer().put(0, 1).put(0b00101, 5).put(12, 5).put(1000, 12).put(500, 12).put(1, 1)
before.put(0b11, 2).put(10, 4).put(0, 1).put(0, 1).put(900, 12).put(0, 1).put(0b10100, 5).put(1, 1)
after = Packer().put(0b10, 2).put(6, 4).put(10, 8).put(-20, 8).put(-30, 8).put(40, 8).put(0, 6)


def shape3(first, second):
    return (struct.pack("<H", 7) + rect(0, 2000, 0, 1000) + b"\x01\x41" + struct.pack("<H", 5) + first +
            b"\x00\x10" + before.done() + b"\x01\x40" + struct.pack("<H", 5) + second + b"\x00\x10" + after.done())


# DefineShape2 8: one clipped bitmap fill of 5 with an empty matrix, the end of the shape.
def shape2(m):
    return struct.pack("<H", 8) + rect(0, 2000, 0, 1000) + b"\x01\x41" + struct.pack("<H", 5) + m + b"\x00\x10\x00"


# DefineMorphShape 9: a bitmap fill of 5 from 20 to 10 twips a pixel, one line style, start
# and end edges; the offset counts from after its own field to the end edges.
START = matrix((22, 20 << 16, 20 << 16))
END = matrix((21, 10 << 16, 10 << 16), None, (9, 200, 0))
START_EDGES = (Packer().put(1, 4).put(1, 4).put(0, 1).put(0b00011, 5).put(1, 5).put(0, 1).put(0, 1).put(1, 1)
               .put(0b11, 2).put(10, 4).put(0, 1).put(1, 1).put(1000, 12).put(0, 6).done())
END_EDGES = (Packer().put(0, 8).put(0, 1).put(0b00001, 5).put(1, 5).put(0, 1).put(0, 1)
             .put(0b11, 2).put(10, 4).put(0, 1).put(1, 1).put(1000, 12).put(0, 6).done())


def morph(start, end):
    styles = (b"\x01\x41" + struct.pack("<H", 5) + start + end + b"\x01" + struct.pack("<HH", 20, 40) +
              bytes([0, 0, 0, 255, 9, 9, 9, 255]) + START_EDGES)
    return (struct.pack("<H", 9) + rect(0, 2000, 0, 1000) + rect(0, 4000, 0, 1000) + struct.pack("<I", len(styles)) +
            styles + END_EDGES)


PLACE = tag(26, bytes([0x02]) + struct.pack("<HH", 1, 7))
MOVIE = write("shapes.swf", movie([BITMAP, tag(32, shape3(FIRST, SECOND)), tag(22, shape2(matrix())),
                                   tag(46, morph(START, END)), PLACE, b"\x40\x00", b"\x00\x00"]))
NEW = write("new.png", png(40, 200))


def shape_records(p):
    return {code: body for code, body in records(load(p)) if code in SHAPES}


# keep: x by 100/40 = 5/2, y by 50/200 = 1/4. 20.0 -> 50.0 (3276800, 23 bits) and 5.0
# (327680); -6.0 -> -15.0 (-983040, 21 bits), 3.0 -> 0.75 (49152); skews 0.5 -> 1.25 (81920,
# 18 bits), -1.25 -> -0.3125 (-20480); an empty matrix (1.0) -> 2.5 (163840, 19 bits) and 0.25
# (16384); 10.0 -> 25.0 (1638400, 22 bits) and 2.5. Translations stay.
status, out, err = run("apply", MOVIE, "--image", "5=" + NEW, "--fit", "keep", "-o", path("keep.swf"))
if status != 0:
    fail("apply --fit keep: exit %d: %s" % (status, err))
else:
    got = shape_records(path("keep.swf"))
    want3 = shape3(matrix((23, 3276800, 327680), None, (12, 100, 50)),
                   matrix((21, -983040, 49152), (18, 81920, -20480), (10, -300, 200)))
    if got.get(32) != want3:
        fail("keep: the DefineShape3 is not the one worked out by hand")
    if [m for _, m in shape_fills(32, got.get(32, b""))][1:] != [
            {"sx": -983040, "sy": 49152, "r0": 81920, "r1": -20480, "tx": -300, "ty": 200}]:
        fail("keep: the new-style fill of the DefineShape3 reads back wrong")
    if got.get(22) != shape2(matrix((19, 163840, 16384))):
        fail("keep: the DefineShape2's empty matrix is not scaled to 2.5 x 0.25")
    want_morph = morph(matrix((23, 3276800, 327680)), matrix((22, 1638400, 163840), None, (9, 200, 0)))
    if got.get(46) != want_morph:
        fail("keep: the DefineMorphShape is not the one worked out by hand")
    # The start matrix grew from 56 bits (7 bytes) to 58 (8), the end one from 72 (9) to 74 (10).
    offset_at = 2 + len(rect(0, 2000, 0, 1000)) + len(rect(0, 4000, 0, 1000))
    old_offset = struct.unpack_from("<I", morph(START, END), offset_at)[0]
    new_offset = struct.unpack_from("<I", got.get(46, bytes(64)), offset_at)[0]
    if new_offset != old_offset + 2 or got.get(46, b"")[offset_at + 4 + new_offset:] != END_EDGES:
        fail("keep: the morph shape's offset to its end edges is %d, not %d" % (new_offset, old_offset + 2))
    status, out, err = run("list", "--json", path("keep.swf"))
    images = json.loads(out)["images"] if status == 0 else []
    if [(i["id"], i["width"], i["height"]) for i in images] != [(5, 40, 200)]:
        fail("keep: the written movie does not list bitmap 5 at 40 x 200: %s %s" % (out, err))

# adopt (the default): the DefineShape3 and DefineShape2 fills as with keep, the morph shape
# untouched.
for args, name in ((["--fit", "adopt"], "adopt"), ([], "default")):
    status, out, err = run("apply", MOVIE, "--image", "5=" + NEW, *args, "-o", path(name + ".swf"))
    if status != 0:
        fail("apply %s: exit %d: %s" % (name, status, err))
        continue
    got = shape_records(path(name + ".swf"))
    if got.get(22) != shape2(matrix((19, 163840, 16384))) or got.get(46) != morph(START, END):
        fail(name + ": the DefineShape2 is not fitted or the morph shape changed")
    # The whole new picture over the old one's place: the old matrix (1.0) took the old
    # picture's corner to (100, 50) twips; the new one takes the new picture's corner, pixel
    # (40, 200), to 40 * 2.5 = 100 and 200 * 0.25 = 50, the same point.
    fills = shape_fills(22, got.get(22, b""))
    if fills and (40 * fills[0][1]["sx"] // 65536, 200 * fills[0][1]["sy"] // 65536) != (100, 50):
        fail(name + ": the DefineShape2 does not show the whole new picture over the old one")

status, out, err = run("apply", MOVIE, "--image", "5=" + NEW, "--fit", "stretch", "-o", path("bad.swf"))
if status != 2 or "--fit" not in err or os.path.exists(path("bad.swf")):
    fail("--fit stretch: exit %d (expected 2): %s" % (status, err))
status, out, err = run("apply", "--help")
if "edges stay" not in out:
    fail("apply --help does not say that adopt keeps the shape's edges")

# ---- the shared corpus: every movie with a bitmap, each replaced with --fit keep ----
if CORPUS and os.path.isdir(CORPUS):
    replaced = movies = checked = 0
    picture = write("corpus.png", png(30, 20))
    for name in sorted(os.listdir(CORPUS)):
        if not name.endswith(".swf"):
            continue
        source = os.path.join(CORPUS, name)
        status, out, err = run("list", "--json", source)
        if status != 0:
            continue
        images = json.loads(out)["images"]
        if not images:
            continue
        movies += 1
        args = []
        for image in images:
            args += ["--image", "%d=%s" % (image["id"], picture)]
        target = path("corpus-out.swf")
        status, out, err = run("apply", source, *args, "--fit", "keep", "-o", target)
        if status != 0:
            fail("%s: apply --fit keep: exit %d: %s" % (name, status, err))
            continue
        replaced += 1
        status, out, err = run("list", "--json", target)
        again = json.loads(out)["images"] if status == 0 else []
        if [(i["id"], i["width"], i["height"]) for i in again] != [(i["id"], 30, 20) for i in images]:
            fail("%s: the written movie does not list every bitmap at 30 x 20 (%s)" % (name, err))
        # Every shape keeps its code and place; each bitmap fill of a listed bitmap of known size
        # is its old matrix times old size / new size, the translation kept.
        sizes = {i["id"]: (i["width"], i["height"]) for i in images}
        before_records, after_records = records(load(source)), records(load(target))
        # A replaced bitmap may come out as another bitmap record.
        def kinds(rs):
            return ["bitmap" if c in (6, 20, 21, 35, 36) else c for c, _ in rs]
        if kinds(before_records) != kinds(after_records):
            fail("%s: the records are not the same kinds in the same order" % name)
            continue
        for (code, old), (_, new) in zip(before_records, after_records):
            if code not in SHAPES:
                continue
            try:
                old_fills, new_fills = shape_fills(code, old), shape_fills(code, new)
            except (ValueError, IndexError, struct.error):
                continue  # a shape this reader cannot walk is not checked
            if len(old_fills) != len(new_fills):
                fail("%s: a shape lost or gained fills" % name)
                continue
            for (bitmap, m), (bitmap2, m2) in zip(old_fills, new_fills):
                w, h = sizes.get(bitmap, (0, 0))
                if w and h:
                    want = {"sx": scaled(m["sx"], w, 30), "sy": scaled(m["sy"], h, 20), "r0": scaled(m["r0"], w, 30),
                            "r1": scaled(m["r1"], h, 20), "tx": m["tx"], "ty": m["ty"]}
                    checked += 1
                else:
                    want = m
                if bitmap2 != bitmap or m2 != want:
                    fail("%s: shape fill of bitmap %d is %s, expected %s" % (name, bitmap, m2, want))
    print("corpus: %d movies with bitmaps, %d written with --fit keep, %d bitmap fills checked" %
          (movies, replaced, checked))
else:
    print("corpus: not here, skipped")

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("all passed")
