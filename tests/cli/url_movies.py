"""quorvant-cli urls and apply --url-replace / --url-regex over movies laid out here from the
published format, and over the shared corpus: every get-URL action is listed once with its
place, rewritten wherever it stands with its target kept, and the movie written passes a
structural check of this script's own (every length, size and offset recomputed here).

    url_movies.py QUORVANT_CLI SCRATCH_FOLDER [CORPUS_FOLDER]
"""
import json
import lzma
import os
import struct
import subprocess
import sys
import zlib

import script_support
import swf_records
from script_support import check, fail, run, path, write, read, tag, uncompressed, failures, u8, u16, u32

CLI, SCRATCH = sys.argv[1], sys.argv[2]
script_support.setup(CLI, SCRATCH)
CORPUS = sys.argv[3] if len(sys.argv) > 3 else ""


# ---- laying movies out ----

def movie(version, tags):
    rect = bytes([0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00])  # 0..11000, 0..8000 twips
    rest = rect + u16(0x0C00) + u16(2) + b"".join(tags) + tag(0, b"")
    return b"FWS" + bytes([version]) + u32(8 + len(rest)) + rest


def action(code, data=b""):
    return bytes([code]) if code < 0x80 else bytes([code]) + u16(len(data)) + data


def get_url(url, target):
    return action(0x83, url + b"\0" + target + b"\0")


STOP = action(0x07)
MARK = action(0x96, b"\x00mark\x00")  # Push "mark": where the jump lands


def five_places(a, b, c, d, e, version=8):
    """A DoAction of frame 1 (a jump over its GetURL to the Push "mark"), a DoAction in frame 2
    of sprite 5, DefineButton 6, DefineButton2 7 (two conditions) and the clip actions of a
    PlaceObject2 of sprite 5 in frame 2; and a GetURL2 after Push "http://d2/" "_blank"."""
    frame = get_url(a, b"_blank") + STOP
    doaction = action(0x99, u16(len(frame))) + frame + MARK + action(0x96, b"\x00http://d2/\x00\x00_blank\x00") + \
        action(0x9A, b"\x40") + b"\0"
    sprite = u16(5) + u16(2) + tag(1, b"") + tag(12, get_url(b, b"_self") + b"\0") + tag(1, b"") + tag(0, b"")
    button = u16(6) + b"\x0F" + u16(5) + u16(1) + b"\x00" + b"\x00" + get_url(c, b"") + b"\0"
    records = b"\x0F" + u16(5) + u16(1) + b"\x00" + b"\x00"  # states, character, depth, MATRIX, CXFORM
    cond1 = get_url(d, b"frame1") + b"\0"
    cond2 = STOP + b"\0"
    button2 = u16(7) + b"\x00" + u16(2 + len(records) + 1) + records + b"\0" + \
        u16(4 + len(cond1)) + u16(0x0008) + cond1 + u16(0) + u16(0x0001) + cond2
    clip = get_url(e, b"_top") + b"\0"
    # Clip event flags are 16 bits wide up to SWF 5, 32 bits from SWF 6.
    flags = u16 if version <= 5 else u32
    place = b"\x82" + u16(1) + u16(5) + u16(0) + flags(0x0C00) + flags(0x0C00) + u32(len(clip)) + clip + flags(0)
    return movie(version, [tag(12, doaction), tag(39, sprite), tag(7, button), tag(34, button2), tag(1, b""),
                           tag(26, place), tag(1, b"")])


# ---- the structural check: this script's own walk ----
class Bad(Exception):
    pass


def need(condition, text):
    if not condition:
        raise Bad(text)


def actions_of(block, where):
    """The action records of a block that must end with its end flag at its last byte:
    [(offset, code, data)]."""
    out, p = [], 0
    while True:
        need(p < len(block), where + ": actions end without their end flag")
        code = block[p]
        if code == 0:
            need(p == len(block) - 1, where + ": %d bytes after the end flag" % (len(block) - 1 - p))
            return out
        if code < 0x80:
            out.append((p, code, b""))
            p += 1
            continue
        need(p + 3 <= len(block), where + ": action header cut")
        n = struct.unpack("<H", block[p + 1:p + 3])[0]
        need(p + 3 + n <= len(block), where + ": action 0x%02X at %d runs past its block" % (code, p))
        out.append((p, code, block[p + 3:p + 3 + n]))
        p += 3 + n


