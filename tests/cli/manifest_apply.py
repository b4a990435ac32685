"""apply --manifest, --po and --dry-run: manifests written here from `list --json` with the
SHA-256 of each file taken by hashlib, pictures made by PIL, records read back by a record
walker of this file, texts encoded by Python's codecs.

    manifest_apply.py QUORVANT_CLI SCRATCH_FOLDER FIXTURE_FOLDER
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import zlib

from PIL import Image

from swf_records import differing, record_of

import script_support
from script_support import fail, run, path, read, failures

CLI, SCRATCH, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
script_support.setup(CLI, SCRATCH)


def write(p, data):
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)


def sha256(p):
    return hashlib.sha256(read(p)).hexdigest()


def make_manifest(movie, folder, files):
    """A manifest of the movie as an export writes it: list --json and, per image and sound
    id, the file given in `files` (written here), with its SHA-256."""
    status, out, err = run("list", movie, "--json")
    if status != 0:
        fail("list %s: %s" % (movie, err))
        return None
    listing = json.loads(out)
    os.makedirs(folder, exist_ok=True)
    manifest = {"manifest": 1, "movie": os.path.basename(movie), "signature": listing["signature"],
                "compression": listing["compression"], "version": listing["version"],
                "codePage": "CP932" if listing["version"] <= 5 else "UTF-8"}
    for kind in ("images", "sounds"):
        entries = []
        for item in listing[kind]:
            item = dict(item)
            name = files.get((kind, item["id"]))
            if name:
                write(os.path.join(folder, name), files[(kind, item["id"], "data")])
                item["file"], item["sha256"] = name, sha256(os.path.join(folder, name))
            else:
                item["file"], item["sha256"] = None, None
            entries.append(item)
        manifest[kind] = entries
    manifest["urls"] = listing["urls"]
    manifest["editTexts"] = listing["editTexts"]
    save_manifest(folder, manifest)
    return manifest


def save_manifest(folder, manifest):
    write(os.path.join(folder, "manifest.json"), json.dumps(manifest, ensure_ascii=False, indent=2).encode("utf-8"))


def picture(size, colour_of, kind, mode="RGB"):
    image = Image.new(mode, size)
    image.putdata([colour_of(x, y) for y in range(size[1]) for x in range(size[0])])
    p = path("picture.tmp")
    image.save(p, kind)
    return read(p)


def plain_rebuild(movie, name):
    out = path(name)
    status, _, err = run("apply", movie, "-o", out)
    if status != 0:
        fail("plain rebuild of %s: %s" % (movie, err))
    return read(out) if status == 0 else b""


sample = os.path.join(FIXTURES, "sample.swf")
plain = plain_rebuild(sample, "plain-sample.swf")
jpeg_data = picture((160, 100), lambda x, y: (x, y, 128), "JPEG")
png_data = picture((64, 40), lambda x, y: (x * 4, y * 6, 200), "PNG")
files = {("images", 1): "images/1.jpg", ("images", 1, "data"): jpeg_data,
         ("images", 3): "images/3.png", ("images", 3, "data"): png_data,
         ("sounds", 5): "sounds/5.mp3", ("sounds", 5, "data"): b"\xff\xfb\x90\x64" + bytes(413)}

# ---- nothing changed: the movie is the plain rebuild, nothing is registered ----
folder = path("sample")
manifest = make_manifest(sample, folder, files)
status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "-o", path("same.swf"))
if status != 0:
    fail("apply of an unchanged manifest: " + err)
elif read(path("same.swf")) != plain:
    fail("apply of an unchanged manifest differs from a plain rebuild")
elif "0 items replaced" not in out:
    fail("apply of an unchanged manifest says: " + out)

# ---- one picture file and one text changed: exactly those two records are replaced ----
new_png = picture((64, 40), lambda x, y: (255 - x, 3 * y, x ^ y), "PNG")
write(os.path.join(folder, "images/3.png"), new_png)
manifest["editTexts"][0]["initialText"] = "Changed by the manifest"
save_manifest(folder, manifest)
status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "-o", path("two.swf"))
if status != 0:
    fail("apply of a manifest with a picture and a text changed: " + err)
else:
    written = read(path("two.swf"))
    changed = differing(plain, written)
    # (Shapes and placements are rewritten by any picture's replacement.)
    if changed != [(20, 3), (37, 7)]:
        fail("a picture and a text changed: the records that differ are %r" % (changed,))
    body = record_of(written, 20, 3) or b""
    # DefineBitsLossless: id, format 5, width, height, then zlib data of one pad byte and R, G, B per pixel.
    if body[2:7] != b"\x05\x40\x00\x28\x00":
        fail("the new lossless record's head: %r" % body[2:7])
    else:
        pixels = zlib.decompress(body[7:])
        expected = b"".join(b"\xff" + bytes(c) for c in Image.open(os.path.join(folder, "images/3.png")).convert("RGB").getdata())
        if bytes(p if i % 4 else 0xFF for i, p in enumerate(pixels)) != expected:
            fail("the new lossless record does not hold the PNG's pixels")
    if b"\x00Changed by the manifest\x00" not in (record_of(written, 37, 7) or b""):
        fail("the edit text record does not hold the new text")
    if "2 items replaced" not in out:
        fail("apply says: " + out)

# ---- an option for the same item wins over the manifest ----
status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "--text", "7=From the option",
                       "-o", path("option.swf"))
if status != 0 or b"\x00From the option\x00" not in (record_of(read(path("option.swf")), 37, 7) or b""):
    fail("--text with --manifest for the same field: %d %s" % (status, err))

# ---- names that leave the manifest's folder are refused, and nothing is written ----
write(path("outside.png"), new_png)
os.symlink(path("outside.png"), os.path.join(folder, "images", "link.png"))
for name, said in (("../outside.png", "without \"..\""), (path("outside.png"), "without \"..\""),
                   ("images/../../outside.png", "without \"..\""), ("images/link.png", "symbolic link")):
    bad = json.loads(json.dumps(manifest))
    bad["images"][1]["file"] = name
    save_manifest(folder, bad)
    out_path = path("refused.swf")
    status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "-o", out_path)
    if status != 1 or os.path.exists(out_path) or said not in err or "nothing was written" not in err:
        fail("a manifest naming %s: exit %d, output %s, stderr %s" % (name, status, os.path.exists(out_path), err))
os.remove(os.path.join(folder, "images", "link.png"))
save_manifest(folder, manifest)

# ---- a dry run writes nothing and says what would change ----
shutil.copy(sample, path("existing.swf"))
before = read(path("existing.swf"))
for out_name in ("absent.swf", "existing.swf"):
    status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "--dry-run",
                           "-o", path(out_name))
    if status != 0:
        fail("dry run to %s: %s" % (out_name, err))
if os.path.exists(path("absent.swf")) or read(path("existing.swf")) != before:
    fail("a dry run wrote its output")
if 'text 7: "Changed by the manifest": was "Hello from Quorvant"' not in out or "nothing was written" not in out:
    fail("the dry run says: " + out)
status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "--dry-run", "--json",
                       "--url", "6=", "-o", path("absent.swf"))
try:
    report = json.loads(out)
except ValueError:
    report = None
    fail("the dry run's JSON does not parse: " + out)
if report is not None:
    items = {(i["kind"], i["id"]): i for i in report["items"]}
    if status != 1 or report["ok"] or report["exitStatus"] != 1 or os.path.exists(path("absent.swf")):
        fail("a dry run with a refused URL: %d %r" % (status, report))
    if "URLを正しく入力して下さい。" not in report["messages"] or \
            "quorvant-cli apply: the dry run failed: this apply would be refused, and write nothing" \
            not in report["messages"] or any("nothing was written" in m for m in report["messages"]):
        fail("the dry run's messages: %r" % report["messages"])
status, out, err = run("apply", sample, "--manifest", os.path.join(folder, "manifest.json"), "--dry-run", "--json",
                       "-o", path("absent.swf"))
report = json.loads(out) if status == 0 else {}
items = {(i["kind"], i["id"]): i for i in report.get("items", [])}
old_record, new_record = record_of(plain, 20, 3), record_of(read(path("two.swf")), 20, 3)
bitmap = items.get(("bitmap", 3), {})
text = items.get(("text", 7), {})
if status != 0 or sorted(items) != [("bitmap", 3), ("text", 7)] or os.path.exists(path("absent.swf")):
    fail("the dry run's JSON: %d %r" % (status, report))
elif (bitmap.get("oldSize"), bitmap.get("newSize")) != (len(old_record) + 6, len(new_record) + 6):
    # Both records are long enough for the 6-byte record header.
    fail("the dry run's sizes for bitmap 3: %r" % bitmap)
elif (text.get("old"), text.get("new")) != ("Hello from Quorvant", "Changed by the manifest"):
    fail("the dry run's strings for text 7: %r" % text)
elif report.get("bytes") != len(read(path("two.swf"))):
    fail("the dry run's size of the movie: %r" % report.get("bytes"))

# ---- a PO file with one translation, one fuzzy entry and one untranslated entry ----
# An SWF 5 movie: the translation is stored in CP932. The untranslated entry names an edit
# text the movie does not have, so taking it would fail the run.
cp932 = os.path.join(FIXTURES, "cp932.swf")
plain_cp932 = plain_rebuild(cp932, "plain-cp932.swf")
po = path("cp932.po")
write(po, """# Translation of cp932.swf
msgid ""
msgstr ""
"Project-Id-Version: cp932.swf\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"

