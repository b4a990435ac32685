"""quorvant-cli apply with pictures and sounds the editor refuses. Fixtures come from PIL,
Python's wave module and PNG files put together here with zlib; the records of the written
movie are read back with zlib and PIL, and MP3 frame headers are decoded from the MPEG
audio tables by hand."""
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import wave
import zlib

from PIL import Image

cli, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)

failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def run(*args):
    p = subprocess.run([cli, *args], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


# ---- the movie: one bitmap (id 1) and one sound (id 2) ----

def tag(code, body):
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


HEADER_ONLY_JPEG = bytes.fromhex("ffd8ffc0000b080010002001011100ffd9")
body = (tag(21, b"\x01\x00" + HEADER_ONLY_JPEG) +
        tag(14, b"\x02\x00\x1a\x00\x00\x00\x00\x00\x00\x00\x00") +
        tag(1, b"") + tag(0, b""))
movie = b"FWS\x06" + struct.pack("<I", 13 + len(body)) + b"\x00\x00\x0c\x01\x00" + body
with open("movie.swf", "wb") as f:
    f.write(movie)


def records(path):
    """(code, body) of every top-level record."""
    data = open(path, "rb").read()
    bits = data[8] >> 3
    pos = 8 + (5 + 4 * bits + 7) // 8 + 4
    out = []
    while pos + 2 <= len(data):
        code_length = struct.unpack_from("<H", data, pos)[0]
        code, length = code_length >> 6, code_length & 0x3F
        pos += 2
        if length == 0x3F:
            length = struct.unpack_from("<I", data, pos)[0]
            pos += 4
        out.append((code, data[pos:pos + length]))
        pos += length
        if code == 0:
            break
    return out


def record_of(path, codes, wanted):
    for code, b in records(path):
        if code in codes and len(b) >= 2 and struct.unpack_from("<H", b)[0] == wanted:
            return code, b
    return None, None


BITMAP_CODES = (6, 20, 21, 35, 36)


def premultiplied(rgba):
    r, g, b, a = rgba
    if a == 255:
        return (255, r, g, b)
    return (a, r * a >> 8, g * a >> 8, b * a >> 8)


def lossless_argb(b):
    fmt, width, height = b[2], *struct.unpack_from("<HH", b, 3)
    data = zlib.decompress(b[7:])
    return fmt, width, height, [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def sof_marker(jpeg):
    """The first start-of-frame marker of a JPEG stream."""
    pos = 2
    while pos + 4 <= len(jpeg) and jpeg[pos] == 0xFF:
        code = jpeg[pos + 1]
        if code == 0xD8:
            pos += 2
            continue
        if 0xC0 <= code <= 0xCF and code not in (0xC4, 0xC8, 0xCC):
            return code
        pos += 2 + struct.unpack_from(">H", jpeg, pos + 2)[0]
    return None


# ---- lossless pictures ----

def save(name, image, **options):
    image.save(name, **options)
    return name


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png16(name, colour_type, rows):
    """A 16-bit PNG of colour type 2 or 6 from rows of sample tuples."""
    raw = b"".join(b"\x00" + b"".join(struct.pack(">H", v) for px in row for v in px) for row in rows)
    ihdr = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 16, colour_type, 0, 0, 0)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw)) +
                png_chunk(b"IEND", b""))
    return name


def to8(v):
    return math.floor(v / 257 + 0.5)


def grid(mode, size, values):
    image = Image.new(mode, size)
    image.putdata(values)
    return image


def from_pil(name, frame=0):
    image = Image.open(name)
    image.seek(frame)
    return list(image.convert("RGBA").getdata())


