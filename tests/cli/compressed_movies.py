"""quorvant-cli over compressed movies made by Python's zlib and lzma modules: they list as
their uncompressed forms, apply keeps or changes the compression, convert round trips byte
for byte, and broken files are refused with nothing written.

    compressed_movies.py QUORVANT_CLI SCRATCH_FOLDER FIXTURE_FOLDER [CORPUS_FOLDER]
"""
import json
import lzma
import os
import struct
import subprocess
import sys
import zlib

import script_support
from script_support import fail, run, path, write, read, uncompressed, failures

CLI, SCRATCH, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
script_support.setup(CLI, SCRATCH)
CORPUS = sys.argv[4] if len(sys.argv) > 4 else ""


# ---- the compressed forms, laid out from the published format ----
def cws(movie, body=None):
    """CWS: signature, version, the uncompressed length, then one zlib stream."""
    return b"CWS" + movie[3:4] + struct.pack("<I", len(movie)) + (body if body is not None else zlib.compress(movie[8:]))


def lzma_properties(lc=3, lp=0, pb=2, dict_size=1 << 16):
    return bytes([(pb * 5 + lp) * 9 + lc]) + struct.pack("<I", dict_size)


def zws(movie, length=None):
    """ZWS: signature, version, uncompressed length, the LZMA data's length, 5 property
    bytes, the raw LZMA1 data (Python writes it with an end marker)."""
    data = lzma.compress(movie[8:], format=lzma.FORMAT_RAW,
                         filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}])
    return (b"ZWS" + movie[3:4] + struct.pack("<I", length if length is not None else len(movie)) +
            struct.pack("<I", len(data)) + lzma_properties() + data)


def listing(file_path):
    """The JSON of list without the keys that name the file's form, and the text lines after the first."""
    status, out, err = run("list", file_path, "--json")
    if status != 0:
        return status, None, err
    data = json.loads(out)
    form = (data.pop("signature"), data.pop("compression"))
    status2, text, _ = run("list", file_path)
    return status, (data, text.split("\n", 1)[1] if "\n" in text else ""), form


# ---- fixture movies: each lists as its uncompressed form ----
fixtures = sorted(n for n in os.listdir(FIXTURES) if n.endswith(".swf") and n != "compressed.swf")
for name in fixtures:
    movie = read(os.path.join(FIXTURES, name))
    if len(movie) > 8 and struct.unpack("<I", movie[4:8])[0] != len(movie):
        # The header's length is the movie's own in a compressed file.
        movie = movie[:4] + struct.pack("<I", len(movie)) + movie[8:]
    plain = write(name, movie)
    expected = listing(plain)
    if expected[0] != 0:
        fail("%s does not list: %s" % (name, expected[2]))
    for form, data in (("CWS", cws(movie)), ("ZWS", zws(movie))):
        p = write(name + "." + form.lower(), data)
        got = listing(p)
        if got[0] != expected[0] or got[1] != expected[1]:
            fail("%s as %s lists differently from its FWS form" % (name, form))
        elif expected[0] == 0 and got[2] != (form, {"CWS": "zlib", "ZWS": "lzma"}[form]):
            fail("%s as %s: signature and compression %r" % (name, form, got[2]))

# ---- the first line says the compression ----
sample = read(os.path.join(FIXTURES, "sample.swf"))
write("sample.cws", cws(sample))
status, out, _ = run("list", path("sample.cws"))
first = out.split("\n")[0]
if "CWS version 8, %d bytes, compression zlib (%d bytes in the file)" % (len(sample), len(cws(sample))) not in first:
    fail("the first line of a CWS listing: " + first)

# ---- apply keeps the input's compression; the movie is what the FWS path writes ----
text = ["--text", "7=Hello, compressed", "--url", "6=https://example.org/"]
status, _, err = run("apply", os.path.join(FIXTURES, "sample.swf"), "-o", path("applied.swf"), *text)
if status != 0:
    fail("apply on the FWS sample: " + err)
