"""quorvant-cli strings, export --code-strings and apply --po / --url-replace / --code-urls over
the strings of ActionScript code: movies laid out here from the published formats (ActionScript
1 and 2 action blocks, an ABC file), read back by this folder's own readers (avm1_reader.py and
the ABC reader below), and the shared corpus.

    code_strings.py QUORVANT_CLI SCRATCH_FOLDER [CORPUS_FOLDER]
"""
import json
import os
import struct
import sys

import avm1_reader
import script_support
import swf_records
from avm1_reader import Bad, need
from script_support import check, fail, run, path, write, read, tag, failures, s16, u16, u32

CLI, SCRATCH = sys.argv[1], sys.argv[2]
script_support.setup(CLI, SCRATCH)
CORPUS = sys.argv[3] if len(sys.argv) > 3 else ""


def movie(version, tags):
    rect = bytes([0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00])
    rest = rect + u16(0x0C00) + u16(1) + b"".join(tags) + tag(0, b"")
    return b"FWS" + bytes([version]) + u32(8 + len(rest)) + rest


def action(code, data=b""):
    return bytes([code]) if code < 0x80 else bytes([code]) + u16(len(data)) + data


def push(*values):
    """Push of strings (bytes), pool indices (("c", i)), integers and True."""
    data = b""
    for v in values:
        if isinstance(v, bytes):
            data += b"\x00" + v + b"\x00"
        elif isinstance(v, tuple):
            data += b"\x08" + bytes([v[1]])
        elif v is True:
            data += b"\x05\x01"
        else:
            data += b"\x07" + struct.pack("<i", v)
    return action(0x96, data)


def pool(*entries):
    return action(0x88, u16(len(entries)) + b"".join(e + b"\0" for e in entries))


TRACE, GETVAR, SETVAR, SETMEMBER, STOP = action(0x26), action(0x1C), action(0x1D), action(0x4F), action(0x07)


def getu2(url_target_pushes):
    return url_target_pushes + action(0x9A, b"\x00")


def main_block():
    """Frame 1's actions: a constant pool with an entry pushed twice, Push of several values,
    strings before and inside an If, in a DefineFunction2, a With and the three blocks of a
    Try, GetURL2 from the pool and from literals, a URL stored in a variable, and a Jump back
    to the If's condition."""
    head = pool(b"title_txt", b"text", b"Start", b"shared", b"http://localhost/a", b"_blank")
    head += push(("c", 0)) + GETVAR + push(("c", 1), b"Hello", 7) + action(0x17) + SETMEMBER
    condition = len(head)
    inside = push(b"inside the If") + TRACE
    head += push(True) + action(0x9D, s16(len(inside))) + inside
    head += push(("c", 2)) + TRACE + push(("c", 3)) + TRACE + push(("c", 3)) + TRACE
    head += getu2(push(("c", 4), ("c", 5))) + getu2(push(b"http://localhost/b", b"_self"))
    body = push(b"in the function") + TRACE
    head += action(0x8E, b"f\0" + u16(1) + b"\x02" + u16(0) + b"\x01p\0" + u16(len(body))) + body
    with_body = push(b"in With") + TRACE
    head += push(b"title_txt") + GETVAR + action(0x94, u16(len(with_body))) + with_body
    t, c, f = push(b"in try") + TRACE, push(b"in catch") + TRACE, push(b"in finally") + TRACE
    head += action(0x8F, b"\x03" + u16(len(t)) + u16(len(c)) + u16(len(f)) + b"e\0") + t + c + f
    head += push(b"link", b"http://example.com/page") + SETVAR
    head += action(0x99, s16(condition - (len(head) + 5)))
    return head + STOP + b"\0"


def button2(cid, cond1, cond2):
    records = b"\x0F" + u16(1) + u16(1) + b"\x00" + b"\x00"
    return tag(34, u16(cid) + b"\x00" + u16(2 + len(records) + 1) + records + b"\0" + u16(4 + len(cond1)) +
               u16(0x0008) + cond1 + u16(0) + u16(0x0001) + cond2)


def as2_movie():
    sprite = u16(5) + u16(1) + tag(12, push(b"sprite text") + TRACE + b"\0") + tag(1, b"") + tag(0, b"")
    return movie(8, [tag(12, main_block()), tag(39, sprite),
                     button2(7, push(b"button text") + TRACE + b"\0", push(b"second") + TRACE + b"\0"), tag(1, b"")])