palette_image = grid("P", (3, 2), [0, 1, 2, 2, 1, 0])
palette_image.putpalette([255, 0, 0, 0, 255, 0, 10, 20, 30] + [0] * (253 * 3))
grey16 = [0, 257 * 100 + 10, 65535, 257 * 37 - 20]
rgb16 = [[(65535, 0, 257 * 200 + 100), (1000, 40000, 65000)]]
rgba16 = [[(65535, 32768, 0, 65535), (257 * 200, 257 * 100, 0, 257 * 128)]]
# 20 x 18, enough for PIL to interlace the GIF; the transparent index 3 in one corner.
gif_image = grid("P", (20, 18), [3 if x < 4 and y < 3 else (x + y) % 3 for y in range(18) for x in range(20)])
gif_image.putpalette([200, 0, 0, 0, 200, 0, 0, 0, 200, 9, 9, 9] + [0] * (252 * 3))
second = grid("P", (20, 18), [1] * 360)
second.putpalette(gif_image.getpalette())
rgba_values = [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0), (10, 20, 30, 200), (250, 250, 250, 255),
               (1, 2, 3, 4)]
rgba_image = grid("RGBA", (3, 2), rgba_values)
rgb_image = grid("RGB", (3, 2), [v[:3] for v in rgba_values])
keyed = grid("RGB", (2, 2), [(255, 0, 0), (1, 2, 3), (255, 0, 0), (4, 5, 6)])
lossy_source = grid("RGB", (16, 16), [(x * 16, y * 16, 128) for y in range(16) for x in range(16)])

lossless_cases = [
    # name, file, expected RGBA pixels, whether the record has alpha, what stderr says (None: nothing)
    ("grey PNG", save("grey.png", grid("L", (3, 1), [0, 128, 255])),
     [(0, 0, 0, 255), (128, 128, 128, 255), (255, 255, 255, 255)], False, "an 8-bit grey PNG"),
    ("1-bit grey PNG", save("bw.png", grid("1", (3, 1), [0, 255, 0])),
     [(0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 255)], False, "a 1-bit grey PNG"),
    ("grey PNG with alpha", save("greyalpha.png", grid("LA", (2, 1), [(200, 128), (50, 0)])),
     [(200, 200, 200, 128), (50, 50, 50, 0)], True, "an 8-bit grey with alpha PNG"),
    ("palette PNG", save("palette.png", palette_image), None, False, "an 8-bit palette PNG"),
    ("palette PNG with tRNS", save("palette-trns.png", palette_image, transparency=1), None, True,
     "an 8-bit palette PNG"),
    ("truecolour PNG with tRNS", save("keyed.png", keyed, transparency=(255, 0, 0)),
     [(255, 0, 0, 0), (1, 2, 3, 255), (255, 0, 0, 0), (4, 5, 6, 255)], True, "an 8-bit truecolour PNG"),
    ("16-bit grey PNG", save("grey16.png", grid("I;16", (4, 1), grey16)),
     [(to8(v),) * 3 + (255,) for v in grey16], False, "a 16-bit grey PNG"),
    ("16-bit truecolour PNG", png16("rgb16.png", 2, rgb16),
     [tuple(to8(v) for v in px) + (255,) for px in rgb16[0]], False, "a 16-bit truecolour PNG"),
    ("16-bit truecolour PNG with alpha", png16("rgba16.png", 6, rgba16),
     [tuple(to8(v) for v in px) for px in rgba16[0]], True, "a 16-bit truecolour with alpha PNG"),
    ("8-bit truecolour PNG, taken as it is", save("rgb.png", rgb_image), None, False, None),
    ("GIF with a transparent colour", save("picture.gif", gif_image, transparency=3), None, True, "a GIF picture"),
    ("GIF of two frames", save("frames.gif", gif_image, save_all=True, append_images=[second]), None, False,
     "a GIF picture, its first frame"),
    ("8-bit BMP", save("palette.bmp", palette_image), None, False, "an 8-bit BMP picture"),
    ("24-bit BMP", save("rgb.bmp", rgb_image), None, False, "a 24-bit BMP picture"),
    ("32-bit BMP with alpha", save("rgba.bmp", rgba_image), rgba_values, True, "a 32-bit BMP picture"),
    ("lossless WebP with alpha", save("rgba.webp", rgba_image, lossless=True), rgba_values, True,
     "a lossless WebP picture"),
    ("lossy WebP", save("lossy.webp", lossy_source, quality=80), None, False, "a lossy WebP picture"),
]