reference = read(path("applied.swf"))
write("sample.zws", zws(sample))
for name, signature in (("sample.cws", b"CWS"), ("sample.zws", b"ZWS")):
    out_path = path("applied-" + name)
    status, out, err = run("apply", path(name), "-o", out_path, *text)
    if status != 0:
        fail("apply on %s: %s" % (name, err))
        continue
    written = read(out_path)
    if written[:3] != signature:
        fail("apply on %s wrote %r, not its compression" % (name, written[:3]))
    elif uncompressed(written) != reference:
        fail("apply on %s: the movie decompresses to something else than the FWS path writes" % name)
    if signature == b"ZWS" and "version 8" not in err:
        fail("apply of an LZMA movie of version 8 gives no warning: " + err)
# --compress chooses another.
for choice, signature in (("none", b"FWS"), ("zlib", b"CWS"), ("lzma", b"ZWS")):
    status, out, err = run("apply", path("sample.zws"), "-o", path("chosen.swf"), "--compress", choice, *text)
    written = read(path("chosen.swf")) if status == 0 else b""
    if status != 0 or written[:3] != signature or uncompressed(written) != reference:
        fail("apply --compress %s: status %d %s" % (choice, status, err))
    elif "compression " + choice not in out:
        fail("apply --compress %s does not say so: %s" % (choice, out))
    if (choice == "lzma") != ("warning" in err):
        fail("apply --compress %s: warning %r" % (choice, err))
status, _, err = run("apply", path("sample.cws"), "-o", path("x.swf"), "--compress", "gzip")
if status != 2:
    fail("apply --compress gzip: status %d" % status)

# ---- convert: FWS -> CWS -> ZWS -> FWS byte for byte; the headers as published ----
plain = os.path.join(FIXTURES, "sample.swf")
for a, b, choice in ((plain, "conv.cws", "zlib"), ("conv.cws", "conv.zws", "lzma"), ("conv.zws", "conv.swf", "none")):
    status, out, err = run("convert", path(a) if a != plain else a, "-o", path(b), "--compress", choice)
    if status != 0:
        fail("convert to %s: %s" % (choice, err))
if read(path("conv.swf")) != sample:
    fail("convert FWS -> CWS -> ZWS -> FWS does not give the same bytes")
c, z = read(path("conv.cws")), read(path("conv.zws"))
if c[:8] != b"CWS\x08" + struct.pack("<I", len(sample)) or zlib.decompress(c[8:]) != sample[8:]:
    fail("convert --compress zlib: header or stream wrong")
if c[8:10] != b"\x78\xda":
    fail("convert --compress zlib is not level 9: %s" % c[8:10].hex())
if z[:12] != b"ZWS\x08" + struct.pack("<II", len(sample), len(z) - 17) or uncompressed(z) != sample:
    fail("convert --compress lzma: header or data wrong")
status, _, _ = run("convert", plain, "-o", path("y.swf"))
if status != 2:
    fail("convert without --compress: status %d" % status)

# ---- broken files: a clear message naming the file, exit 1, nothing written ----
body = sample[8:]
big = zlib.compress(bytes(80 << 20), 9)
broken = {
    "truncated.cws": (cws(sample)[:-40], "cut short"),
    "corrupt.cws": (cws(sample)[:20] + bytes(b ^ 0x55 for b in cws(sample)[20:40]) + cws(sample)[40:], "corrupt"),
    "short-header.cws": (b"CWS\x08" + struct.pack("<I", len(sample) + 10) + zlib.compress(body), "ends after"),
    "long-data.cws": (b"CWS\x08" + struct.pack("<I", len(sample) - 10) + zlib.compress(body), "holds more than"),
    "trailing.cws": (cws(sample) + b"\0\0", "2 bytes follow the end of the zlib data"),
    "bomb.cws": (b"CWS\x08" + struct.pack("<I", len(sample)) + big, "holds more than"),
    "huge.cws": (b"CWS\x08" + struct.pack("<I", 80 << 20) + big, "at most 67108864 bytes are read"),
    "truncated.zws": (zws(sample)[:-40], "of LZMA data, but the file holds"),
    "props.zws": (zws(sample)[:12] + lzma_properties(lc=4, lp=2) + zws(sample)[17:], "LZMA properties are not known"),
    "length.zws": (zws(sample, length=len(sample) + 1), "LZMA data is corrupt"),
    "header.zws": (b"ZWS\x0d\x00\x10", "ends inside its header"),
    # An uncompressed movie whose end is missing: its first 100 bytes, the header unchanged.
    "cut-short.swf": (sample[:100], "the file is cut short: the header says %d bytes, the file has 100" % len(sample)),
}
write("kept.swf", b"the old output")
for name, (data, problem) in broken.items():
    p = write(name, data)
    for command in (["list", p], ["apply", p, "-o", path("kept.swf")], ["convert", p, "-o", path("kept.swf"), "--compress", "none"], ["preview", p, "0", "-o", path("kept.png")]):
        status, out, err = run(*command)
        if status != 1 or name not in err or problem not in err:
            fail("%s %s: status %d, stderr %r" % (command[0], name, status, err))
    if read(path("kept.swf")) != b"the old output" or os.path.exists(path("kept.png")):
        fail("%s: an output was written" % name)