def urls_of(block, where, found):
    acts = actions_of(block, where)
    for offset, code, data in acts:
        if code == 0x83:
            parts = data.split(b"\0")
            need(len(parts) == 3 and parts[2] == b"", where + ": GetURL data is not URL, target")
            found.append((where, parts[0], parts[1]))
        if code in (0x99, 0x9D):
            dest = offset + 5 + struct.unpack("<h", data[:2])[0]
            need(any(o == dest for o, _, _ in acts) or dest == len(block) - 1,
                 where + ": branch at %d lands at %d, not on an action" % (offset, dest))
    return acts


def walk_tags(data, p, end, where, found, version, blocks):
    """Tag records from p; they must end exactly at `end`, with an End tag or (as some movies'
    sprites do) without one."""
    for code, body in swf_records.checked_records(data, p, end, where, need):
        here = "%s tag %d" % (where, code)
        if code == 12:
            blocks.append(urls_of(body, here, found))
        elif code == 59:
            blocks.append(urls_of(body[2:], here, found))
        elif code == 39:
            walk_tags(body, 4, len(body), here + " (sprite %d)" % struct.unpack("<H", body[:2])[0], found, version,
                      blocks)
        elif code == 7:
            q = 2
            while body[q] != 0:
                q += 5  # states, character, depth; then the MATRIX
                q += matrix_size(body, q)
            blocks.append(urls_of(body[q + 1:], here, found))
        elif code == 34:
            offset = struct.unpack("<H", body[3:5])[0]
            if offset:
                q = 3 + offset
                while True:
                    need(q + 4 <= len(body), here + ": condition header cut")
                    size = struct.unpack("<H", body[q:q + 2])[0]
                    stop = q + size if size else len(body)
                    need(stop <= len(body), here + ": condition size %d runs past the button" % size)
                    blocks.append(urls_of(body[q + 4:stop], here, found))
                    if not size:
                        break
                    q = stop
        elif code == 26 and body and body[0] & 0x80:
            q = place2_clip_actions(body)
            wide = version >= 6
            flag_bytes = 4 if wide else 2
            q += 2 + flag_bytes
            while True:
                flags = int.from_bytes(body[q:q + flag_bytes], "little")
                q += flag_bytes
                if flags == 0:
                    need(q == len(body), here + ": %d bytes after the clip actions" % (len(body) - q))
                    break
                size = struct.unpack("<I", body[q:q + 4])[0]
                q += 4
                key = 1 if wide and flags & 0x00020000 else 0
                need(q + size <= len(body), here + ": clip action record of %d bytes runs past" % size)
                blocks.append(urls_of(body[q + key:q + size], here, found))
                q += size