for name, path, expected, alpha, said in lossless_cases:
    status, out, err = run("apply", "movie.swf", "-o", "out.swf", "--image", "1=" + path)
    if status != 0:
        fail(f"{name}: exit status {status}: {err}")
        continue
    if expected is None:
        expected = from_pil(path)
    if said is None:
        if err:
            fail(f"{name}: unexpected messages: {err}")
    elif f"bitmap 1: {path} is {said}" not in err or "converted to a lossless bitmap" not in err:
        fail(f"{name}: conversion message: {err}")
    code, b = record_of("out.swf", BITMAP_CODES, 1)
    if code != (36 if alpha else 20):
        fail(f"{name}: record code {code}")
        continue
    fmt, width, height, argb = lossless_argb(b)
    image = Image.open(path)
    if (fmt, width, height) != (5, *image.size):
        fail(f"{name}: format {fmt}, {width} x {height}")
    if argb != [premultiplied(p) for p in expected]:
        fail(f"{name}: pixels {argb[:6]}, expected {[premultiplied(p) for p in expected][:6]}")

# ---- PngSuite: every colour type, depth and interlace of the format ----

def suite_expected(path):
    """The file's pixels as PIL decodes them, with two of PIL's ways put right: it keeps the tRNS
    grey of a 1, 2 or 4-bit picture unscaled while it scales the samples, and it reads 16-bit
    grey as 32-bit integers."""
    image = Image.open(path)
    depth = open(path, "rb").read()[24]
    key = image.info.get("transparency")
    if image.mode in ("I", "I;16", "I;16B"):
        return [(to8(v),) * 3 + (0 if v == key else 255,) for v in image.getdata()]
    if image.mode == "L" and isinstance(key, int) and depth < 8:
        key = key * 255 // (2 ** depth - 1)
        return [(v, v, v, 0 if v == key else 255) for v in image.getdata()]
    return list(image.convert("RGBA").getdata())


suite = os.path.join(os.environ.get("QUORVANT_CORPUS_DIR", ""), "png")
if os.path.isdir(suite):
    for name in sorted(os.listdir(suite)):
        # x*: files PngSuite makes broken on purpose.
        if not name.endswith(".png") or name.startswith("x"):
            continue
        path = os.path.join(suite, name)
        status, out, err = run("apply", "movie.swf", "-o", "out.swf", "--image", "1=" + path)
        if status != 0:
            fail(f"PngSuite {name}: exit status {status}: {err}")
            continue
        code, b = record_of("out.swf", BITMAP_CODES, 1)
        fmt, width, height, argb = lossless_argb(b)
        expected = [premultiplied(p) for p in suite_expected(path)]
        # PIL takes the high byte of a 16-bit sample where libpng rounds.
        tolerance = 2 if open(path, "rb").read()[24] == 16 else 0
        if len(argb) != len(expected) or any(abs(x - y) > tolerance for p, q in zip(argb, expected)
                                             for x, y in zip(p, q)):
            fail(f"PngSuite {name}: pixels differ from PIL's")
else:
    print("PngSuite: corpus not here, skipped")

# ---- JPEG ----

gradient = grid("RGB", (40, 24), [(x * 6, y * 10, (x * y) % 256) for y in range(24) for x in range(40)])
save("progressive.jpg", gradient, quality=90, progressive=True)
status, out, err = run("apply", "movie.swf", "-o", "out.swf", "--image", "1=progressive.jpg")
if status != 0:
    fail(f"progressive JPEG: exit status {status}: {err}")
