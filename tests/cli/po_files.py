"""PO files of quorvant-cli over a movie laid out here from the published format: what the
exported file says about each field (checked against gettext's own msgfmt), and what apply
takes from a translated file: a translation that is the movie's text changes nothing (a file
filled by gettext's msgen), an entry made for another text is left out or, when asked,
applied; zero bytes, MaxLength and a byte order mark.

    po_files.py QUORVANT_CLI SCRATCH_FOLDER
"""
import os
import struct
import subprocess
import sys

from swf_records import differing, record_of

import script_support
from script_support import fail, run, path, write, read, tag, failures

CLI, SCRATCH = sys.argv[1], sys.argv[2]
script_support.setup(CLI, SCRATCH)


def u16(v):
    return struct.pack("<H", v)


def rect(xmin, xmax, ymin, ymax, bits=15):
    fields = "{:05b}".format(bits) + "".join(format(v & ((1 << bits) - 1), "0%db" % bits) for v in (xmin, xmax, ymin, ymax))
    fields += "0" * (-len(fields) % 8)
    return bytes(int(fields[i:i + 8], 2) for i in range(0, len(fields), 8))


def edit_text(char_id, text, font=None, height=0, max_length=None, html=False, font_class=None):
    """DefineEditText: id, bounds, the two flag bytes, font id, font class and height, colour,
    MaxLength, an empty variable name, the initial text."""
    flags1 = 0x80 | 0x04 | (0x01 if font is not None else 0) | (0x02 if max_length is not None else 0)
    flags2 = (0x02 if html else 0) | (0x80 if font_class is not None else 0)
    body = u16(char_id) + rect(0, 2000, 0, 400) + bytes([flags1, flags2])
    if font is not None:
        body += u16(font)
    if font_class is not None:
        body += font_class.encode() + b"\0"
    if font is not None or font_class is not None:
        body += u16(height)
    body += b"\x00\x00\x00\xff"
    if max_length is not None:
        body += u16(max_length)
    return tag(37, body + b"\0" + text.encode() + b"\0")


def device_font(font_id, name):
    """DefineFont2 of a device font: flags 0, language 0, the name, no glyphs, a 16-bit code table offset."""
    return tag(48, u16(font_id) + b"\x00\x00" + bytes([len(name)]) + name.encode() + u16(0) + u16(0))


def movie(version, tags):
    rest = rect(0, 11000, 0, 8000) + u16(0x0C00) + u16(1) + b"".join(tags) + tag(1, b"") + tag(0, b"")
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(rest)) + rest


fields = write("fields.swf", movie(8, [
    device_font(1, "Arial"),
    edit_text(5, "Hello", font=1, height=240, max_length=10),
    edit_text(6, "<b>Bye</b>", html=True),
    edit_text(7, "Third"),
    edit_text(8, "By class", font_class="MyFont", height=300, html=True),
]))
status, _, err = run("apply", fields, "-o", path("plain.swf"))
if status != 0:
    fail("a plain rebuild of the fixture: " + err)
    sys.exit(1)
plain = read(path("plain.swf"))


def po_text(entries, header_extra="", bom=False):
    """A PO file: the header, then (msgctxt, msgid, msgstr as written between the quotes)."""
    text = 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n' + header_extra + "\n"
    for context, msgid, msgstr in entries:
        text += 'msgctxt "%s"\nmsgid "%s"\nmsgstr "%s"\n\n' % (context, msgid, msgstr)
    return (b"\xef\xbb\xbf" if bom else b"") + text.encode()


def apply_po(name, entries, *options, bom=False):
    po = write(name + ".po", po_text(entries, bom=bom))
    out = path(name + ".swf")
    if os.path.exists(out):
        os.remove(out)
    status, stdout, err = run("apply", fields, "--po", po, "-o", out, *options)
    return status, stdout, err, read(out) if os.path.exists(out) else None


# ---- export: the Language header and a "#." comment on each field ----
status, _, err = run("export", fields, "-o", path("exported"), "--texts-po", path("exported", "texts.po"),
                     "--language", "pt_BR")
if status != 0:
    fail("export with --language: " + err)