class Bits:
    def __init__(self, data, at):
        self.data, self.bit = data, at * 8

    def get(self, n):
        v = 0
        for _ in range(n):
            v = v << 1 | (self.data[self.bit // 8] >> (7 - self.bit % 8)) & 1
            self.bit += 1
        return v


def matrix_size(data, at):
    b = Bits(data, at)
    for _ in range(2):  # scale, rotate
        if b.get(1):
            n = b.get(5)
            b.get(2 * n)
    n = b.get(5)
    b.get(2 * n)
    return (b.bit + 7) // 8 - at


def cxform_size(data, at):
    b = Bits(data, at)
    add, mult, n = b.get(1), b.get(1), b.get(4)
    b.get(n * 4 * (add + mult))
    return (b.bit + 7) // 8 - at


def place2_clip_actions(body):
    flags, q = body[0], 3
    if flags & 0x02:
        q += 2
    if flags & 0x04:
        q += matrix_size(body, q)
    if flags & 0x08:
        q += cxform_size(body, q)
    if flags & 0x10:
        q += 2
    if flags & 0x20:
        q = body.index(b"\0", q) + 1
    if flags & 0x40:
        q += 2
    return q


def structure(file):
    """The get-URL actions [(where, url, target)] and the action blocks of a movie whose every
    length is checked; raises Bad."""
    data = uncompressed(file)
    need(data[:3] == b"FWS", "not an FWS movie")
    need(struct.unpack("<I", data[4:8])[0] == len(data), "file length %d for %d bytes" %
         (struct.unpack("<I", data[4:8])[0], len(data)))
    first = 8 + (5 + 4 * (data[8] >> 3) + 7) // 8 + 4
    found, blocks = [], []
    walk_tags(data, first, len(data), "movie", found, data[3], blocks)
    return found, blocks


def checked(file, name):
    try:
        return structure(file)
    except (Bad, IndexError, struct.error) as e:
        fail("%s: the structural check fails: %s" % (name, e))
        return None, None


# ---- the fixture movie ----
OLD = [b"http://old/a", b"http://old/b", b"http://old/c", b"mailto:x@old", b"http://old/e"]
PLACES = [("DoAction", None, 1, None), ("DoAction", None, 2, 5), ("DefineButton", 6, 1, None),
          ("DefineButton2", 7, 1, None), ("PlaceObject2", 5, 2, None)]
TARGETS = ["_blank", "_self", "", "frame1", "_top"]


def listed(p):
    code, out, err = run("urls", "--json", p)
    if not check(code == 0, "urls %s exits %d: %s" % (p, code, err)):
        return []
    return json.loads(out)["urls"]


def check_listing(entries, urls, name):
    statics = [e for e in entries if not e["dynamic"]]
    check(len(statics) == 5, "%s: %d static get-URLs listed, not 5" % (name, len(statics)))
    for e, url, (tag_name, id_, frame, sprite), target in zip(statics, urls, PLACES, TARGETS):
        got = (e["url"], e["urlHex"], e["target"], e["where"]["tag"], e["where"]["id"], e["where"]["frame"],
               e["where"]["sprite"])
        want = (url.decode(), url.hex(), target, tag_name, id_, frame, sprite)
        check(got == want, "%s: listed %r, not %r" % (name, got, want))
    dynamic = [e for e in entries if e["dynamic"]]
    check(len(dynamic) == 1 and dynamic[0]["url"] == "http://d2/" and dynamic[0]["target"] == "_blank",
          "%s: GetURL2 listed as %r" % (name, dynamic))


def jump_lands_on_mark(blocks, name):
    acts = blocks[0]
    jump = acts[0]
    dest = jump[0] + 5 + struct.unpack("<h", jump[2])[0]
    at = [a for a in acts if a[0] == dest]
    check(at and at[0][1] == 0x96 and at[0][2] == b"\x00mark\x00", "%s: the jump lands at %d, not on Push \"mark\"" %
          (name, dest))


def fixture_tests():
    original = five_places(*OLD)
    source = write("five.swf", original)
    found, blocks = structure(original)  # the check's own walk agrees with the layout
    check([u for _, u, _ in found] == OLD, "the fixture walks as laid out: %r" % found)
    check_listing(listed(source), OLD, "five.swf")
    code, out, _ = run("urls", source)
    check(code == 0 and "DoAction in frame 2 of sprite 5: url \"http://old/b\", target \"_self\"" in out,
          "urls text: %s" % out)

    # What is not a movie is refused with the reason, in the JSON too.
    code, out, err = run("urls", "--json", write("not-a-movie.swf", b"hello, world"))
    check(code == 1 and "not a SWF movie" in json.loads(out).get("error", "") and "not a SWF movie" in err,
          "urls of a text file: exit %d, %s, %s" % (code, out, err))
    code, out, err = run("urls")
    check(code == 2, "urls without a movie exits %d" % code)

    new = [b"https://www.new.example/a", b"https://www.new.example/b", b"https://www.new.example/c", b"mailto:x@new",
           b"https://www.new.example/e"]
    cases = [
        ("prefix", ["--url-replace", "http://old/=https://www.new.example/", "--url-replace", "mailto:x@old=mailto:x@new"],
         new),
        ("regex", ["--url-regex", "^http://old/(.)$=https://www.new.example/$1", "--url-regex", "@(o)ld$=@new"], new),
        ("shorter", ["--url-regex", "^[a-z]+:(//)?[a-z]+[@/](.*)$=u:$2"], [b"u:a", b"u:b", b"u:c", b"u:old", b"u:e"]),
    ]
    for name, options, want in cases:
        out_path = path("five-%s.swf" % name)
        code, out, err = run("apply", source, "-o", out_path, *options)
        if not check(code == 0, "%s: apply exits %d: %s" % (name, code, err)):
            continue
        check(err.count("URL of ") == 5 and "(target \"frame1\")" in err, "%s: stderr %r" % (name, err))
        check("5 URLs rewritten" in out, "%s: stdout %r" % (name, out))
        found, blocks = checked(read(out_path), name)
        if found is None:
            continue
        check([(u, t) for _, u, t in found] == [(u, t.encode()) for u, t in zip(want, TARGETS)],
              "%s: the movie holds %r" % (name, found))
        jump_lands_on_mark(blocks, name)
        check_listing(listed(out_path), want, name)

    # A dry run says every change in its JSON and writes nothing.
    dry_out = path("dry.swf")
    code, out, err = run("apply", source, "-o", dry_out, "--dry-run", "--json", "--url-replace", "http://old/=http://n/")
    if check(code == 0 and not os.path.exists(dry_out), "dry run exits %d: %s" % (code, err)):
        changes = json.loads(out).get("urls", [])
        want = [(u.decode(), u.decode().replace("http://old/", "http://n/"), t, p[0], p[1], p[2], p[3])
                for u, t, p in zip(OLD, TARGETS, PLACES) if u.startswith(b"http://old/")]
        got = [(c["url"], c["newUrl"], c["target"], c["where"]["tag"], c["where"]["id"], c["where"]["frame"],
                c["where"]["sprite"]) for c in changes]
        check(got == want, "dry run: %r, not %r" % (got, want))

    # A button --url names keeps its own URL; the rules rewrite the rest.
    code, out, err = run("apply", source, "-o", path("five-url.swf"), "--url", "7=http://own/", "--url-replace",
                         "http://old/=http://n/", "--url-replace", "mailto:=x:")
    if check(code == 0, "--url with rules exits %d: %s" % (code, err)):
        found, _ = checked(read(path("five-url.swf")), "--url with rules")
        check(found and [u for _, u, _ in found] == [b"http://n/a", b"http://n/b", b"http://n/c", b"http://own/",
                                                     b"http://n/e"], "--url with rules: %r" % found)
        # The button's own URL is told with the button, not counted with the rules' four.
        check("4 URLs rewritten" in out and err.count("URL of ") == 4, "--url with rules: %r %r" % (out, err))

    # Compressed movies are rewritten and written in their own compression.
    cws = b"CWS" + original[3:8] + zlib.compress(original[8:])
    code, out, err = run("apply", write("five.cws.swf", cws), "-o", path("five-out.cws.swf"), "--url-replace",
                         "http://old/=http://z/")
    if check(code == 0, "CWS apply exits %d: %s" % (code, err)):
        written = read(path("five-out.cws.swf"))
        check(written[:3] == b"CWS", "CWS written as %r" % written[:3])
        found, _ = checked(written, "CWS")
        check(found and found[0][1] == b"http://z/a", "CWS: %r" % found)

    # An LZMA-compressed movie: the LZMA1 data of the movie after its first 8 bytes.
    packed = lzma.compress(original[8:], format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}])
    zws = b"ZWS" + original[3:8] + u32(len(packed)) + bytes([(2 * 5 + 0) * 9 + 3]) + u32(1 << 16) + packed
    zws_path = write("five.zws.swf", zws)
    check_listing(listed(zws_path), OLD, "five.zws.swf")
    code, out, err = run("apply", zws_path, "-o", path("five-out.zws.swf"), "--url-replace", "http://old/=http://y/")
    if check(code == 0, "ZWS apply exits %d: %s" % (code, err)):
        written = read(path("five-out.zws.swf"))
        check(written[:3] == b"ZWS", "ZWS written as %r" % written[:3])
        found, _ = checked(written, "ZWS")
        check(found and found[4][1] == b"http://y/e", "ZWS: %r" % found)

    # Up to SWF 5 URLs are CP932 text.
    sjis = five_places(*["http://old/日本".encode("cp932")] * 5, version=5)
    code, out, err = run("apply", write("sjis.swf", sjis), "-o", path("sjis-out.swf"), "--url-replace",
                         "http://old/日本=http://新/")
    if check(code == 0, "CP932 apply exits %d: %s" % (code, err)):
        found, _ = checked(read(path("sjis-out.swf")), "CP932")
        check(found and len(found) == 5 and all(u == "http://新/".encode("cp932") for _, u, _ in found), "CP932: %r" % found)

    # Refusals: nothing is written, the exit status says why.
    refusals = [
        ("empty result", ["--url-regex", "^.*$="], 1),
        ("not in CP932", None, 1),
        ("no =", ["--url-replace", "http://old/"], 2),
        ("bad regex", ["--url-regex", "(=x"], 2),
    ]
    for name, options, status in refusals:
        target_movie = source
        if options is None:
            target_movie, options = path("sjis.swf"), ["--url-replace", "http://old/=http://😀/"]
        out_path = path("refused.swf")
        if os.path.exists(out_path):
            os.remove(out_path)
        code, out, err = run("apply", target_movie, "-o", out_path, *options)
        check(code == status and not os.path.exists(out_path), "%s: exit %d, %s written: %s" %
              (name, code, "something" if os.path.exists(out_path) else "nothing", err))