else:
    if "progressive.jpg is a progressive JPEG: transcoded losslessly to a baseline JPEG" not in err:
        fail(f"progressive JPEG: message {err}")
    code, b = record_of("out.swf", BITMAP_CODES, 1)
    jpeg = b[6:] if b else b""
    if code != 21 or b[2:6] != b"\xff\xd9\xff\xd8" or sof_marker(jpeg) != 0xC0:
        fail(f"progressive JPEG: record {code}, frame marker {sof_marker(jpeg)}")
    elif Image.open(io.BytesIO(jpeg)).tobytes() != Image.open("progressive.jpg").tobytes():
        fail("progressive JPEG: the baseline JPEG decodes to other pixels")

# CMYK: cyan on the left, no ink on the right.
cmyk = grid("CMYK", (16, 8), [(255, 0, 0, 0) if x < 8 else (0, 0, 0, 0) for y in range(8) for x in range(16)])
save("cmyk.jpg", cmyk, quality=95)
status, out, err = run("apply", "movie.swf", "-o", "out.swf", "--image", "1=cmyk.jpg")
if status != 0:
    fail(f"CMYK JPEG: exit status {status}: {err}")
else:
    if "cmyk.jpg is a CMYK JPEG" not in err or "quality 95" not in err:
        fail(f"CMYK JPEG: message {err}")
    code, b = record_of("out.swf", BITMAP_CODES, 1)
    jpeg = Image.open(io.BytesIO(b[6:]))
    if code != 21 or sof_marker(b[6:]) != 0xC0 or jpeg.mode != "RGB" or jpeg.size != (16, 8):
        fail(f"CMYK JPEG: record {code}, {jpeg.mode} {jpeg.size}")
    else:
        for (x, y), want in (((2, 4), (0, 255, 255)), ((13, 4), (255, 255, 255))):
            got = jpeg.getpixel((x, y))
            if max(abs(a - b) for a, b in zip(got, want)) > 12:
                fail(f"CMYK JPEG: pixel {x},{y} is {got}, expected about {want}")

# ---- refusals ----
whole = open("progressive.jpg", "rb").read()
with open("cut.jpg", "wb") as f:
    f.write(whole[:len(whole) * 2 // 3])
cmyk_bytes = open("cmyk.jpg", "rb").read()
with open("cut-cmyk.jpg", "wb") as f:
    f.write(cmyk_bytes[:len(cmyk_bytes) - 40])
with open("broken.gif", "wb") as f:
    f.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00")
gif_bytes = open("picture.gif", "rb").read()
with open("cut.gif", "wb") as f:
    f.write(gif_bytes[:len(gif_bytes) - 12])
refusals = [
    ("GIF under --strict", ["--strict", "--image", "1=picture.gif"], "JPEGまたはPNG画像以外は対応していません。"),
    ("grey PNG under --strict", ["--strict", "--image", "1=grey.png"], "未対応のPNGフォーマットです。"),
    ("progressive JPEG cut short", ["--image", "1=cut.jpg"], "cut.jpg is a progressive JPEG whose data is damaged"),
    ("CMYK JPEG cut short", ["--image", "1=cut-cmyk.jpg"], "cut-cmyk.jpg is a CMYK JPEG whose data is damaged"),
    ("GIF without a frame", ["--image", "1=broken.gif"], "broken.gif is a GIF without a readable frame"),
    ("GIF cut short in its frame", ["--image", "1=cut.gif"], "cut.gif is a GIF whose first frame is cut short"),
]
for name, args, message in refusals:
    status, out, err = run("apply", "movie.swf", "-o", "refused.swf", *args)
    if status != 1 or message not in err or os.path.exists("refused.swf"):
        fail(f"{name}: exit status {status}, stderr {err}")

# ---- sounds ----

BIT_RATES = {3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
             2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
SAMPLE_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def mp3_frames(data):
    """(sample rate, kbit/s, samples) of each Layer III frame, walked from the start."""
    frames, pos = [], 0
    while pos + 4 <= len(data):
        b1, b2 = data[pos + 1], data[pos + 2]
        if data[pos] != 0xFF or (b1 & 0xE0) != 0xE0 or ((b1 >> 1) & 3) != 1:
            return None
        version = (b1 >> 3) & 3
        rate = SAMPLE_RATES[version][(b2 >> 2) & 3]
        kbits = BIT_RATES[3 if version == 3 else 2][b2 >> 4]
        samples = 1152 if version == 3 else 576
        frames.append((rate, kbits, samples))
        pos += samples // 8 * kbits * 1000 // rate + ((b2 >> 1) & 1)
    return frames if pos == len(data) else None


def write_wave(name, rate, channels, seconds):
    count = int(rate * seconds)
    with wave.open(name, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate))) * channels
                               for i in range(count)))
    return name