# ---- this script's own walk over the records that hold actions ----
def blocks_of(file):
    """The action blocks [(where, bytes)] of an FWS movie whose every record length, sprite and
    condition action size is checked; raises Bad."""
    need(file[:3] == b"FWS", "not FWS")
    need(struct.unpack("<I", file[4:8])[0] == len(file), "file length %d for %d bytes" %
         (struct.unpack("<I", file[4:8])[0], len(file)))
    first = 8 + (5 + 4 * (file[8] >> 3) + 7) // 8 + 4
    out = []

    def walk(data, p, end, where):
        for code, body in swf_records.checked_records(data, p, end, where, need):
            if code == 12:
                out.append((where + " DoAction", body))
            elif code == 59:
                out.append((where + " DoInitAction", body[2:]))
            elif code == 39:
                walk(body, 4, len(body), where + " sprite %d" % struct.unpack("<H", body[:2])[0])
            elif code == 34:
                offset = struct.unpack("<H", body[3:5])[0]
                q = 3 + offset if offset else len(body)
                k = 0
                while q < len(body):
                    size = struct.unpack("<H", body[q:q + 2])[0]
                    stop = q + size if size else len(body)
                    need(stop <= len(body), where + ": condition size runs past")
                    out.append((where + " DefineButton2 %d cond %d" % (struct.unpack("<H", body[:2])[0], k),
                                body[q + 4:stop]))
                    k += 1
                    if not size:
                        break
                    q = stop
            elif code == 82:  # flags and a name before the ABC file
                out.append((where + " DoABC", body[body.index(b"\0", 4) + 1:]))
            elif code == 72:
                out.append((where + " DoABC", body))

    walk(file, first, len(file), "movie")
    return out


def as_blocks(file):
    return [(w, b) for w, b in blocks_of(file) if not w.endswith("DoABC")]


def compare(before, after, name, want):
    """The blocks of `after` have the actions of `before` with every branch and size landing on
    the same action; their strings are `want` (a dict old -> new, the rest kept)."""
    try:
        a, b = as_blocks(before), as_blocks(after)
        need(len(a) == len(b), "%d blocks, %d before" % (len(b), len(a)))
        for (wa, x), (wb, y) in zip(a, b):
            need(wa == wb, "block %s in place of %s" % (wb, wa))
            ax, ay = avm1_reader.actions(x), avm1_reader.actions(y)
            need([c for _, c, _ in ax] == [c for _, c, _ in ay], wa + ": the actions differ")
            need(avm1_reader.structure(x) == avm1_reader.structure(y),
                 wa + ": branches land elsewhere: %r, before %r" % (avm1_reader.structure(y),
                                                                      avm1_reader.structure(x)))
            for (_, c, dx), (_, _, dy) in zip(ax, ay):
                if c not in (0x96, 0x88, 0x99, 0x9D, 0x94, 0x8E, 0x9B, 0x8F):
                    need(dx == dy, wa + ": action 0x%02X changed" % c)
            sx, sy = avm1_reader.strings(ax), avm1_reader.strings(ay)
            need(sy == [want.get(s, s) for s in sx], wa + ": strings %r, want %r" % (sy, [want.get(s, s) for s in sx]))
        return True
    except (Bad, IndexError, ValueError, struct.error) as e:
        fail("%s: %s" % (name, e))
        return False


def po_text(entries):
    """A PO file of (msgctxt, msgid, msgstr)."""
    def q(s):
        return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t") + '"'
    out = 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
    for c, i, s in entries:
        out += "msgctxt %s\nmsgid %s\nmsgstr %s\n\n" % (q(c), q(i), q(s))
    return out.encode("utf-8")


def listed(p):
    code, out, err = run("strings", "--json", p)
    if not check(code == 0, "strings %s exits %d: %s" % (p, code, err)):
        return []
    return json.loads(out)["strings"]