def branch_button(url, version=8):
    """DefineButton2 8 whose first condition is Push "x"; Not; If L; GetURL url, ""; L: Stop,
    the If's offset worked out here from the action's length."""
    geturl = get_url(url, b"")
    cond1 = action(0x96, b"\x00x\x00") + action(0x12) + action(0x9D, u16(len(geturl))) + geturl + STOP + b"\0"
    records = b"\x0F" + u16(1) + u16(1) + b"\x00" + b"\x00"
    button2 = u16(8) + b"\x00" + u16(2 + len(records) + 1) + records + b"\0" + \
        u16(4 + len(cond1)) + u16(0x0008) + cond1 + u16(0) + u16(0x0001) + STOP + b"\0"
    return movie(version, [tag(34, button2), tag(1, b"")])


def if_lands_on_stop(file, url, name):
    found, blocks = checked(file, name)
    if found is None:
        return
    check([u for _, u, _ in found] == [url], "%s: the button holds %r" % (name, found))
    acts = blocks[0]
    branch = [a for a in acts if a[1] == 0x9D]
    if not check(len(branch) == 1, "%s: %d If actions" % (name, len(branch))):
        return
    dest = branch[0][0] + 5 + struct.unpack("<h", branch[0][2])[0]
    at = [a for a in acts if a[0] == dest]
    check(at and at[0][1] == 0x07, "%s: the If lands at %d, on %r, not on Stop" % (name, dest, at))


