"""The round trip through `quorvant-cli export`: each generated fixture movie exported and
applied again unchanged gives the movie a plain rebuild gives; a picture file of the export
replaced (by PIL) and a msgstr filled in the exported PO file, as a translator's editor would,
replace exactly those two items; in an SWF 5 movie the translation is stored in CP932 and a
fuzzy entry changes nothing.

    export_apply.py QUORVANT_CLI SCRATCH_FOLDER FIXTURE_FOLDER
"""
import os
import subprocess
import sys

from PIL import Image

from swf_records import differing, record_of

import script_support
from script_support import fail, run, path, read, failures

CLI, SCRATCH, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
script_support.setup(CLI, SCRATCH)


def plain_rebuild(movie, out):
    status, _, _ = run("apply", movie, "-o", out)
    return read(out) if status == 0 else None


def translate(po, context, msgstr, fuzzy=False):
    """Fills the msgstr of the entry of `context` in an exported PO file, as an editor would."""
    with open(po, encoding="utf-8") as f:
        lines = f.read().split("\n")
    at = lines.index('msgctxt "%s"' % context)
    if fuzzy:
        lines.insert(at, "#, fuzzy")
        at += 1
    lines[at + 2] = 'msgstr "%s"' % msgstr
    with open(po, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


# ---- every fixture movie: exported and applied again unchanged, it is its plain rebuild ----
for name in sorted(n for n in os.listdir(FIXTURES) if n.endswith(".swf")):
    movie = os.path.join(FIXTURES, name)
    stem = name[:-4]
    plain = plain_rebuild(movie, path(stem + "-plain.swf"))
    if plain is None:
        continue
    status, _, err = run("export", movie, "-o", path(stem), "--texts-po", path(stem, "texts.po"))
    if status != 0:
        fail("export of %s: %s" % (name, err))
        continue
    status, _, err = run("apply", movie, "--manifest", path(stem, "manifest.json"), "--po", path(stem, "texts.po"),
                         "-o", path(stem + "-again.swf"))
    if status != 0:
        fail("apply of the unchanged export of %s: %s" % (name, err))
    elif read(path(stem + "-again.swf")) != plain:
        fail("the unchanged export of %s applied differs from a plain rebuild" % name)

# ---- sample.swf: one exported picture replaced, one text translated ----
picture = path("sample", "images", "3.png")
with Image.open(picture) as image:
    size = image.size
replacement = Image.new("RGB", size)
replacement.putdata([(x * 3 % 256, y * 5 % 256, 90) for y in range(size[1]) for x in range(size[0])])
replacement.save(picture, "PNG")
translate(path("sample", "texts.po"), "edittext:7", "Bonjour de Quorvant")
status, _, err = run("apply", os.path.join(FIXTURES, "sample.swf"), "--manifest", path("sample", "manifest.json"),
                     "--po", path("sample", "texts.po"), "-o", path("sample-edited.swf"))
if status != 0:
    fail("apply of the edited export of sample.swf: " + err)
else:
    edited = read(path("sample-edited.swf"))
    changed = differing(read(path("sample-plain.swf")), edited)
    if changed != [(20, 3), (37, 7)]:
        fail("the edited export of sample.swf: the item records that differ are %r" % (changed,))
    if b"\x00Bonjour de Quorvant\x00" not in (record_of(edited, 37, 7) or b""):
        fail("the translated text is not in the edit text's record")

# ---- cp932.swf (SWF 5): the translation in CP932, the fuzzy URL left alone ----
translate(path("cp932", "texts.po"), "edittext:2", "翻訳しました")
translate(path("cp932", "texts.po"), "url:1", "http://example.jp/fuzzy", fuzzy=True)
status, _, err = run("apply", os.path.join(FIXTURES, "cp932.swf"), "--po", path("cp932", "texts.po"),
                     "-o", path("cp932-translated.swf"))
if status != 0:
    fail("apply of the translated PO of cp932.swf: " + err)
else:
    translated = read(path("cp932-translated.swf"))
    if differing(read(path("cp932-plain.swf")), translated) != [(37, 2)]:
        fail("cp932.swf translated: the item records that differ are %r" %
             (differing(read(path("cp932-plain.swf")), translated),))
    if b"\x00" + "翻訳しました".encode("cp932") + b"\x00" not in (record_of(translated, 37, 2) or b""):
        fail("the translation is not stored in CP932")

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all export round-trip checks passed")
