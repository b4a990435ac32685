"""Static texts over the shared corpus: export --texts-po, change nothing, apply gives the
bytes of a plain rebuild; one text translated changes exactly that text.
   static_texts.py QUORVANT_CLI SCRATCH CORPUS_MOVIES"""
import json
import os
import subprocess
import sys

from swf_records import records

cli, scratch, corpus = sys.argv[1:4]
failures = []

FONT_CODES = {10, 13, 48, 62, 73, 75, 88}
TEXT_CODES = {11, 33}


def run(*args):
    return subprocess.run([cli, *args], capture_output=True)


def texts_of(path):
    r = run("texts", "--json", path)
    return {t["id"]: t for t in json.loads(r.stdout)["texts"] if t["kind"] == "static"}


movies = sorted(f for f in os.listdir(corpus) if f.endswith(".swf"))
with_texts = 0
translated = 0
for name in movies:
    movie = os.path.join(corpus, name)
    stem = name[:-4]
    folder = os.path.join(scratch, stem)
    po = folder + ".po"
    r = run("export", movie, "-o", folder, "--texts-po", po)
    if r.returncode != 0:
        continue  # a movie export refuses is not a case here
    plain = os.path.join(scratch, stem + ".plain.swf")
    back = os.path.join(scratch, stem + ".back.swf")
    if run("apply", movie, "-o", plain).returncode != 0:
        continue
    r = run("apply", movie, "-o", back, "--po", po, "--manifest", os.path.join(folder, "manifest.json"))
    if r.returncode != 0:
        failures.append(f"{name}: apply of the unchanged PO file and manifest failed: {r.stderr.decode()[-300:]}")
    elif open(plain, "rb").read() != open(back, "rb").read():
        failures.append(f"{name}: the unchanged PO file and manifest do not give the plain rebuild's bytes")
    po_text = open(po, encoding="utf-8").read()
    if 'msgctxt "text:' not in po_text:
        for f in (plain, back):
            os.remove(f)
        continue
    with_texts += 1
    before = texts_of(plain)
    # The first static text that can be replaced, translated in the PO file.
    target = next((t for t in before.values() if t["maps"] and t["text"].strip() and t["font"]), None)
    if target is None:
        continue
    new = "Grüße Zürich" if target["id"] % 2 else "こんにちは 世界"
    context = f'msgctxt "text:{target["id"]}"\n'
    at = po_text.index(context)
    msgstr = po_text.index('msgstr ""', at)
    translated_po = po_text[:msgstr] + 'msgstr "' + new + '"' + po_text[msgstr + len('msgstr ""'):]
    tpo = os.path.join(scratch, stem + ".tr.po")
    open(tpo, "w", encoding="utf-8").write(translated_po)
    out = os.path.join(scratch, stem + ".tr.swf")
    r = run("apply", movie, "-o", out, "--po", tpo)
    if r.returncode != 0:
        # A font without advances is refused with a clear message, never written half.
        if b"no advance table" not in r.stderr:
            failures.append(f"{name}: translating static text {target['id']} failed: {r.stderr.decode()[-300:]}")
        continue
    translated += 1
    after = texts_of(out)
    if after.get(target["id"], {}).get("text") != new:
        failures.append(f"{name}: static text {target['id']} reads back as {after.get(target['id'], {}).get('text')!r}")
    for tid, t in before.items():
        if tid != target["id"] and after.get(tid, {}).get("text") != t["text"]:
            failures.append(f"{name}: static text {tid} changed though only {target['id']} was translated")
    a = records(open(plain, "rb").read())
    b = records(open(out, "rb").read())
    if len(a) != len(b):
        failures.append(f"{name}: {len(a)} records became {len(b)}")
    else:
        for (ca, ba), (cb, bb) in zip(a, b):
            if ca != cb:
                failures.append(f"{name}: record of code {ca} became code {cb}")
            elif ca not in FONT_CODES | TEXT_CODES and ba != bb:
                failures.append(f"{name}: a record of code {ca} changed")
    for f in (plain, back, out):
        os.remove(f)

print(f"corpus: {len(movies)} movies, {with_texts} with static texts in their PO files, {translated} translated")
if with_texts == 0:
    print("skipped: no corpus movie has static texts")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