def button_url_tests():
    """--url, --po url:ID and a manifest's url give a button a longer URL through the same
    rewriting as the rules: the If over the get-URL action still lands on Stop."""
    old, new = b"http://old.example/a", b"http://new.example/longer/path"
    source = write("branch.swf", branch_button(old))
    if_lands_on_stop(read(source), old, "branch.swf as laid out")

    po = write("branch.po", b'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
               b'msgctxt "url:8"\nmsgid "' + old + b'"\nmsgstr "' + new + b'"\n')
    export_dir = path("branch-export")
    code, _, err = run("export", source, "-o", export_dir)
    manifest = os.path.join(export_dir, "manifest.json")
    if check(code == 0 and os.path.exists(manifest), "export of branch.swf exits %d: %s" % (code, err)):
        data = json.load(open(manifest, encoding="utf-8"))
        for u in data["urls"]:
            u["url"] = new.decode()  # urlHex keeps telling the URL the export found
        with open(manifest, "w", encoding="utf-8") as f:
            json.dump(data, f)
    ways = [("--url", ["--url", "8=" + new.decode()]), ("--po", ["--po", po]), ("--manifest", ["--manifest", manifest])]
    for name, options in ways:
        out_path = path("branch-%s.swf" % name.strip("-"))
        code, out, err = run("apply", source, "-o", out_path, *options)
        if check(code == 0, "%s: apply exits %d: %s" % (name, code, err)):
            check("URL of button 8: " + new.decode() in out, "%s: stdout %r" % (name, out))
            if_lands_on_stop(read(out_path), new, name)

    # The same rewriting refuses a branch into the URL it changes, with its reason.
    geturl = get_url(old, b"")
    into = action(0x9D, u16(4)) + geturl + STOP + b"\0"
    records = b"\x0F" + u16(1) + u16(1) + b"\x00" + b"\x00"
    body = u16(8) + b"\x00" + u16(2 + len(records) + 1) + records + b"\0" + u16(0) + u16(0x0008) + into
    bad = write("branch-into.swf", movie(8, [tag(34, body), tag(1, b"")]))
    out_path = path("branch-into-out.swf")
    code, out, err = run("apply", bad, "-o", out_path, "--url", "8=" + new.decode())
    check(code == 1 and not os.path.exists(out_path) and "ends inside a get-URL action" in err and
          err.startswith("quorvant-cli apply: "), "branch into the URL: exit %d: %s" % (code, err))


