"""What the command-line test scripts share: their list of failures, running quorvant-cli,
files in the scratch folder, checks, little-endian fields, record headers, and the FWS movie of a compressed file."""
import lzma
import os
import struct
import subprocess
import zlib

CLI = ""
SCRATCH = ""
failures = []


def setup(cli, scratch):
    """Names the program under test and the folder the script may write in."""
    global CLI, SCRATCH
    CLI, SCRATCH = cli, scratch


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def check(condition, text):
    """Fails with `text` unless the condition holds; the condition."""
    if not condition:
        fail(text)
    return condition


# Little-endian fields as the records hold them.
def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def s16(v):
    return struct.pack("<h", v)


def u32(v):
    return struct.pack("<I", v)


def run(*args):
    """quorvant-cli with these arguments: exit status, stdout and stderr as text."""
    result = subprocess.run([CLI, *args], capture_output=True)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def path(*names):
    return os.path.join(SCRATCH, *names)


def write(name, data):
    """Writes a file of the scratch folder and gives its path."""
    with open(path(name), "wb") as f:
        f.write(data)
    return path(name)


def read(p):
    with open(p, "rb") as f:
        return f.read()


def tag(code, body):
    """A record: the short header below 63 bytes of body, the long one from there."""
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def uncompressed(file):
    """The FWS movie of a file, decoded by Python."""
    sig, length = file[:3], struct.unpack("<I", file[4:8])[0]
    if sig == b"FWS":
        return file
    if sig == b"CWS":
        body = zlib.decompress(file[8:])
    elif sig == b"ZWS":
        # The .lzma format with the size known: properties, 64-bit size, data.
        (packed,) = struct.unpack("<I", file[8:12])
        if packed != len(file) - 17:
            raise ValueError("LZMA data length %d for %d bytes" % (packed, len(file) - 17))
        body = lzma.decompress(file[12:17] + struct.pack("<Q", length - 8) + file[17:], format=lzma.FORMAT_ALONE)
    else:
        raise ValueError("signature %r" % sig)
    if len(body) + 8 != length:
        raise ValueError("header length %d, data %d" % (length, len(body) + 8))
    return b"FWS" + file[3:8] + body
