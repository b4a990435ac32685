"""quorvant-cli export and apply in folder mode over a folder of fixture movies: a movie cut
short fails, names that are . or .. without .swf are refused and nothing is written outside
the output folder, --skip-existing, -j's range, JSON Lines of a dry run, every message naming
its movie, and the originals kept unless --in-place. Also the unknown sub-command.

    batch.py QUORVANT_CLI SCRATCH_FOLDER FIXTURE_FOLDER
"""
import json
import os
import shutil
import sys

import script_support
from script_support import fail, run, path, write, read, failures

CLI, SCRATCH, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
script_support.setup(CLI, SCRATCH)

sample = read(os.path.join(FIXTURES, "sample.swf"))
os.makedirs(path("in"))
write("in/good.swf", sample)
write("in/cut.swf", sample[:100])  # the header still says the whole length
write("in/..swf", sample)          # name "."
write("in/...swf", sample)         # name ".."
os.makedirs(path("out"))
exports = path("out", "exports")


def progress_lines(err):
    return [line for line in err.splitlines() if line.startswith("[")]


def lines_of(err, movie):
    """The lines a movie's job printed before its progress line."""
    lines = err.splitlines()
    end = next(i for i, line in enumerate(lines) if line.startswith("[") and "] %s: " % movie in line)
    start = end
    while start > 0 and not lines[start - 1].startswith("["):
        start -= 1
    return lines[start:end]


# ---- export: the cut movie fails, the dot names are refused, nothing lands outside ----
status, out, err = run("export", "--in-dir", path("in"), "--out-dir", exports, "-j", "2")
if status != 1:
    fail("export of the folder: exit %d, expected 1\n%s" % (status, err))
if sorted(os.listdir(path("out"))) != ["exports"] or sorted(os.listdir(exports)) != ["good"]:
    fail("export wrote %r in out/ and %r in out/exports/" % (os.listdir(path("out")),
                                                            os.listdir(exports) if os.path.isdir(exports) else None))
if not os.path.isfile(os.path.join(exports, "good", "manifest.json")):
    fail("good.swf was not exported: " + err)
for movie, said in (("..swf", 'failed (refused: without ".swf" its name is "."'),
                    ("...swf", 'failed (refused: without ".swf" its name is ".."'), ("cut.swf", "failed (exit 1)")):
    if not any(("] %s: %s" % (movie, said)) in line for line in progress_lines(err)):
        fail("export: the line of %s does not say %r:\n%s" % (movie, said, err))
cut_lines = lines_of(err, "cut.swf")
if not any("the file is cut short: the header says %d bytes, the file has 100" % len(sample) in l for l in cut_lines):
    fail("export: cut.swf's message: %r" % cut_lines)
if not all("cut.swf" in line for line in cut_lines):
    fail("export: a message of cut.swf does not name it: %r" % cut_lines)
if "4 movies, 1 ok, 3 failed" not in err:
    fail("export summary: " + err)

# ---- --skip-existing ----
manifest_before = read(os.path.join(exports, "good", "manifest.json"))
os.remove(path("in", "cut.swf"))
status, out, err = run("export", "--in-dir", path("in"), "--out-dir", exports, "--skip-existing")
if "good.swf: skipped (exported already)" not in err or "3 movies, 0 ok, 1 skipped, 2 failed" not in err:
    fail("export --skip-existing: %d %s" % (status, err))
if read(os.path.join(exports, "good", "manifest.json")) != manifest_before:
    fail("export --skip-existing wrote the manifest again")
status, out, err = run("export", "--in-dir", path("in"), "--out-dir", exports, "--skip-existing", "--force")
if status != 2:
    fail("--skip-existing with --force: exit %d, expected the usage status 2" % status)
status, out, err = run("export", os.path.join(FIXTURES, "sample.swf"), "-o", os.path.join(exports, "good"),
                       "--skip-existing")
if status != 0 or read(os.path.join(exports, "good", "manifest.json")) != manifest_before or "skipped" not in err:
    fail("export of one movie with --skip-existing over its export: %d %s" % (status, err))
write("in/cut.swf", sample[:100])

# ---- -j takes 1 to 1024 ----
for value, expected in (("0", 2), ("1025", 2), ("x", 2), ("-3", 2), ("1024", None), ("1", None)):
    for command in (["export", "--in-dir", path("in"), "--out-dir", path("jobs-out"), "--force"],
                    ["apply", "--in-dir", path("in"), "--manifest", exports, "--dry-run"]):
        status, out, err = run(*command, "-j", value)
        if expected is not None and status != expected:
            fail("%s -j %s: exit %d, expected %d" % (command[0], value, status, expected))
        if expected is None and status == 2:
            fail("%s -j %s: a usage error: %s" % (command[0], value, err))