def warning_tests():
    """A rule that matches only the URL pushed for ActionGetURL2 rewrites that literal, and says
    so; a rule that matches nothing says so; list counts what urls shows."""
    source = path("five.swf")
    code, out, err = run("apply", source, "-o", path("five-d2.swf"), "--url-replace", "http://d2/=http://x/")
    check(code == 0 and "URL of as:DoAction:f1:b0:1 in DoAction in frame 1: http://d2/ -> http://x/\n" in err and
          "not rewritten" not in err and "URL rules" not in err and "1 URL rewritten" in out,
          "GetURL2 only: exit %d, %r, %r" % (code, out, err))
    if code == 0:
        found, _ = checked(read(path("five-d2.swf")), "GetURL2 only")
        check(found is not None and sorted(u for _, u, _ in found) == sorted(OLD),
              "GetURL2 only: the static URLs changed: %r" % found)
        dynamic = [e for e in listed(path("five-d2.swf")) if e["dynamic"]]
        check([(e["url"], e["target"]) for e in dynamic] == [("http://x/", "_blank")],
              "GetURL2 only: listed after as %r" % dynamic)
    code, out, err = run("apply", source, "-o", path("five-none.swf"), "--url-replace", "ftp://=x")
    check(code == 0 and "quorvant-cli apply: warning: no get-URL action matches the URL rules\n" in err,
          "no match: exit %d, %r" % (code, err))
    code, out, err = run("list", source)
    check(code == 0 and "\nurls: 1\n" in out and "\nget-URL actions: 6 (" in out, "list: %r" % out)


