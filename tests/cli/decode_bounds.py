"""What quorvant-cli does with small files that describe a great deal of decoding. The GIFs
are written byte by byte, the JPEGs made by PIL and then given a repeated scan, the movies laid
out by hand; results are read back with PIL and from the movies' own records.

    decode_bounds.py QUORVANT_CLI SCRATCH_FOLDER
"""
import io
import json
import os
import struct
import sys
import zlib

from PIL import Image

from swf_records import record_of

import script_support
from script_support import fail, run, path, write, tag, failures

CLI, SCRATCH = sys.argv[1], sys.argv[2]
script_support.setup(CLI, SCRATCH)


def movie(records_):
    body = b"\x00" + struct.pack("<HH", 12 << 8, 1) + b"".join(records_) + tag(0, b"")
    return b"FWS\x0a" + struct.pack("<I", 8 + len(body)) + body


def lossless(char_id, width, height):
    """A DefineBitsLossless2 of 32-bit pixels, all transparent black."""
    return tag(36, struct.pack("<HBHH", char_id, 5, width, height) + zlib.compress(bytes(width * height * 4), 9))


def gif(screen, frame):
    """A GIF89a of the logical screen (w, h) holding one frame (left, top, w, h) of colour 1
    of a two-colour global table, its LZW data written out for every pixel."""
    sw, sh = screen
    left, top, fw, fh = frame
    head = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x80, 0, 0) + b"\x00\x00\x00\xff\x00\x00"
    image = b"\x2c" + struct.pack("<HHHHB", left, top, fw, fh, 0)
    # LZW with minimum code size 2: clear (4), then each pixel as code 1 with the table reset
    # before it fills up, end (5); 3-bit codes throughout.
    codes = []
    for i in range(fw * fh):
        if i % 2 == 0:
            codes.append(4)
        codes.append(1)
    codes.append(5)
    bits, count, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << count
        count += 3
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return head + image + b"\x02" + blocks + b"\x00" + b"\x3b"


source = write("one.swf", movie([lossless(1, 4, 4)]))


def applied_size(picture, name):
    """Applies the picture to bitmap 1 and gives the stored lossless bitmap's size, or None."""
    out = path(name + ".swf")
    status, stdout, err = run("apply", source, "--image", "1=" + picture, "-o", out)
    if status != 0:
        fail("apply of %s: %s" % (name, err))
        return None
    with open(out, "rb") as f:
        body = record_of(f.read(), 36, 1) or record_of(open(out, "rb").read(), 20, 1)
    return struct.unpack_from("<HH", body, 3) if body else None


# ---- a GIF's picture is its frame clipped to the screen ----
tiny = gif((8192, 8192), (0, 0, 1, 1))
if len(tiny) > 40:
    fail("the tiny GIF has %d bytes" % len(tiny))
with Image.open(io.BytesIO(tiny)) as check:  # PIL reads the hand-made GIF
    check.load()
for name, data, want in (("huge-screen", tiny, (1, 1)),
                         ("past-the-screen", gif((4, 4), (2, 1, 4, 4)), (2, 3)),
                         ("off-the-screen", gif((2, 2), (5, 5, 3, 2)), (3, 2))):
    got = applied_size(write(name + ".gif", data), name)
    if got != want:
        fail("the GIF %s became a bitmap of %r, expected %r" % (name, got, want))


# ---- a progressive JPEG that repeats a scan is refused past 500 scans ----
def segments(jpeg):
    """(marker, start, end) of each marker segment and scan, the scan's entropy data included."""
    out, at = [], 2
    while at < len(jpeg):
        marker = jpeg[at + 1]
        if marker == 0xD9:
            out.append((marker, at, at + 2))
            break
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        end = at + 2 + length
        if marker == 0xDA:
            while not (jpeg[end] == 0xFF and jpeg[end + 1] not in (0x00,) and not 0xD0 <= jpeg[end + 1] <= 0xD7):
                end += 1
        out.append((marker, at, end))
        at = end
    return out


buffer = io.BytesIO()
Image.new("RGB", (16, 16), (90, 160, 30)).save(buffer, "JPEG", progressive=True, quality=90)
progressive = buffer.getvalue()
scans = [(s, e) for m, s, e in segments(progressive) if m == 0xDA]
last = progressive[scans[-1][0]:scans[-1][1]]
for count, refused in ((600, True), (1, False)):
    repeated = progressive[:scans[-1][1]] + last * count + progressive[scans[-1][1]:]
    name = "repeated-%d.jpg" % count
    status, _, err = run("apply", source, "--image", "1=" + write(name, repeated), "-o", path(name + ".swf"))
    says = "more than 500 scans" in err
    if refused and (status != 1 or not says or "bitmap 1" not in err or os.path.exists(path(name + ".swf"))):
        fail("a JPEG of %d repeated scans: exit %d, %s" % (count, status, err))
    if not refused and says:
        fail("a JPEG of %d repeated scans is refused for its scans: %s" % (count, err))