# ---- ActionScript 1 and 2 ----
def as2_tests():
    source = write("as2.swf", as2_movie())
    entries = listed(source)
    by_text = {}
    for e in entries:
        by_text.setdefault(e["text"], e)
    check(len(entries) == 21, "strings: %d entries: %r" % (len(entries), [e["text"] for e in entries]))
    uses = lambda t: [(u["action"], u["role"]) for u in by_text[t]["uses"]] if t in by_text else None
    check(uses("Hello") == [("SetMember", "value")] and uses("text") == [("SetMember", "name")] and
          uses("title_txt") == [("GetVariable", "name")] and uses("http://localhost/a") == [("GetURL2", "URL")] and
          uses("_blank") == [("GetURL2", "target")] and uses("link") == [("SetVariable", "name")] and
          uses("http://example.com/page") == [("SetVariable", "value")] and uses("in With") == [("Trace", "text")] and
          uses("in the function") == [("Trace", "text")] and by_text["shared"]["references"] == 2,
          "strings: uses %r" % [(e["text"], e["uses"]) for e in entries])
    check(by_text["title_txt"]["identifier"] and not by_text["Hello"]["identifier"] and
          by_text["sprite text"]["where"]["sprite"] == 5 and by_text["second"]["context"] ==
          "as:DefineButton2.7:f1:b1:0" and by_text["Hello"]["context"] == "as:DoAction:f1:b0:6",
          "strings: %r" % [(e["context"], e["text"], e["identifier"]) for e in entries])
    code, out, _ = run("strings", source, "--min-length", "12")
    check(code == 0 and "in the function" in out and '"Hello"' not in out and out.startswith(source + ": "),
          "strings --min-length: %r" % out)

    # The PO file: texts by default, the identifiers with =all.
    for option, names in (("--code-strings", False), ("--code-strings=all", True)):
        folder = path("as2-export" + ("-all" if names else ""))
        code, out, err = run("export", source, "-o", folder, "--texts-po", os.path.join(folder, "t.po"), option)
        if not check(code == 0, "export %s: %d %s" % (option, code, err)):
            continue
        po = read(os.path.join(folder, "t.po")).decode()
        check('msgctxt "as:DoAction:f1:b0:6"\nmsgid "Hello"' in po and "#. DoAction in frame 1, Push literal; used by: "
              "SetMember value" in po and ('msgid "title_txt"' in po) == names and ('msgid "link"' in po) == names and
              'msgid "in finally"' in po and 'msgid "button text"' in po, "export %s: %s" % (option, po))

    for args, text in ((["--code-strings=bogus", "--texts-po", path("x.po")], "--code-strings takes no value or =all"),
                       (["--code-strings"], "--code-strings goes with --texts-po")):
        code, out, err = run("export", source, "-o", path("as2-bad"), *args)
        check(code == 2 and text in err, "export %r: %d %r" % (args, code, err))

    # Folders: each movie's PO file, exported with its code strings and translated, goes back.
    os.makedirs(path("movies"), exist_ok=True)
    write(os.path.join("movies", "game.swf"), as2_movie())
    code, out, err = run("export", "--in-dir", path("movies"), "--out-dir", path("exports"), "--texts-po", "t.po",
                         "--code-strings")
    if check(code == 0, "export --in-dir: %d %s" % (code, err)):
        po = read(path("exports", "game", "t.po")).decode().replace('msgid "Hello"\nmsgstr ""',
                                                                     'msgid "Hello"\nmsgstr "Salut"')
        write(os.path.join("exports", "game", "t.po"), po.encode())
        code, out, err = run("apply", "--in-dir", path("movies"), "--manifest", path("exports"), "--po", "t.po",
                             "--out-dir", path("applied"))
        if check(code == 0, "apply --in-dir --po: %d %s" % (code, err)):
            compare(read(source), read(path("applied", "game.swf")), "apply --in-dir --po", {b"Hello": b"Salut"})

    # Longer and shorter strings everywhere: before and inside the branch, the shared pool entry,
    # the function, With and the Try blocks, the sprite and the button.
    want = {b"Hello": b"Bonjour tout le monde", b"inside the If": b"If", b"shared": b"partage deux fois",
            b"in the function": b"fn", b"in With": b"dans le bloc With, plus long", b"in try": b"t",
            b"in catch": b"dans catch " * 5, b"in finally": b"", b"sprite text": b"texte du sprite",
            b"button text": b"b", b"second": b"le second bouton"}
    po = [(e["context"], e["text"], want[e["text"].encode()].decode()) for e in entries
          if e["text"].encode() in want and want[e["text"].encode()]]
    # An empty msgstr is no translation: "in finally" stays.
    want[b"in finally"] = b"in finally"
    po_path = write("as2.po", po_text(po))
    out_path = path("as2-out.swf")
    code, out, err = run("apply", source, "--po", po_path, "-o", out_path)
    if check(code == 0, "apply --po: %d %s" % (code, err)):
        check("10 code strings translated" in out and "changed once for its 2 Push actions" in err and
              'code string as:DoAction:f1:b0:6 of DoAction in frame 1: "Hello" -> "Bonjour tout le monde"' in err,
              "apply --po said %r %r" % (out, err))
        compare(read(source), read(out_path), "apply --po", want)

    # A msgid that is no longer what the movie holds leaves the string alone.
    stale = write("stale.po", po_text([("as:DoAction:f1:b0:6", "Goodbye", "Au revoir"),
                                       ("as:DoAction:f9:b0:0", "x", "y")]))
    code, out, err = run("apply", source, "--po", stale, "-o", path("stale.swf"))
    check(code == 0 and "is left alone: DoAction in frame 1 holds \"Hello\" there now" in err and
          "the movie has no code string of msgctxt as:DoAction:f9:b0:0" in err and
          read(path("stale.swf")) == read(plain(source)), "stale PO: %d %r" % (code, err))

    # The URL rules: the literals of ActionGetURL2, pool entry and Push alike.
    out_path = path("as2-urls.swf")
    code, out, err = run("apply", source, "-o", out_path, "--url-replace", "http://localhost/=https://example.org/")
    if check(code == 0 and "2 URLs rewritten" in out and "warning" not in err, "url-replace: %d %r %r" %
             (code, out, err)):
        compare(read(source), read(out_path), "url-replace",
                {b"http://localhost/a": b"https://example.org/a", b"http://localhost/b": b"https://example.org/b"})
    code, out, err = run("apply", source, "--dry-run", "--json", "--url-replace", "http://localhost/=https://example.org/")
    urls = json.loads(out).get("urls") if code == 0 else None
    check(urls is not None and [(u["url"], u["newUrl"], u["codeString"], u["where"]["tag"], u["where"]["frame"])
                                for u in urls] ==
          [("http://localhost/a", "https://example.org/a", "as:DoAction:f1:b0:4", "DoAction", 1),
           ("http://localhost/b", "https://example.org/b", "as:DoAction:f1:b0:8", "DoAction", 1)],
          "url-replace --dry-run --json: %d %r" % (code, urls))
    # A URL kept in a variable is changed only with --code-urls; without, a warning says why.
    code, out, err = run("apply", source, "-o", path("as2-var.swf"), "--url-replace", "http://example.com/=https://e/")
    check(code == 0 and "it is not the URL of an ActionGetURL2; --code-urls rewrites every URL in code" in err and
          "the URL rules match only URLs they cannot rewrite (1)" in err and "0 URLs rewritten" in out and
          read(path("as2-var.swf")) == read(plain(source)), "url-replace without --code-urls: %r %r" % (out, err))
    code, out, err = run("apply", source, "-o", path("as2-var.swf"), "--url-regex", "^http://example\\.com/(.*)$=//e/$1",
                         "--code-urls")
    if check(code == 0 and "1 URL rewritten" in out, "--code-urls: %d %r %r" % (code, out, err)):
        compare(read(source), read(path("as2-var.swf")), "--code-urls", {b"http://example.com/page": b"//e/page"})