def regex_tests():
    """--url-regex over long URLs, expressions that make backtracking matchers run or recurse
    without end, and characters of more than one byte."""
    long_url = b"http://old.example/" + b"p" * (28000 - 19)
    source = write("long.swf", five_places(long_url, *OLD[1:]))
    out_path = path("long-out.swf")
    code, out, err = run("apply", source, "-o", out_path, "--url-regex",
                         r"^http://old\.example/(.*)$=https://new.example/$1")
    if check(code == 0, "28000-byte URL: exit %d: %s" % (code, err[:300])):
        found, _ = checked(read(out_path), "28000-byte URL")
        check(found and found[0][1] == b"https://new.example/" + b"p" * (28000 - 19) and found[1][1] == OLD[1],
              "28000-byte URL: %r" % [(u[:40], len(u)) for _, u, _ in found or []])

    # (a+)+$ over 100 a's and a ! at the end never matches.
    source = write("aaa.swf", five_places(b"a" * 99 + b"!", *OLD[1:]))
    code, out, err = run("apply", source, "-o", path("aaa-out.swf"), "--url-regex", "(a+)+$=x")
    check(code == 0 and "no get-URL action matches" in err, "(a+)+$: exit %d: %s" % (code, err))
    code, out, err = run("apply", source, "-o", path("aaa-out.swf"), "--url-regex", "^(a+)+!$=ok:$1")
    if check(code == 0, "^(a+)+!$: exit %d: %s" % (code, err)):
        found, _ = checked(read(path("aaa-out.swf")), "^(a+)+!$")
        check(found and found[0][1] == b"ok:" + b"a" * 99, "^(a+)+!$: %r" % found[:1])

    out_path = path("nested-out.swf")
    code, out, err = run("apply", source, "-o", out_path, "--url-regex", "(" * 20000 + "a" + ")" * 20000 + "=x")
    check(code == 2 and not os.path.exists(out_path) and "quorvant-cli apply: --url-regex" in err and
          "20000 deep" in err and len(err) < 1000, "20000 nested groups: exit %d: %s" % (code, err[-300:]))

    # Characters, not bytes: the first character outside [a-z:/.] is the whole of 例, in a
    # UTF-8 movie and in a CP932 one.
    for version, encoding in ((8, "utf-8"), (5, "cp932")):
        name = "wide-%d.swf" % version
        source = write(name, five_places(*["http://例.example/日本".encode(encoding)] * 5, version=version))
        out_path = path("wide-%d-out.swf" % version)
        code, out, err = run("apply", source, "-o", out_path, "--url-regex", "[^a-z:/.]=X")
        if check(code == 0, "%s: exit %d: %s" % (name, code, err)):
            found, _ = checked(read(out_path), name)
            check(found and all(u == "http://X.example/日本".encode(encoding) for _, u, _ in found),
                  "%s: %r" % (name, found))
    # A refusal quotes whole characters: the replacement has no CP932 form.
    refused = subprocess.run([CLI, "apply", path("wide-5.swf"), "-o", path("wide-refused.swf"), "--url-regex",
                              "[^a-z:/.]=😀"], capture_output=True)
    try:
        err = refused.stderr.decode("utf-8")
    except UnicodeDecodeError:
        err = None
    check(refused.returncode == 1 and err is not None and "\"http://😀.example/日本\"" in err and
          not os.path.exists(path("wide-refused.swf")), "CP932 refusal: exit %d: %r" % (refused.returncode, refused.stderr))

    # The replacement's $ forms: the match, a $, two-digit groups, a group that took no part.
    five = path("five.swf")
    forms = [
        ("^http://old/(.)$=$&#$$1", lambda u: u + b"#$1"),
        ("^(h)(t)(t)(p)(:)(/)(/)(o)(l)(d)(/)(.)$=$12$10$1", lambda u: u[-1:] + b"dh"),
        ("^http://old/(x)?(.)$=$1-$2", lambda u: b"-" + u[-1:]),
    ]
    for rule, want in forms:
        out_path = path("forms-out.swf")
        code, out, err = run("apply", five, "-o", out_path, "--url-regex", rule)
        if check(code == 0, "%s: exit %d: %s" % (rule, code, err)):
            found, _ = checked(read(out_path), rule)
            expected = [want(u) if u.startswith(b"http://old/") else u for u in OLD]
            check(found and [u for _, u, _ in found] == expected, "%s: %r, not %r" % (rule, found, expected))

    # Groups the expression does not have, and RE2 syntax it refuses, are usage errors.
    for options in (["--url-regex", "^(a)$=$2"], ["--url-regex", "(?<=a)b=c"], ["--url-regex", "(a)\\1=c"]):
        code, out, err = run("apply", source, "-o", path("usage.swf"), *options)
        check(code == 2 and err.startswith("quorvant-cli apply: --url-regex"), "%r: exit %d: %s" % (options, code, err))


def corpus_tests():
    if not CORPUS or not os.path.isdir(CORPUS):
        print("SKIP: the shared corpus of movies is absent")
        return
    movies = sorted(f for f in os.listdir(CORPUS) if f.endswith(".swf"))
    rewritten = 0
    for name in movies:
        source = os.path.join(CORPUS, name)
        entries = listed(source)
        statics = [e for e in entries if not e["dynamic"]]
        if not statics:
            continue
        out_path = path("corpus-out.swf")
        code, out, err = run("apply", source, "-o", out_path, "--url-regex", "^(.*)$=$1#rewritten")
        if not check(code == 0, "%s: apply exits %d: %s" % (name, code, err)):
            continue
        rewritten += 1
        found, _ = checked(read(out_path), name)
        after = listed(out_path)
        check([e["url"] for e in after if not e["dynamic"]] == [e["url"] + "#rewritten" for e in statics] and
              [e["where"] for e in after] == [e["where"] for e in entries] and
              [e["target"] for e in after] == [e["target"] for e in entries], "%s: listed after: %r" % (name, after))
        before_list = json.loads(run("list", "--json", source)[1])
        after_list = json.loads(run("list", "--json", out_path)[1])
        check(after_list["messages"] == before_list["messages"], "%s: messages %r, before %r" %
              (name, after_list["messages"], before_list["messages"]))
    print("corpus: %d of %d movies have static get-URLs, all rewritten" % (rewritten, len(movies)))


fixture_tests()
button_url_tests()
warning_tests()
regex_tests()
corpus_tests()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("PASS")
