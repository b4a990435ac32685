"""Bitmap records whose data is not plain JPEG: a PNG file in DefineBitsJPEG2 (after the stray
FF D9 FF D8 pair), a GIF89a file in DefineBitsJPEG3 (its alpha plane unused) and a JPEG with an
alpha plane in DefineBitsJPEG4 (tag 90, a deblocking parameter after the alpha offset). The
pictures are made and read back by PIL; the records are laid out here by hand.

    embedded_bitmaps.py QUORVANT_CLI SCRATCH_FOLDER
"""
import io
import json
import struct
import sys
import zlib

from PIL import Image

from swf_records import record_of, records

import script_support
from script_support import fail, run, path, read, write, tag, failures

CLI, SCRATCH = sys.argv[1], sys.argv[2]
script_support.setup(CLI, SCRATCH)

STRAY = b"\xff\xd9\xff\xd8"


def picture(kind, size, colour, mode="RGB", **options):
    image = Image.new(mode, size, colour)
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def movie(version, records_):
    # A frame RECT of 5-bit fields (all 0), rate and count, then the records and End.
    body = b"\x00" + struct.pack("<HH", 12 << 8, 1) + b"".join(records_) + tag(0, b"")
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


png = picture("PNG", (40, 30), (200, 10, 10))
gif = picture("GIF", (17, 9), 3, mode="P", transparency=0)  # a transparent index makes it GIF89a
assert gif[:6] == b"GIF89a"
jpeg = picture("JPEG", (24, 16), (10, 200, 10))
alpha = zlib.compress(bytes([255]) * (24 * 16))
records_ = [
    tag(21, struct.pack("<H", 1) + STRAY + png),
    tag(35, struct.pack("<HI", 2, len(gif)) + gif + zlib.compress(bytes(17 * 9))),
    tag(90, struct.pack("<HIH", 3, len(jpeg), 0x1234) + jpeg + alpha),
]
source = write("embedded.swf", movie(10, records_))

# ---- list --json: the format and the pictures' own sizes beside the analysis' values ----
status, out, err = run("list", "--json", source)
if status != 0:
    fail("list --json: " + err)
else:
    images = json.loads(out)["images"]
    got = [(i["id"], i["tagCode"], i["format"], i["dataWidth"], i["dataHeight"], i["width"], i["height"])
           for i in images]
    # The analysis measures JPEG data only: the PNG and GIF have width and height 0 there.
    want = [(1, 21, "png", 40, 30, 0, 0), (2, 35, "gif", 17, 9, 0, 0), (3, 90, "jpeg", 24, 16, 24, 16)]
    if got != want:
        fail("list --json images: %r, expected %r" % (got, want))

# ---- export: the PNG and GIF byte for byte, the JPEG4 as a PNG with its alpha ----
status, out, err = run("export", source, "-o", path("out"))
if status != 0:
    fail("export: " + err)
else:
    manifest = json.loads(read(path("out", "manifest.json")))
    files = [(i["id"], i["file"], i["format"]) for i in manifest["images"]]
    if files != [(1, "images/1.png", "png"), (2, "images/2.gif", "gif"), (3, "images/3.png", "jpeg")]:
        fail("export files: %r" % (files,))
    if any("preview" in i for i in manifest["images"]):
        fail("the manifest gives \"preview\", which it does not work out")
    if read(path("out", "images", "1.png")) != png:
        fail("images/1.png is not the PNG stored in the record")
    if read(path("out", "images", "2.gif")) != gif:
        fail("images/2.gif is not the GIF stored in the record")
    for name, fmt, size in (("1.png", "PNG", (40, 30)), ("2.gif", "GIF", (17, 9)), ("3.png", "PNG", (24, 16))):
        try:
            with Image.open(path("out", "images", name)) as image:
                image.load()
                if (image.format, image.size) != (fmt, size):
                    fail("%s opens as %s %r" % (name, image.format, image.size))
        except Exception as e:  # noqa: BLE001 - any decoder failure is the fault shown
            fail("%s does not open: %s" % (name, e))
    if "3 bitmaps, 0 sounds, 0 URLs, 0 edit texts; 3 files" not in out:
        fail("export's summary: " + out)

    # The JPEG4's picture with its alpha plane (all opaque), its colours as PIL decodes the JPEG.
    with Image.open(path("out", "images", "3.png")) as image, Image.open(io.BytesIO(jpeg)) as plain:
        if image.mode != "RGBA" or image.getpixel((5, 5))[3] != 255 or \
                max(abs(a - b) for a, b in zip(image.getpixel((5, 5))[:3], plain.convert("RGB").getpixel((5, 5)))) > 0:
            fail("images/3.png: %s %r" % (image.mode, image.getpixel((5, 5))))

    # ---- the manifest round trip: unchanged files change nothing; an edited GIF is taken ----
    status, _, err = run("apply", source, "-o", path("plain.swf"))
    plain_movie = read(path("plain.swf")) if status == 0 else None
    status, _, err = run("apply", source, "--manifest", path("out", "manifest.json"), "-o", path("again.swf"))
    if status != 0 or read(path("again.swf")) != plain_movie:
        fail("the unchanged export applied differs from a plain rebuild: " + err)
    write(path("out", "images", "2.gif"), picture("GIF", (6, 5), 1, mode="P", transparency=0))
    status, _, err = run("apply", source, "--manifest", path("out", "manifest.json"), "-o", path("gif.swf"))
    if status != 0:
        fail("apply of the edited GIF: " + err)
    else:
        # Every pixel is of the opaque colour: a lossless bitmap without alpha.
        body = record_of(read(path("gif.swf")), 20, 2)
        if body is None or struct.unpack_from("<HH", body, 3) != (6, 5):
            fail("the edited GIF did not become a 6 x 5 lossless bitmap")