else:
    po = read(path("exported", "texts.po")).decode()
    check = subprocess.run(["msgfmt", "--check", "-o", os.devnull, path("exported", "texts.po")], capture_output=True)
    if check.returncode != 0:
        fail("msgfmt --check refuses the exported PO file: " + check.stderr.decode())
    if '"Language: pt_BR\\n"' not in po:
        fail("no Language header in the exported PO file:\n" + po)
    for comment, context in (("#. plain text, font 1 (Arial), 12 px, at most 10 characters", "edittext:5"),
                             ("#. HTML text", "edittext:6"), ("#. plain text", "edittext:7"),
                             ("#. HTML text, font class MyFont, 15 px", "edittext:8")):
        if comment + '\nmsgctxt "%s"' % context not in po:
            fail("the entry of %s lacks the comment %r:\n%s" % (context, comment, po))
    # msgen fills every msgstr with its msgid: applied, that changes nothing.
    filled = subprocess.run(["msgen", "-o", path("filled.po"), path("exported", "texts.po")], capture_output=True)
    if filled.returncode != 0:
        fail("msgen: " + filled.stderr.decode())
    else:
        status, out, err = run("apply", fields, "--po", path("filled.po"), "-o", path("filled.swf"))
        if status != 0 or read(path("filled.swf")) != plain or "0 items replaced" not in out:
            fail("a PO file whose translations are the movie's texts changed the movie: %d %s %s" % (status, out, err))
status, _, err = run("export", fields, "-o", path("nolang"), "--texts-po", path("nolang", "texts.po"))
if status != 0 or "Language:" in read(path("nolang", "texts.po")).decode():
    fail("export without --language: %d %s" % (status, err))
for options in (["--language", "de"], ["--texts-po", path("bad", "t.po"), "--language", "de de"],
                ["--texts-po", path("bad", "t.po"), "--language", ""]):
    status, _, err = run("export", fields, "-o", path("bad"), *options)
    if status != 2 or os.path.exists(path("bad", "t.po")):
        fail("export %r: exit %d (expected the usage status 2) %s" % (options, status, err))

# ---- an entry made for another text than the movie's ----
stale = [("edittext:5", "Hello from an older movie", "Neu"), ("edittext:7", "Third", "Dritte")]
status, out, err, written = apply_po("stale", stale)
if status != 0 or "stale.po: edittext:5: the movie's text changed since the PO file was made" not in err:
    fail("a stale entry is not told: %d %s" % (status, err))
elif differing(plain, written) != [(37, 7)] or b"\0Dritte\0" not in record_of(written, 37, 7):
    fail("with a stale entry left out, the records that differ are %r" % (differing(plain, written),))
status, out, err, written = apply_po("stale-apply", stale, "--po-stale", "apply")
if status != 0 or written is None or differing(plain, written) != [(37, 5), (37, 7)] or \
        b"\0Neu\0" not in record_of(written, 37, 5) or "changed since the PO file was made" not in err:
    fail("--po-stale apply: %d %s" % (status, err))
status, out, err, written = apply_po("stale-refuse", stale, "--po-stale", "refuse")
if status != 1 or written is not None or "edittext:5: the movie's text changed" not in err:
    fail("--po-stale refuse: %d %s" % (status, err))
status, out, err, written = apply_po("stale-bogus", stale, "--po-stale", "sometimes")
if status != 2 or written is not None:
    fail("--po-stale sometimes: exit %d, expected the usage status 2" % status)

# ---- zero bytes in a msgstr would cut the text: the entry is refused; an escaped backslash is not one ----
for written_as in ("Ab\\0cd", "Ab\\000cd", "Ab\\x00", 'Ab"\n"\\0'):
    status, out, err, written = apply_po("nul", [("edittext:7", "Third", written_as)])
    if status != 1 or written is not None or "nul.po: edittext:7: the msgstr holds a zero byte" not in err:
        fail("a msgstr of %r: %d %s" % (written_as, status, err))
status, out, err, written = apply_po("backslash", [("edittext:7", "Third", "a\\\\0b")])
if status != 0 or written is None or b"\0a\\0b\0" not in record_of(written, 37, 7):
    fail("a msgstr with an escaped backslash before 0: %d %s" % (status, err))

# ---- a byte order mark at the start is taken ----
status, out, err, written = apply_po("bom", [("edittext:7", "Third", "Mit BOM")], bom=True)
if status != 0 or written is None or b"\0Mit BOM\0" not in record_of(written, 37, 7):
    fail("a PO file with a byte order mark: %d %s" % (status, err))

# ---- MaxLength counts characters; a longer translation is refused, naming the entry ----
for msgstr, ok in (("Elf Zeichen", False), ("Zehn Zeich", True), ("ÄÖÜäöüßéèê", True), ("ÄÖÜäöüßéèêë", False)):
    status, out, err, written = apply_po("maxlength", [("edittext:5", "Hello", msgstr)])
    if ok and (status != 0 or written is None or b"\0" + msgstr.encode() + b"\0" not in record_of(written, 37, 5)):
        fail("a translation of %d characters into a field of 10: %d %s" % (len(msgstr), status, err))
    if not ok and (status != 1 or written is not None or "maxlength.po: edittext:5: the translation is %d characters "
                   "long; the field holds at most 10" % len(msgstr) not in err):
        fail("a translation of %d characters into a field of 10 is not refused: %d %s" % (len(msgstr), status, err))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all PO checks passed")