# Forty MPEG-1 Layer III frames of 48000 Hz, 128 kbit/s (384 bytes each), of silence.
with open("48k.mp3", "wb") as f:
    f.write((b"\xff\xfb\x94\x64" + bytes(380)) * 40)
sound_cases = [
    ("48000 Hz MP3", "48k.mp3", 40 * 1152 / 48000, 44100, True,
     "48k.mp3 is an MP3 sound of 48000 Hz, stereo: resampled to 44100 Hz and encoded as MP3 at 128 kbit/s"),
    # name, file, duration in seconds, rate written, stereo, what stderr says
    ("48000 Hz stereo WAV", write_wave("48k.wav", 48000, 2, 1.0), 1.0, 44100, True,
     "48k.wav is a WAV sound of 48000 Hz, stereo: resampled to 44100 Hz and encoded as MP3 at 128 kbit/s"),
    ("44100 Hz stereo WAV", write_wave("44k.wav", 44100, 2, 0.5), 0.5, 44100, True,
     "44k.wav is a WAV sound of 44100 Hz, stereo: encoded as MP3 at 128 kbit/s"),
    ("32000 Hz mono WAV", write_wave("32k.wav", 32000, 1, 0.5), 0.5, 22050, False,
     "32k.wav is a WAV sound of 32000 Hz, mono: resampled to 22050 Hz and encoded as MP3 at 64 kbit/s"),
    ("8000 Hz mono WAV", write_wave("8k.wav", 8000, 1, 0.5), 0.5, 11025, False,
     "resampled to 11025 Hz"),
]
RATE_CODES = {11025: 1, 22050: 2, 44100: 3}
for name, path, seconds, rate, stereo, said in sound_cases:
    status, out, err = run("apply", "movie.swf", "-o", "out.swf", "--sound", "2=" + path)
    if status != 0:
        fail(f"{name}: exit status {status}: {err}")
        continue
    if said not in err:
        fail(f"{name}: message {err}")
    code, b = record_of("out.swf", (14,), 2)
    flags, count = b[2], struct.unpack_from("<I", b, 3)[0]
    if code != 14 or flags != (2 << 4 | RATE_CODES[rate] << 2 | 2 | int(stereo)):
        fail(f"{name}: record {code}, flags {flags:#x}")
        continue
    frames = mp3_frames(b[9:])
    if not frames:
        fail(f"{name}: the record's data is not a sequence of MP3 frames")
        continue
    kbits = 128 if stereo else 64
    if any(f[:2] != (rate, kbits) for f in frames):
        fail(f"{name}: frames {set(f[:2] for f in frames)}, expected {rate} Hz at {kbits} kbit/s")
    samples = sum(f[2] for f in frames)
    seek = struct.unpack_from("<H", b, 7)[0]
    # The record counts the sound's samples at its new rate (a resampler may give one more or
    # less); its frames hold them behind the skip, and the encoder's padding after them.
    expected = round(seconds * rate)
    if abs(count - expected) > 1 or samples < seek + count or samples > seek + count + 3 * frames[0][2]:
        fail(f"{name}: sample count {count}, SeekSamples {seek}, frames hold {samples}, the sound has {expected}")