def code_page_tests():
    """SWF 5 movies hold CP932: a translation is written in it, and one it cannot hold is
    refused with nothing written; a file that is no movie is refused."""
    source = write("sjis.swf", movie(5, [tag(12, push(b"msg", "開始".encode("cp932")) + SETVAR + b"\0"), tag(1, b"")]))
    entries = listed(source)
    check([e["text"] for e in entries] == ["msg", "開始"] and entries[0]["identifier"],
          "CP932 strings: %r" % entries)
    po_path = write("sjis.po", po_text([("as:DoAction:f1:b0:1", "開始", "スタート")]))
    code, out, err = run("apply", source, "--po", po_path, "-o", path("sjis-out.swf"))
    if check(code == 0, "CP932 translation: %d %s" % (code, err)):
        compare(read(source), read(path("sjis-out.swf")), "CP932 translation",
                {"開始".encode("cp932"): "スタート".encode("cp932")})
    po_path = write("sjis-bad.po", po_text([("as:DoAction:f1:b0:1", "開始", "Start \U0001F600".encode().decode(
        "unicode_escape"))]))
    code, out, err = run("apply", source, "--po", po_path, "-o", path("sjis-bad.swf"))
    check(code == 1 and "cannot hold" in err and "nothing was written" in err and not os.path.exists(path("sjis-bad.swf")),
          "CP932 translation it cannot hold: %d %r" % (code, err))
    code, out, err = run("strings", write("notes.txt", b"not a movie at all"))
    check(code == 1 and "quorvant-cli strings: " in err and "is not a SWF movie" in err, "strings of a text file: %d %r" % (code, err))