# ---- counts of one are in the singular ----
single = write("single.swf", movie(10, records_[:1]))
status, out, err = run("export", single, "-o", path("single"))
if status != 0 or "1 bitmap, 0 sounds, 0 URLs, 0 edit texts; 1 file\n" not in out:
    fail("export of one bitmap says: %s%s" % (out, err))

# ---- apply: each replaced by a JPEG; the JPEG4 stays one and keeps its deblocking ----
new = write("new.jpg", picture("JPEG", (8, 6), (0, 0, 255)))
status, out, err = run("apply", source, "--image", "1=" + new, "--image", "2=" + new, "--image", "3=" + new,
                       "-o", path("applied.swf"))
if status != 0:
    fail("apply: " + err)
else:
    result = read(path("applied.swf"))
    codes = [code for code, _ in records(result)]
    if codes[:3] != [21, 21, 90]:
        fail("apply wrote the records %r" % (codes,))
    body = record_of(result, 90, 3)
    if body is None:
        fail("no DefineBitsJPEG4 3 after apply")
    else:
        length, deblocking = struct.unpack("<IH", body[2:8])
        data = body[8:8 + length]
        if deblocking != 0x1234:
            fail("the deblocking parameter became %#x" % deblocking)
        if data[:4] != STRAY or data[4:] != read(new):
            fail("the JPEG4 does not hold the new JPEG")
        plane = zlib.decompress(body[8 + length:])
        if plane != bytes([255]) * (8 * 6):
            fail("the JPEG4's alpha plane is not an opaque 8 x 6 plane")
        with Image.open(io.BytesIO(data[4:])) as image:
            if image.size != (8, 6):
                fail("the JPEG4's picture is %r" % (image.size,))
    status, out, err = run("list", "--json", path("applied.swf"))
    images = json.loads(out)["images"] if status == 0 else []
    if [(i["format"], i["width"], i["height"]) for i in images] != [("jpeg", 8, 6)] * 3:
        fail("the applied movie lists %r" % (images,))

# ---- a PNG-in-JPEG2 replaced by a PNG file: a lossless bitmap as for any JPEG2 ----
status, out, err = run("apply", source, "--image", "1=" + write("new.png", picture("PNG", (5, 4), (1, 2, 3))),
                       "-o", path("applied-png.swf"))
if status != 0:
    fail("apply of a PNG: " + err)
elif [code for code, _ in records(read(path("applied-png.swf")))][:1] != [20]:
    fail("the PNG did not become a lossless bitmap")

# ---- a GIF, WebP or BMP source is named as what it is ----
sources = []
for n, kind in enumerate(("GIF", "WEBP", "BMP")):
    sources += ["--image", "%d=%s" % (n + 1, write("source.%s" % kind.lower(), picture(kind, (40, 30), (9, 99, 199))))]
status, out, err = run("apply", source, *sources, "-o", path("sources.swf"))
for line in ("bitmap 1: %s (GIF, stored as PNG, 40 x 30)" % path("source.gif"),
             "bitmap 2: %s (WebP, stored as PNG, 40 x 30)" % path("source.webp"),
             "bitmap 3: %s (BMP, stored as PNG, 40 x 30)" % path("source.bmp")):
    if line not in out.splitlines():
        fail("apply does not say %r: %s%s" % (line, out, err))

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("all passed")
