"""quorvant-cli render and diff on movies laid out here from the format: frames of known colours
(FWS, CWS, ZWS, ActionScript 3), a frame script that never ends, pairs made by apply, and the
HTML report opened in headless Chromium.
    render_diff.py QUORVANT_CLI SCRATCH SAMPLE_MOVIE [CORPUS_MOVIES]"""
import json
import lzma
import os
import shutil
import struct
import subprocess
import sys
import time
import wave
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "cli"))
import script_support as s  # noqa: E402

from PIL import Image  # noqa: E402

W, H = 160, 120
COLOURS = [(230, 30, 30), (30, 170, 40), (30, 60, 220), (240, 200, 20), (200, 30, 200)]


class Bits:
    """SWF bit fields, most significant bit first."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def signed(self, value, count):
        self.put(value & ((1 << count) - 1), count)

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def rect(xmin, xmax, ymin, ymax, nbits=16):
    b = Bits()
    b.put(nbits, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.signed(v, nbits)
    return b.bytes()


def solid_shape(shape_id, colour):
    """DefineShape: the whole stage in one solid fill."""
    tw, th = W * 20, H * 20
    body = struct.pack("<H", shape_id) + rect(0, tw, 0, th)
    body += bytes([1, 0x00]) + bytes(colour) + bytes([0])  # one solid fill, no line styles
    b = Bits()
    b.put(1, 4)  # fill bits
    b.put(0, 4)  # line bits
    # Move to (0, 0) with fill style 0 = 1.
    b.put(0, 1); b.put(0, 1); b.put(0, 1); b.put(0, 1); b.put(1, 1); b.put(1, 1)
    b.put(1, 5); b.signed(0, 1); b.signed(0, 1)
    b.put(1, 1)
    for dx, dy in ((tw, 0), (0, th), (-tw, 0), (0, -th)):
        b.put(1, 1); b.put(1, 1); b.put(16 - 2, 4)  # straight edge of 16-bit deltas
        b.put(0, 1)  # not a general line
        if dx:
            b.put(0, 1); b.signed(dx, 16)
        else:
            b.put(1, 1); b.signed(dy, 16)
    b.put(0, 6)  # end of shape
    return s.tag(2, body + b.bytes())


def colour_movie(frames, version=8, as3=False, first_frame_actions=b""):
    tags = b""
    if as3:
        tags += s.tag(69, struct.pack("<I", 0x08))  # FileAttributes: ActionScript 3
    tags += s.tag(9, bytes([255, 255, 255]))
    for k in range(frames):
        tags += solid_shape(k + 1, COLOURS[k % len(COLOURS)])
        flags = 0x02 | (0x01 if k else 0)  # HasCharacter (and Move after the first frame)
        tags += s.tag(26, bytes([flags]) + struct.pack("<HH", 1, k + 1))
        if k == 0 and first_frame_actions:
            tags += s.tag(12, first_frame_actions + b"\x00")
        tags += s.tag(1, b"")
    tags += s.tag(0, b"")
    body = rect(0, W * 20, 0, H * 20) + struct.pack("<HH", 12 << 8, frames) + tags
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


def compressed(movie, kind):
    if kind == "CWS":
        return b"CWS" + movie[3:8] + zlib.compress(movie[8:])
    packed = lzma.compress(movie[8:], format=lzma.FORMAT_ALONE)
    props, data = packed[:5], packed[13:]
    return b"ZWS" + movie[3:8] + struct.pack("<I", len(data)) + props + data


def near(pixel, colour, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


def check_render_colours():
    plain = colour_movie(4)
    cases = [
        ("FWS", s.write("colours.swf", plain)),
        ("CWS", s.write("colours-cws.swf", compressed(plain, "CWS"))),
        ("ZWS", s.write("colours-zws.swf", compressed(plain, "ZWS"))),
        ("AS3", s.write("colours-as3.swf", colour_movie(4, version=10, as3=True))),
    ]
    for name, movie in cases:
        out = s.path("frames-" + name)
        code, stdout, stderr = s.run("render", movie, "-o", out, "--all")
        if code != 0:
            s.fail("%s: render --all exit %d: %s" % (name, code, stderr))
            continue
        for k in range(4):
            f = os.path.join(out, "frame-%04d.png" % (k + 1))
            if not os.path.exists(f):
                s.fail("%s: %s was not written" % (name, f))
                continue
            im = Image.open(f).convert("RGB")
            if im.size != (W, H):
                s.fail("%s frame %d: %s, not %dx%d" % (name, k + 1, im.size, W, H))
            for x, y in ((W // 2, H // 2), (3, 3), (W - 4, H - 4)):
                if not near(im.getpixel((x, y)), COLOURS[k]):
                    s.fail("%s frame %d at (%d, %d): %s, not %s" % (name, k + 1, x, y, im.getpixel((x, y)), COLOURS[k]))
        leftovers = [n for n in os.listdir(out) if n.endswith(".part")]
        if leftovers:
            s.fail("%s: half-written files left: %s" % (name, leftovers))

    # One frame into a named file, scaled; a chosen frame of several.
    movie = cases[0][1]
    one = s.path("frame3.png")
    code, _, stderr = s.run("render", movie, "-o", one, "--frame", "3", "--scale", "0.5")
    if code != 0:
        s.fail("render --frame 3 --scale 0.5: exit %d: %s" % (code, stderr))
    else:
        im = Image.open(one).convert("RGB")
        if im.size != (W // 2, H // 2) or not near(im.getpixel((W // 4, H // 4)), COLOURS[2]):
            s.fail("frame 3 at half size: %s, %s" % (im.size, im.getpixel((W // 4, H // 4))))
    code, _, stderr = s.run("render", movie, "-o", s.path("sized"), "--frames", "2-3", "--size", "64x32")
    if code != 0 or sorted(os.listdir(s.path("sized"))) != ["frame-0002.png", "frame-0003.png"]:
        s.fail("render --frames 2-3: exit %d, %s" % (code, stderr))
    elif Image.open(s.path("sized", "frame-0002.png")).size != (64, 32):
        s.fail("render --size 64x32 gave %s" % (Image.open(s.path("sized", "frame-0002.png")).size,))

    # What cannot be: a frame the movie lacks, a bad size, a file that is no movie.
    for args, want in ((["--frame", "9"], 2), (["--size", "0x5"], 2), (["--frames", "3-1"], 2)):
        code, _, stderr = s.run("render", movie, "-o", s.path("bad.png"), *args)
        if code != want or "quorvant-cli render:" not in stderr:
            s.fail("render %s: exit %d (want %d): %s" % (args, code, want, stderr))
    code, _, stderr = s.run("render", s.write("nomovie.swf", b"hello, not a movie"), "-o", s.path("x.png"))
    if code != 1 or os.path.exists(s.path("x.png")):
        s.fail("render of a file that is no movie: exit %d: %s" % (code, stderr))


def player_processes():
    out = subprocess.run(["ps", "-eo", "pid,args"], capture_output=True, text=True).stdout
    # The player's engine names its processes after the program that started them.
    return [line for line in out.splitlines()
            if "/quorvant-render " in line or "--application-name=quorvant-render" in line]


def check_render_time_limit():
    # ActionJump back onto itself: the frame script never ends.
    forever = struct.pack("<BHh", 0x99, 2, -5)
    movie = s.write("forever.swf", colour_movie(2, first_frame_actions=forever))
    before = player_processes()
    started = time.monotonic()
    code, _, stderr = s.run("render", movie, "-o", s.path("forever.png"), "--timeout", "4")
    took = time.monotonic() - started
    # The player gives up on a script only after 15 s: the time limit comes first.
    if code != 1 or "within 4 s (--timeout)" not in stderr or took > 15:
        s.fail("render of an endless script: exit %d after %.1f s: %s" % (code, took, stderr))
    # The player's engine processes end with their group; on a busy machine that takes a moment.
    deadline = time.monotonic() + 15
    after = player_processes()
    while len(after) > len(before) and time.monotonic() < deadline:
        time.sleep(0.25)
        after = player_processes()
    if len(after) > len(before):
        s.fail("processes left behind: %s" % [p for p in after if p not in before])
    if os.path.exists(s.path("forever.png")) and code != 0:
        s.fail("a picture was left although the render failed")


def png_file(width, height, colour):
    raw = b"".join(b"\x00" + bytes(colour) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def wav_file(name, seconds=0.5, rate=44100):
    p = s.path(name)
    with wave.open(p, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        import math
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.05))) for i in range(int(rate * seconds))))
    return p


def diff_json(a, b, *extra):
    code, stdout, stderr = s.run("diff", a, b, "--json", *extra)
    try:
        return code, json.loads(stdout), stderr
    except ValueError:
        return code, None, stderr


def check_diff(sample):
    # The sample movie: bitmaps 1, 3, 5, sound 7, button 9, edit text 11.
    listing = json.loads(s.run("list", sample, "--json")[1])
    ids = {"bitmap": [e["id"] for e in listing["images"]], "sound": [e["id"] for e in listing["sounds"]],
           "editText": [e["id"] for e in listing["editTexts"]], "buttonUrl": [e["buttonId"] for e in listing["urls"]]}
    code, d, stderr = diff_json(sample, sample)
    if code != 0 or not d or not d["equal"] or d["items"] or d["header"] or d["tags"]:
        s.fail("a movie against itself: exit %d, %s %s" % (code, d, stderr))

    picture = s.write("red.png", png_file(40, 30, (200, 10, 10)))
    bitmap, sound, text, button = ids["bitmap"][0], ids["sound"][0], ids["editText"][0], ids["buttonUrl"][0]
    cases = [
        (["--text", "%d=Translated" % text], {("editText", str(text))}, ("initialText", "Translated")),
        (["--url", "%d=https://new.example/" % button], {("buttonUrl", str(button)), ("getUrl", None)},
         ("url", "https://new.example/")),
        (["--image", "%d=%s" % (bitmap, picture)], {("bitmap", str(bitmap))}, ("width", 40)),
        (["--sound", "%d=%s" % (sound, wav_file("tone.wav"))], {("sound", str(sound))}, None),
    ]
    for args, expected, field in cases:
        out = s.path("applied.swf")
        code, _, stderr = s.run("apply", sample, "-o", out, *args)
        if code != 0:
            s.fail("apply %s: exit %d: %s" % (args, code, stderr))
            continue
        code, d, stderr = diff_json(sample, out)
        if code != 1 or not d or d["equal"]:
            s.fail("diff after apply %s: exit %d, %s" % (args, code, stderr))
            continue
        got = {(i["kind"], i["key"]) for i in d["items"]}
        want = {(k, key) for k, key in expected if key is not None}
        want_kinds = {k for k, key in expected if key is None}
        if not want <= got or any(k not in want_kinds and (k, key) not in want for k, key in got):
            s.fail("diff after apply %s: items %s, expected %s" % (args, sorted(got), sorted(expected, key=str)))
        if any(i["change"] != "changed" for i in d["items"]):
            s.fail("diff after apply %s: %s" % (args, d["items"]))
        if field:
            item = next((i for i in d["items"] if (i["kind"], i["key"]) in want), None)
            if not item or item["fields"].get(field[0], {}).get("new") != field[1]:
                s.fail("diff after apply %s: %s is not %r: %s" % (args, field[0], field[1], item))
        if args[0] in ("--image", "--sound"):
            item = next(i for i in d["items"] if (i["kind"], i["key"]) in want)
            if "sha256" not in item["fields"]:
                s.fail("diff after apply %s: the file's digest did not change: %s" % (args, item))
        # The text form says the same, one line an item.
        code, stdout, _ = s.run("diff", sample, out)
        if code != 1 or "differ" not in stdout.splitlines()[0]:
            s.fail("diff (text) after apply %s: exit %d: %s" % (args, code, stdout))

    # A movie that cannot be read is trouble (2), as for cmp.
    code, _, stderr = s.run("diff", sample, s.path("nomovie.swf"))
    if code != 2 or "quorvant-cli diff:" not in stderr:
        s.fail("diff with a file that is no movie: exit %d: %s" % (code, stderr))


def check_diff_render_and_report(chromium):
    red = s.write("all-red.swf", colour_movie(2))
    # The same movie with its first frame's colour changed to blue: one frame differs.
    other = bytearray(colour_movie(2))
    i = other.find(bytes(COLOURS[0]))
    other[i:i + 3] = bytes(COLOURS[2])
    blue = s.write("first-blue.swf", bytes(other))
    code, d, stderr = diff_json(red, blue, "--render")
    if code != 1 or not d:
        s.fail("diff --render: exit %d: %s" % (code, stderr))
    else:
        frames = {f["frame"]: f for f in d["frames"]}
        if sorted(frames) != [1, 2]:
            s.fail("diff --render compares the first and the last frame, not %s" % sorted(frames))
        elif frames[1]["share"] < 0.99 or frames[2]["differingPixels"] != 0:
            s.fail("diff --render: frame 1 share %s, frame 2 %s differing" % (frames[1]["share"], frames[2]["differingPixels"]))
        elif frames[1]["box"] != {"left": 0, "top": 0, "right": W - 1, "bottom": H - 1}:
            s.fail("diff --render: frame 1 box %s" % frames[1]["box"])

    # The folder page: a row per movie, thumbnails before and after.
    os.makedirs(s.path("before"))
    os.makedirs(s.path("after"))
    shutil.copy(red, s.path("before", "one.swf"))
    shutil.copy(blue, s.path("after", "one.swf"))
    shutil.copy(red, s.path("before", "two.swf"))
    shutil.copy(red, s.path("after", "two.swf"))
    shutil.copy(red, s.path("before", "missing.swf"))
    report = s.path("report.html")
    code, stdout, stderr = s.run("diff", "--in-dir", s.path("before"), "--against", s.path("after"), "--render",
                                 "--frames", "1", "--html", report, "--json", "-j", "2")
    lines = [json.loads(line) for line in stdout.splitlines() if line.strip()]
    if code != 2 or sorted(line["movie"] for line in lines) != ["missing.swf", "one.swf", "two.swf"]:
        s.fail("diff --in-dir: exit %d, %s, %s" % (code, stdout, stderr))
    if not os.path.exists(report):
        s.fail("diff --in-dir --html wrote no report")
        return
    html = open(report, encoding="utf-8").read()
    if html.find("missing.swf") > html.find("one.swf") or "data:image/png;base64," not in html:
        s.fail("the report does not put the failure first or has no pictures")
    if not chromium:
        print("SKIP: the report in a browser: no chromium (Debian package chromium)")
        return
    shot = s.path("report.png")
    result = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                             "--window-size=1200,900", "--screenshot=" + shot, "file://" + report],
                            capture_output=True, text=True, timeout=120)
    if not os.path.exists(shot):
        s.fail("chromium took no screenshot of the report: %s" % result.stderr[-2000:])
        return
    im = Image.open(shot).convert("RGB")
    # The thumbnails: a red block (before) and a blue one (after) in the row of one.swf.
    counts = {"red": 0, "blue": 0}
    for y in range(0, im.height, 2):
        for x in range(0, im.width, 2):
            p = im.getpixel((x, y))
            if near(p, COLOURS[0], 12):
                counts["red"] += 1
            elif near(p, COLOURS[2], 12):
                counts["blue"] += 1
    if counts["red"] < 2000 or counts["blue"] < 1000:
        s.fail("the report's screenshot does not show the thumbnails: %s" % counts)


def check_corpus(folder):
    if not folder or not os.path.isdir(folder):
        print("SKIP: the shared corpus of real movies is absent")
        return
    movies = sorted(n for n in os.listdir(folder) if n.endswith(".swf"))[:12]
    for name in movies:
        movie = os.path.join(folder, name)
        out = s.path("corpus-" + name + ".png")
        code, _, stderr = s.run("render", movie, "-o", out)
        # A movie the player itself gives up on is told as such, never passed off as drawn.
        if code != 0 and "the player could not show the movie" not in stderr:
            s.fail("render %s: exit %d: %s" % (name, code, stderr))
        elif code == 0 and not os.path.exists(out):
            s.fail("render %s wrote nothing" % name)
        rebuilt = s.path("corpus-rebuilt.swf")
        code, _, stderr = s.run("apply", movie, "-o", rebuilt)
        if code != 0:
            continue
        code, stdout, stderr = s.run("diff", movie, rebuilt)
        if code != 0:
            s.fail("diff of %s and its plain rebuild: exit %d: %s %s" % (name, code, stdout, stderr))
        texts = json.loads(s.run("list", movie, "--json")[1])["editTexts"]
        if not texts:
            continue
        code, _, stderr = s.run("apply", movie, "-o", rebuilt, "--text", "%d=Zq" % texts[0]["id"])
        if code != 0:
            continue
        code, d, stderr = diff_json(movie, rebuilt)
        # The field's embedded font may have been given the glyphs it lacked: then it shows
        # as changed too, with more glyphs.
        fonts = {i["key"] for i in d["items"] if i["kind"] == "font" and i["change"] == "changed" and
                 i["fields"].get("glyphs", {}).get("new", 0) > i["fields"].get("glyphs", {}).get("old", 0)} if d else set()
        got = {(i["kind"], i["key"]) for i in d["items"] if i["kind"] != "font" or i["key"] not in fonts} if d else None
        if code != 1 or got != {("editText", str(texts[0]["id"]))}:
            s.fail("diff of %s with edit text %d replaced: exit %d, %s" % (name, texts[0]["id"], code, got))


def main():
    s.setup(sys.argv[1], sys.argv[2])
    sample = sys.argv[3]
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    check_render_colours()
    check_render_time_limit()
    check_diff(sample)
    check_diff_render_and_report(chromium)
    check_corpus(sys.argv[4] if len(sys.argv) > 4 else "")
    if s.failures:
        print("%d failed" % len(s.failures))
        sys.exit(1)
    print("render and diff: all checks passed")


if __name__ == "__main__":
    main()