def plain_path(source):
    return source + ".plain.swf"


def plain(source):
    """The movie's plain rebuild."""
    p = plain_path(source)
    if not os.path.exists(p):
        run("apply", source, "-o", p)
    return p


def refusal_tests():
    """A branch that lands inside a Push whose string changes cannot be remapped: nothing is
    written."""
    target = push(b"abc", b"def")
    block = action(0x99, s16(len(target) - 5)) + target + TRACE + STOP + b"\0"  # lands on "def"
    source = write("into.swf", movie(8, [tag(12, block), tag(1, b"")]))
    entries = listed(source)
    po_path = write("into.po", po_text([(e["context"], e["text"], e["text"] + "!") for e in entries]))
    out_path = path("into-out.swf")
    code, out, err = run("apply", source, "--po", po_path, "-o", out_path)
    check(code == 1 and not os.path.exists(out_path) and "ends inside an action whose strings change" in err and
          "nothing was written" in err, "branch into a Push: %d %r" % (code, err))


# ---- ActionScript 3 ----
def u30(v):
    out = b""
    while True:
        b, v = v & 0x7F, v >> 7
        out += bytes([b | (0x80 if v else 0)])
        if not v:
            return out


ABC_STRINGS = [b"hello world", b"Main", b"", b"http://localhost/as3", b"http://localhost/name"]


def abc_file(strings):
    code = b"\xD0\x30" + b"\x2C" + u30(1) + b"\x29" + b"\x2C" + u30(4) + b"\x29" + b"\x10\x00\x00\x00" + b"\x47"
    out = u16(16) + u16(46) + u30(0) + u30(0) + u30(0)
    out += u30(len(strings) + 1) + b"".join(u30(len(s)) + s for s in strings)
    out += u30(3) + b"\x16" + u30(3) + b"\x08" + u30(5)  # namespaces: package "", namespace "http://localhost/name"
    out += u30(0)                                        # namespace sets
    out += u30(2) + b"\x07" + u30(1) + u30(2)            # multiname Main in the package
    out += u30(1) + u30(0) + u30(0) + u30(0) + b"\x00"   # one method: no parameters, no name
    out += u30(0) + u30(0)                               # metadata, classes
    out += u30(1) + u30(0) + u30(0)                      # one script: method 0, no traits
    out += u30(1) + u30(0) + u30(2) + u30(1) + u30(0) + u30(1) + u30(len(code)) + code + u30(0) + u30(0)
    return out


def read_abc(abc):
    """This script's reader of an ABC file: its strings and the bytes after the string pool."""
    p = 4

    def u():
        nonlocal p
        v, shift = 0, 0
        while True:
            b = abc[p]
            p += 1
            v |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80 or shift >= 35:
                return v
    for _ in range(2):
        n = u()
        for _ in range(max(n - 1, 0)):
            u()
    n = u()
    p += 8 * max(n - 1, 0)
    strings = []
    for _ in range(max(u() - 1, 0)):
        size = u()
        strings.append(abc[p:p + size])
        p += size
    need(p <= len(abc), "string pool runs past")
    return strings, abc[p:]


def abc_movie(strings):
    body = u32(1) + b"test\0" + abc_file(strings)
    return movie(10, [tag(69, u32(0x08)), tag(82, body), tag(1, b"")])


def abc_files(file):
    """The ABC files of the DoABC and DoABC1 records."""
    return [b for w, b in blocks_of(file) if w.endswith("DoABC")]