# ---- apply --dry-run --json: one JSON object a movie, a line each ----
status, out, err = run("apply", "--in-dir", path("in"), "--manifest", exports, "--dry-run", "--json")
objects = []
for line in out.splitlines():
    try:
        objects.append(json.loads(line))
    except ValueError:
        fail("a line of the dry run's JSON Lines does not parse: %r" % line)
by_name = {os.path.basename(o.get("movie", "")): o for o in objects}
if len(objects) != 4 or sorted(by_name) != ["...swf", "..swf", "cut.swf", "good.swf"]:
    fail("the dry run's JSON Lines: %d objects for %r" % (len(objects), sorted(by_name)))
elif not by_name["good.swf"]["ok"] or any(by_name[n]["ok"] for n in ("...swf", "..swf", "cut.swf")):
    fail("the dry run's JSON Lines say ok for %r" % {n: o["ok"] for n, o in by_name.items()})
elif not any('its name is ".."' in m for m in by_name["...swf"]["messages"]):
    fail("the refused movie's JSON line: %r" % by_name["...swf"])
if status != 1:
    fail("the dry run over a folder with failures: exit %d" % status)
if os.path.exists(path("out", "manifest.json")) or os.path.exists(path("manifest.json")):
    fail("a manifest outside the exports was made")

# ---- the movies' own folder is not written over without --in-place ----
os.makedirs(path("own"))
shutil.copy(path("in", "good.swf"), path("own", "good.swf"))
os.utime(path("own", "good.swf"), (1000000000, 1000000000))
status, out, err = run("apply", "--in-dir", path("own"), "--manifest", exports, "--out-dir", path("own"))
if status != 2 or read(path("own", "good.swf")) != sample or os.stat(path("own", "good.swf")).st_mtime != 1000000000:
    fail("apply --out-dir of the movies' own folder: exit %d, the movie changed: %s" % (status, err))
if "--in-place" not in err:
    fail("the refusal does not name --in-place: " + err)
status, out, err = run("apply", "--in-dir", path("own"), "--manifest", exports, "--out-dir", path("own", "."))
if status != 2:
    fail("apply --out-dir own/. (the same folder): exit %d" % status)
status, out, err = run("apply", os.path.join(FIXTURES, "sample.swf"), "-o", path("plain.swf"))
plain = read(path("plain.swf"))
status, out, err = run("apply", "--in-dir", path("own"), "--manifest", exports, "--in-place")
if status != 0 or read(path("own", "good.swf")) != plain or os.listdir(path("own")) != ["good.swf"]:
    fail("apply --in-place: exit %d, %r: %s" % (status, os.listdir(path("own")), err))
status, out, err = run("apply", "--in-dir", path("own"), "--manifest", exports, "--in-place", "--out-dir", path("x"))
if status != 2 or os.path.exists(path("x")):
    fail("apply --in-place with another --out-dir: exit %d" % status)

# ---- a movie's folder or output that is a link leading out of the folder is refused ----
os.makedirs(path("linked", "exports"))
os.makedirs(path("linked", "elsewhere"))
os.makedirs(path("linked", "out"))
os.symlink(path("linked", "elsewhere"), path("linked", "exports", "good"))
status, out, err = run("export", "--in-dir", path("own"), "--out-dir", path("linked", "exports"))
if status != 1 or os.listdir(path("linked", "elsewhere")) or "good.swf: failed (refused: the export folder" not in err:
    fail("export into a linked folder: exit %d, %r written outside: %s" % (status, os.listdir(path("linked", "elsewhere")), err))
write("linked/elsewhere/kept.swf", b"kept")
os.symlink(path("linked", "elsewhere", "kept.swf"), path("linked", "out", "good.swf"))
status, out, err = run("apply", "--in-dir", path("own"), "--manifest", exports, "--out-dir", path("linked", "out"))
if status != 1 or read(path("linked", "elsewhere", "kept.swf")) != b"kept" or \
        "good.swf: failed (refused: the output" not in err:
    fail("apply onto a link leading out: exit %d: %s" % (status, err))
status, out, err = run("apply", "--in-dir", path("own"), "--manifest", path("linked", "exports"), "--dry-run")
if status != 1 or "good.swf: failed (refused: the export folder" not in err:
    fail("apply with a linked export folder: exit %d: %s" % (status, err))

# ---- an unknown sub-command is named ----
for args in (["foo"], ["--trace", "foo", "x.swf"]):
    status, out, err = run(*args)
    if status != 2 or '"foo"' not in err or "list" not in err:
        fail("quorvant-cli %s: exit %d, %s" % (" ".join(args), status, err))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all folder-mode checks passed")