# An MP3 of 44100 Hz behind a long ID3 tag is taken as it is.
mp3 = (b"\xff\xfb\x90\x64" + bytes(413)) * 2
size = 5000
tagged = b"ID3\x03\x00\x00" + bytes([size >> 21 & 127, size >> 14 & 127, size >> 7 & 127, size & 127]) + bytes(size)
with open("tagged.mp3", "wb") as f:
    f.write(tagged + mp3)
status, out, err = run("apply", "movie.swf", "-o", "out.swf", "--sound", "2=tagged.mp3")
if status != 0 or err:
    fail(f"MP3 behind a long ID3 tag: exit status {status}: {err}")
else:
    code, b = record_of("out.swf", (14,), 2)
    if b[2] != 0x2F or struct.unpack_from("<I", b, 3)[0] != 2304 or b[9:] != mp3:
        fail("MP3 behind a long ID3 tag: the record does not hold its two frames unchanged")
# A sound that replaces a Flash-authored MP3 sound (SeekSamples 1661) skips nothing of the
# old one's: an MP3 taken as it is skips 0, a converted one its own encoding's delay.
old_sound = tag(14, b"\x02\x00\x2e" + struct.pack("<IH", 1152, 1661) + b"\xff\xfb\x90\x64" + bytes(413))
mp3_body = tag(21, b"\x01\x00" + HEADER_ONLY_JPEG) + old_sound + tag(1, b"") + tag(0, b"")
with open("mp3-sound.swf", "wb") as f:
    f.write(b"FWS\x06" + struct.pack("<I", 13 + len(mp3_body)) + b"\x00\x00\x0c\x01\x00" + mp3_body)
for file, seek in (("tagged.mp3", 0), ("44k.wav", None)):
    status, out, err = run("apply", "mp3-sound.swf", "-o", "out.swf", "--sound", "2=" + file)
    code, b = record_of("out.swf", (14,), 2) if status == 0 else (None, None)
    got = struct.unpack_from("<H", b, 7)[0] if b else None
    if got is None or got == 1661 or (seek is not None and got != seek):
        fail(f"{file} over an MP3 sound of SeekSamples 1661: exit status {status}, SeekSamples {got}: {err}")