def abc_of(file):
    files = abc_files(file)
    need(len(files) == 1, "%d DoABC records" % len(files))
    return files[0]


def abc_tests():
    source = write("as3.swf", abc_movie(ABC_STRINGS))
    entries = listed(source)
    by_text = {e["text"]: e for e in entries}
    check([e["context"] for e in entries] == ["abc:0:%d" % i for i in range(1, 6)] and
          by_text["hello world"]["pushedBy"] == ["script 0 initialiser"] and by_text["Main"]["identifier"] and
          not by_text["hello world"]["identifier"] and by_text["http://localhost/name"]["name"],
          "strings of the ABC: %r" % entries)
    for option, everything in (("--code-strings", False), ("--code-strings=all", True)):
        folder = path("as3-export" + ("-all" if everything else ""))
        code, out, err = run("export", source, "-o", folder, "--texts-po", os.path.join(folder, "t.po"), option)
        if check(code == 0, "export ABC %s: %d %s" % (option, code, err)):
            po = read(os.path.join(folder, "t.po")).decode()
            check('msgctxt "abc:0:1"\nmsgid "hello world"' in po and ('msgid "Main"' in po) == everything and
                  ('msgid "http://localhost/name"' in po) == everything, "export ABC %s: %s" % (option, po))
    po_path = write("as3.po", po_text([("abc:0:1", "hello world", "bonjour le monde entier, " * 6)]))
    out_path = path("as3-out.swf")
    code, out, err = run("apply", source, "--po", po_path, "-o", out_path)
    if check(code == 0 and "1 code string translated" in out, "apply ABC: %d %r %r" % (code, out, err)):
        try:
            strings, rest = read_abc(abc_of(read(out_path)))
            _, rest_before = read_abc(abc_of(read(source)))
            check(strings == [("bonjour le monde entier, " * 6).encode()] + ABC_STRINGS[1:] and rest == rest_before,
                  "apply ABC: strings %r, the rest %s" % (strings, "same" if rest == rest_before else "changed"))
        except (Bad, IndexError) as e:
            fail("apply ABC: %s" % e)
    # pushstring URLs with --code-urls; a name is not one of them.
    code, out, err = run("apply", source, "-o", path("as3-urls.swf"), "--url-replace", "http://localhost/=https://x/")
    check(code == 0 and "ActionScript 3 strings are rewritten with --code-urls" in err and
          read(path("as3-urls.swf")) == read(plain(source)), "ABC URL without --code-urls: %r" % err)
    code, out, err = run("apply", source, "-o", path("as3-urls.swf"), "--url-replace", "http://localhost/=https://x/",
                         "--code-urls")
    if check(code == 0 and "1 URL rewritten" in out and "no pushstring of the code pushes it" in err,
             "ABC URL with --code-urls: %d %r %r" % (code, out, err)):
        strings, rest = read_abc(abc_of(read(path("as3-urls.swf"))))
        check(strings == ABC_STRINGS[:3] + [b"https://x/as3", ABC_STRINGS[4]] and
              rest == read_abc(abc_of(read(source)))[1], "ABC URL with --code-urls: %r" % strings)


# ---- real movies ----
def reproducer_tests():
    """The movie of the report: its five http://localhost/ literals pushed for ActionGetURL2."""
    if not CORPUS or not os.path.isdir(CORPUS):
        print("SKIP: the shared corpus of movies is absent")
        return
    names = [f for f in os.listdir(CORPUS) if f.startswith("a797fa0b")]
    if not names:
        print("SKIP: the movie a797fa0b... is not in the corpus")
        return
    source = os.path.join(CORPUS, names[0])
    out_path = path("reproducer.swf")
    code, out, err = run("apply", source, "-o", out_path, "--url-replace", "http://localhost/=https://example.org/")
    check(code == 0 and "5 URLs rewritten" in out, "reproducer: %d %r %r" % (code, out, err))
    code, out, _ = run("urls", "--json", out_path)
    urls = [e["url"] for e in json.loads(out)["urls"] if e["dynamic"]] if code == 0 else []
    check(not any(u and u.startswith("http://localhost/") for u in urls) and
          sum(1 for u in urls if u and u.startswith("https://example.org/")) >= 5, "reproducer: urls %r" % urls)