leftovers = [n for n in os.listdir(SCRATCH) if n.endswith(".tmp")]
if leftovers:
    fail("temporary files left: %r" % leftovers)

# ---- the corpus: every movie, compressed both ways by Python, lists as its FWS form; convert
# takes it through zlib and LZMA back to the same bytes (each step decompressed by Python);
# apply on each of the three forms writes the same movie in the input's compression. The
# movies are checked in parallel, one worker a processor.
def json_listing(file_path):
    """The JSON of list without the keys that name the file's form, and those keys."""
    status, out, err = run("list", file_path, "--json")
    if status != 0:
        return None, err
    data = json.loads(out)
    return data, (data.pop("signature"), data.pop("compression"))


def check_corpus_movie(index, name):
    problems = []
    original = os.path.join(CORPUS, name)
    movie = read(original)
    expected, _ = json_listing(original)
    if expected is None:
        return ["%s does not list" % name]
    scratch = "corpus-%d" % index
    forms = {"FWS": original}
    for form, data in (("CWS", cws(movie)), ("ZWS", zws(movie))):
        forms[form] = write("%s.%s" % (scratch, form.lower()), data)
        got, keys = json_listing(forms[form])
        if got != expected:
            problems.append("%s as %s made by Python lists differently" % (name, form))
        elif keys != (form, {"CWS": "zlib", "ZWS": "lzma"}[form]):
            problems.append("%s as %s: signature and compression %r" % (name, form, keys))
    # convert FWS -> CWS -> ZWS -> FWS.
    source = original
    for choice, signature in (("zlib", b"CWS"), ("lzma", b"ZWS"), ("none", b"FWS")):
        target = path("%s-converted.%s" % (scratch, choice))
        status, _, err = run("convert", source, "-o", target, "--compress", choice)
        if status != 0:
            problems.append("%s: convert --compress %s: %s" % (name, choice, err))
            break
        written = read(target)
        try:
            same = written[:3] == signature and uncompressed(written) == movie
        except (ValueError, zlib.error, lzma.LZMAError) as e:
            same = False
            err = str(e)
        if not same:
            problems.append("%s: convert --compress %s does not give the movie back %s" % (name, choice, err))
            break
        source = target
    # apply without replacements on each form.
    applied = {}
    for form, file_path in forms.items():
        target = path("%s-applied.%s" % (scratch, form.lower()))
        status, _, err = run("apply", file_path, "-o", target)
        if status != 0:
            problems.append("%s: apply on its %s form: %s" % (name, form, err))
            continue
        written = read(target)
        if written[:3] != form.encode():
            problems.append("%s: apply on its %s form wrote %r" % (name, form, written[:3]))
            continue
        applied[form] = uncompressed(written)
    if len(applied) == 3 and not (applied["FWS"] == applied["CWS"] == applied["ZWS"]):
        problems.append("%s: apply writes different movies for its three forms" % name)
    for leftover in os.listdir(SCRATCH):
        if leftover.startswith(scratch + ".") or leftover.startswith(scratch + "-"):
            os.remove(path(leftover))
    return problems


if not CORPUS or not os.path.isdir(CORPUS):
    print("SKIP: the shared corpus of movies is not here; its compressed forms are not checked")
else:
    import concurrent.futures

    movies = sorted(n for n in os.listdir(CORPUS) if n.endswith(".swf"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for problems in pool.map(check_corpus_movie, range(len(movies)), movies):
            for problem in problems:
                fail(problem)
    print("%d corpus movies checked in three compressions" % len(movies))

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("compressed movies: all checks passed")