# ---- the same data in a DefineBitsJPEG3 with alpha: export and the preview do not decode it ----
repeated = progressive[:scans[-1][1]] + last * 600 + progressive[scans[-1][1]:]
jpeg3 = write("jpeg3.swf", movie([tag(35, struct.pack("<HI", 1, len(repeated)) + repeated +
                                      zlib.compress(bytes([255]) * 256))]))
status, out, err = run("export", jpeg3, "-o", path("jpeg3"))
if status != 0 or "bitmap 1 has no file: its JPEG data does not decode" not in err:
    fail("export of a JPEG3 of 600 repeated scans: exit %d, %s" % (status, err))
status, out, err = run("list", "--json", jpeg3)
if status != 0 or json.loads(out)["images"][0]["preview"] is not False:
    fail("list of a JPEG3 of 600 repeated scans: exit %d, %s" % (status, out))
fine = write("jpeg3-fine.swf", movie([tag(35, struct.pack("<HI", 1, len(progressive)) + progressive +
                                          zlib.compress(bytes([255]) * 256))]))
status, out, err = run("list", "--json", fine)
if status != 0 or json.loads(out)["images"][0]["preview"] is not True:
    fail("list of a progressive JPEG3: exit %d, %s" % (status, out))

# ---- export refuses, before writing anything, a movie past the decode budget ----
two = write("two.swf", movie([lossless(1, 512, 512), lossless(2, 512, 512)]))
status, out, err = run("export", two, "-o", path("two"), "--decode-budget", "1")
if status != 1 or "bitmap 2 (DefineBitsLossless2, 512 x 512)" not in err or "decode budget of 1 MiB" not in err:
    fail("export past the budget: exit %d, %s" % (status, err))
if os.path.exists(path("two")):
    fail("export past the budget made " + path("two"))
status, out, err = run("export", two, "-o", path("two-ok"), "--decode-budget", "2")
if status != 0:
    fail("export within the budget: " + err)
else:
    with Image.open(path("two-ok", "images", "2.png")) as image:
        if image.size != (512, 512):
            fail("images/2.png is %r" % (image.size,))

# ---- previews stop at the budget: a 24-bit preview of 512 x 512 holds 768 KiB ----
status, _, err = run("preview", two, "1", "-o", path("second.png"), "--decode-budget", "1")
if status != 1 or "has no preview: the previews of this movie reached the decode budget of 1 MiB" not in err:
    fail("preview past the budget: exit %d, %s" % (status, err))
status, _, err = run("preview", two, "0", "-o", path("first.png"), "--decode-budget", "1")
if status != 0:
    fail("preview within the budget: " + err)
status, _, err = run("preview", two, "1", "-o", path("second.png"), "--decode-budget", "2")
if status != 0:
    fail("preview within a raised budget: " + err)

# ---- pictures given to apply count against the budget too ----
big_gif = write("big.gif", gif((1024, 1024), (0, 0, 1024, 1024)))
buffer = io.BytesIO()
Image.new("RGB", (1024, 1024), (5, 6, 7)).save(buffer, "PNG")
big_png = write("big.png", buffer.getvalue())
for picture, kind in ((big_gif, "a GIF picture"), (big_png, "decoding it")):
    out = path(os.path.basename(picture) + ".swf")
    status, _, err = run("apply", source, "--image", "1=" + picture, "-o", out, "--decode-budget", "1")
    if status != 1 or "bitmap 1" not in err or kind not in err or "decode budget of 1 MiB" not in err:
        fail("apply of %s past the budget: exit %d, %s" % (picture, status, err))
    if os.path.exists(out):
        fail("apply past the budget wrote " + out)
    status, _, err = run("apply", source, "--image", "1=" + picture, "-o", out)
    if status != 0:
        fail("apply of %s within the default budget: %s" % (picture, err))

# ---- --help states the budget ----
status, out, _ = run("--help")
if "--decode-budget" not in out or "256" not in out:
    fail("--help does not state the decode budget: " + out)

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("all passed")