def corpus_tests():
    """Every movie: exporting its code strings and applying the PO file unchanged gives its plain
    rebuild byte for byte; every text translated longer is written back with every block's
    branches landing where they did."""
    if not CORPUS or not os.path.isdir(CORPUS):
        print("SKIP: the shared corpus of movies is absent")
        return
    movies = sorted(f for f in os.listdir(CORPUS) if f.endswith(".swf"))
    same = translated = abc_translated = 0
    for name in movies:
        source = os.path.join(CORPUS, name)
        folder = path("corpus-export")
        code, out, err = run("export", source, "-o", folder, "--texts-po", os.path.join(folder, "t.po"),
                             "--code-strings=all", "--force")
        if code != 0:
            continue
        plain_out, po_out = path("corpus-plain.swf"), path("corpus-po.swf")
        c1, _, e1 = run("apply", source, "-o", plain_out)
        c2, _, e2 = run("apply", source, "--po", os.path.join(folder, "t.po"), "-o", po_out)
        if check(c1 == c2 and (c1 != 0 or read(plain_out) == read(po_out)), "%s: unchanged PO: %d %d %s" %
                 (name, c1, c2, e2)):
            same += c1 == 0
        if c1 != 0:
            continue
        everything = listed(source)
        abc = [e for e in everything if e["kind"] == "abc"]
        check(all(e["codeRead"] for e in abc), "%s: the code of its ABC files is not read to the end" % name)
        pushed = [e for e in abc if e["pushedBy"] and not e["identifier"] and e["text"] and
                  all(ch >= " " for ch in e["text"])]
        if pushed:
            po_path = write("corpus-abc.po", po_text([(e["context"], e["text"], e["text"] + " (traduit)") for e in pushed]))
            code, out, err = run("apply", source, "--po", po_path, "-o", po_out)
            if check(code == 0, "%s: ABC strings translated: %d %s" % (name, code, err[-300:])):
                try:
                    before = [read_abc(a) for a in abc_files(read(plain_out))]
                    after = [read_abc(a) for a in abc_files(read(po_out))]
                    want = {(e["abc"], e["index"]) for e in pushed}
                    check(len(before) == len(after) and all(
                        rb == ra and len(sb) == len(sa) and
                        all(y == (x + " (traduit)".encode() if (t, i + 1) in want else x)
                            for i, (x, y) in enumerate(zip(sb, sa)))
                        for t, ((sb, rb), (sa, ra)) in enumerate(zip(before, after))),
                        "%s: the ABC files after translation differ beyond their strings" % name)
                    abc_translated += 1
                except (Bad, IndexError, ValueError) as e:
                    fail("%s: ABC after translation: %s" % (name, e))
        texts = [e for e in everything if e["kind"] != "abc" and not e["identifier"] and e["text"] and
                 "\\x" not in e["text"] and all(ch >= " " or ch in "\t\n\r" for ch in e["text"])]
        if not texts:
            continue
        po_path = write("corpus.po", po_text([(e["context"], e["text"], e["text"] + " (traduit)") for e in texts]))
        code, out, err = run("apply", source, "--po", po_path, "-o", po_out)
        if not code == 0:
            # A block whose branch lands inside a string may be refused, with nothing written.
            check(code == 1 and "cannot be rewritten" in err, "%s: translated: %d %s" % (name, code, err[-500:]))
            continue
        want = {}
        for e in texts:
            want[bytes.fromhex(e["textHex"])] = bytes.fromhex(e["textHex"]) + " (traduit)".encode()
        # Strings that are also identifiers elsewhere in the movie keep their text there.
        kept = {bytes.fromhex(e["textHex"]) for e in listed(source) if e["kind"] != "abc" and e not in texts}
        if kept & set(want):
            continue
        if compare(plain_out_bytes(plain_out), read(po_out), name, want):
            translated += 1
    print("corpus: %d of %d movies rebuilt the same through an unchanged PO file; %d translated and checked, "
          "%d with ActionScript 3 strings" % (same, len(movies), translated, abc_translated))


def plain_out_bytes(p):
    return read(p)


as2_tests()
refusal_tests()
code_page_tests()
abc_tests()
reproducer_tests()
corpus_tests()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("PASS")