msgctxt "edittext:2"
msgid "テスト"
msgstr "翻訳されたテキスト"

#, fuzzy
msgctxt "url:1"
msgid "http://example.jp/テスト"
msgstr "http://example.jp/fuzzy"

msgctxt "edittext:99"
msgid "not in the movie"
msgstr ""
""".encode("utf-8"))
status, out, err = run("apply", cp932, "--po", po, "-o", path("translated.swf"))
if status != 0:
    fail("apply --po on an SWF 5 movie: " + err)
else:
    written = read(path("translated.swf"))
    if differing(plain_cp932, written) != [(37, 2)]:
        fail("apply --po: the records that differ are %r" % (differing(plain_cp932, written),))
    if b"\x00" + "翻訳されたテキスト".encode("cp932") + b"\x00" not in (record_of(written, 37, 2) or b""):
        fail("apply --po: the edit text does not hold the translation in CP932")
    if "http://example.jp/テスト".encode("cp932") + b"\x00" not in (record_of(written, 34, 1) or b""):
        fail("apply --po: the fuzzy entry changed the button's URL")
# A PO file that is not one, and one that gives a text two translations.
write(path("broken.po"), b'msgid "a"\nmsgstr "b\n')
write(path("twice.po"), 'msgctxt "edittext:2"\nmsgid "テスト"\nmsgstr "one"\n\nmsgctxt "edittext:2"\nmsgid "other"\nmsgstr "two"\n'.encode("utf-8"))
for name in ("broken.po", "twice.po"):
    status, out, err = run("apply", cp932, "--po", path(name), "-o", path("refused.swf"))
    if status != 1 or os.path.exists(path("refused.swf")) or name not in err:
        fail("apply --po %s: exit %d, stderr %s" % (name, status, err))

# ---- folder mode: each movie with its own export folder; a movie without one fails alone ----
movies, exports, outputs = path("movies"), path("exports"), path("outputs")
os.makedirs(movies)
shutil.copy(sample, os.path.join(movies, "sample.swf"))
shutil.copy(cp932, os.path.join(movies, "Cp932.SWF"))
shutil.copy(os.path.join(FIXTURES, "edittexts.swf"), os.path.join(movies, "lost.swf"))
shutil.copytree(folder, os.path.join(exports, "sample"))
make_manifest(cp932, os.path.join(exports, "Cp932"), {})
shutil.copy(po, os.path.join(exports, "Cp932", "texts.po"))
status, out, err = run("apply", "--in-dir", movies, "--manifest", exports, "--out-dir", outputs, "--po", "texts.po",
                       "-j", "2")
if status != 1 or "3 movies, 2 ok, 1 failed" not in err or "lost.swf" not in err.split("failed:")[-1]:
    fail("folder mode with a movie without an export: exit %d, stderr %s" % (status, err))
if sorted(os.listdir(outputs)) != ["Cp932.swf", "sample.swf"]:
    fail("folder mode wrote %r" % sorted(os.listdir(outputs)))
else:
    if read(os.path.join(outputs, "sample.swf")) != read(path("two.swf")):
        fail("folder mode: sample.swf is not what apply --manifest writes for it alone")
    if read(os.path.join(outputs, "Cp932.swf")) != read(path("translated.swf")):
        fail("folder mode: Cp932.SWF did not take its folder's PO file")
for args, said in ((["--in-dir", movies, "--manifest", exports], "--out-dir"),
                   (["--in-dir", movies, "--manifest", exports, "--out-dir", outputs, "--po", "x/texts.po"], "no folder"),
                   ([sample, "--manifest", folder, "--out-dir", outputs], "--in-dir")):
    status, out, err = run("apply", *args)
    if status != 2 or said not in err:
        fail("apply %r: exit %d, stderr %s" % (args, status, err))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all manifest checks passed")