def float_wave(name, rate, channels, samples):
    """A WAV file of 32-bit IEEE float samples (format 3), interleaved."""
    data = struct.pack(f"<{len(samples)}f", *samples)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(name, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" +
                b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
    return name


# ---- a converted sound decoded by LAME's own decoder ----
# Clicks at 0.5, 1.0 and 1.5 s of a 2-second 48000 Hz stereo sound fall on whole samples at
# 44100 Hz too (22050, 44100, 66150). Decoded, and with the record's SeekSamples dropped,
# each click stands where it stood in the source.
clicks = [0.0] * (2 * 96000)
for t in (0.5, 1.0, 1.5):
    clicks[2 * round(t * 48000)] = 0.9
    clicks[2 * round(t * 48000) + 1] = -0.9
float_wave("clicks.wav", 48000, 2, clicks)
lame = shutil.which("lame")
status, out, err = run("apply", "movie.swf", "-o", "clicks.swf", "--sound", "2=clicks.wav")
if not lame:
    fail("no lame to decode the converted sound (Debian lame, see scripts/install-deps.sh)")
elif status != 0:
    fail(f"float WAV of clicks: exit status {status}: {err}")
else:
    code, b = record_of("clicks.swf", (14,), 2)
    count, seek = struct.unpack_from("<IH", b, 3)
    if count != 88200:
        fail(f"clicks: SampleCount {count}, the sound lasts 2.0 s at 44100 Hz: 88200")
    with open("clicks-frames.mp3", "wb") as f:
        f.write(b[9:])
    decoded = subprocess.run([lame, "--decode", "clicks-frames.mp3", "clicks-decoded.wav"], capture_output=True, text=True)
    # LAME's decoder drops the samples it says it skips; they count in front of what it gives.
    skipped = [int(w) for line in decoded.stderr.splitlines() if line.startswith("skipping initial")
               for w in line.split() if w.isdigit()]
    with wave.open("clicks-decoded.wav") as w:
        raw = w.readframes(w.getnframes())
        left = [v for i, v in enumerate(struct.unpack(f"<{len(raw) // 2}h", raw)) if i % w.getnchannels() == 0]
    lead = skipped[0] if skipped else 0
    # The decoded sound holds every sample behind the skip.
    if lead + len(left) < seek + count:
        fail(f"clicks: {lead} + {len(left)} samples decoded, SeekSamples {seek} + SampleCount {count}")
    for t in (0.5, 1.0, 1.5):
        want = seek + round(t * 44100) - lead
        window = range(max(0, want - 1152), min(len(left), want + 1152))
        peak = max(window, key=lambda i: abs(left[i]), default=None)
        if peak is None or abs(peak - want) > 1:
            fail(f"clicks: the click of {t} s is at sample {peak}, expected {want} "
                 f"(SeekSamples {seek}, LAME skipped {lead})")

# ---- samples that are not numbers ----
# LAME's psychoacoustic model aborts on them: they are refused, naming the file, whether the
# file is resampled or not, in a dry run too.
float_wave("nan.wav", 44100, 1, [0.0, 0.1, float("nan"), 0.0] * 100)
float_wave("inf-48k.wav", 48000, 2, [0.0] * 9600 + [float("inf"), 0.0])
for file, args in (("nan.wav", ["-o", "refused.swf"]), ("inf-48k.wav", ["-o", "refused.swf"]),
                   ("nan.wav", ["--dry-run"]), ("inf-48k.wav", ["--dry-run", "--json"])):
    status, out, err = run("apply", "movie.swf", *args, "--sound", "2=" + file)
    said = err + out
    if status != 1 or file + " is a WAV sound" not in said or "not numbers" not in said or os.path.exists("refused.swf"):
        fail(f"{file} {' '.join(args)}: exit status {status}: {said}")

# ---- a result larger than a movie may be ----
# 161000 frames of 418 bytes: 67298000 bytes of MP3, taken as they are, make a movie over
# the 67108864 bytes that list and apply read. It is refused, whatever its compression.
with open("big.mp3", "wb") as f:
    f.write((b"\xff\xfb\x92\x64" + bytes(414)) * 161000)
for args in ([], ["--compress", "zlib"], ["--dry-run"]):
    status, out, err = run("apply", "movie.swf", "-o", "big.swf", "--sound", "2=big.mp3", *args)
    if status != 1 or "more than the 67108864 bytes (64 MiB) a movie may have" not in err or os.path.exists("big.swf"):
        fail(f"an MP3 of 67298000 bytes {args}: exit status {status}: {err}")
os.remove("big.mp3")

write_wave("empty.wav", 44100, 2, 0)
status, out, err = run("apply", "movie.swf", "-o", "refused.swf", "--sound", "2=empty.wav")
if status != 1 or "empty.wav is a sound file without samples" not in err or os.path.exists("refused.swf"):
    fail(f"WAV without samples: exit status {status}: {err}")
# A pipe is not waited on: the registration refuses it.
os.mkfifo("pipe.wav")
for option in ("--sound", "--image"):
    status, out, err = run("apply", "movie.swf", "-o", "refused.swf", option, ("2" if option == "--sound" else "1") + "=pipe.wav")
    if status != 1 or os.path.exists("refused.swf"):
        fail(f"a pipe given to {option}: exit status {status}: {err}")
for name, file, message in (("WAV", "48k.wav", "未対応のMPEGフォーマットです。"),
                            ("48000 Hz MP3", "48k.mp3", "44100Hz, 22050Hz, 11025Hz以外のサンプルレートはサポートしていません。")):
    status, out, err = run("apply", "movie.swf", "-o", "refused.swf", "--strict", "--sound", "2=" + file)
    if status != 1 or message not in err or os.path.exists("refused.swf"):
        fail(f"{name} under --strict: exit status {status}: {err}")

print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
