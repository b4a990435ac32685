#!/bin/bash
# `quorvant-cli fonts` against `quorvant-cli list` of a movie of the largest size the editor
# opens (983040 bytes): DefineFont2 fonts of 97 glyphs, each with an edit text drawn with
# it, filled up with an unknown record. Each command runs RUNS times in turn; the mean wall
# time of each, text and JSON, and their ratios are printed (fonts should take at most 1.2
# times list).
#   fonts_vs_list.sh PATH_OF_QUORVANT_CLI [RUNS]
set -eu
CLI=$1
RUNS=${2:-100}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
MOVIE=$SCRATCH/fonts.swf
/usr/bin/python3 - "$MOVIE" <<'PY'
import struct, sys
def rect(xmin, xmax, ymin, ymax):
    n = 16
    bits = format(n, "05b") + "".join(format(v & 0xFFFF, "016b") for v in (xmin, xmax, ymin, ymax))
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
def record(code, body):
    return struct.pack("<HI", (code << 6) | 63, len(body)) + body
def square(size):
    # NumFillBits 1, NumLineBits 0; move to (0, -size) with fill style 0 = 1; four straight
    # edges of 16 bits (general lines); end of shape.
    bits = "0001" + "0000" + "000011" + format(16, "05b") + format(0, "016b") + format(-size & 0xFFFF, "016b") + "1"
    for dx, dy in ((size, 0), (0, size), (-size, 0), (0, -size)):
        bits += "11" + format(14, "04b") + "1" + format(dx & 0xFFFF, "016b") + format(dy & 0xFFFF, "016b")
    bits += "000000"
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
def font(fid):
    glyphs = [square(300 + g) for g in range(97)]
    name = b"Bench Sans"
    body = struct.pack("<HBBB", fid, 0x84, 1, len(name)) + name + struct.pack("<H", len(glyphs))
    offset = 2 * (len(glyphs) + 1)
    for g in glyphs:
        body += struct.pack("<H", offset)
        offset += len(g)
    body += struct.pack("<H", offset) + b"".join(glyphs)
    body += b"".join(struct.pack("<H", 0x20 + i) for i in range(97))
    body += struct.pack("<hhh", 900, 200, 0) + struct.pack("<97h", *([600] * 97))
    body += b"".join(rect(0, 600, -700, 0) for _ in range(97)) + struct.pack("<H", 0)
    return record(48, body)
def field(fid, font_id):
    # HasText, HasFont; UseOutlines; font height 240; no variable name; a text.
    return record(37, struct.pack("<H", fid) + rect(0, 4000, 0, 400) + bytes([0x81, 0x01]) +
                  struct.pack("<HH", font_id, 240) + b"\0" + b"Some text of the field\0")
size = 983040
stage = rect(0, 11000, 0, 8000)
head = b"FWS" + bytes([8]) + b"\0\0\0\0" + stage + struct.pack("<HH", 0x0C00, 1)
movie = bytearray(head)
fid = 1
while True:
    chunk = font(fid) + field(fid + 1, fid)
    if len(movie) + len(chunk) + 6 + 2 > size or fid > 500:
        break
    movie += chunk
    fid += 2
movie += record(1000, b"\0" * (size - len(movie) - 6 - 2)) + b"\0\0"
movie[4:8] = struct.pack("<I", len(movie))
open(sys.argv[1], "wb").write(movie)
PY
time_of() {  # time_of ARGS...: mean wall milliseconds of RUNS runs
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$RUNS"); do "$CLI" "$@" >/dev/null 2>&1; done
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / $RUNS / 1000000" | bc
}
"$CLI" fonts "$MOVIE" >/dev/null || { echo "fonts failed on the movie"; exit 1; }
list=$(time_of list "$MOVIE")
fonts=$(time_of fonts "$MOVIE")
listJson=$(time_of list --json "$MOVIE")
fontsJson=$(time_of fonts --json "$MOVIE")
echo "movie $(stat -c %s "$MOVIE") bytes"
echo "list ${list} ms, fonts ${fonts} ms, ratio $(echo "scale=3; $fonts / $list" | bc)"
echo "list --json ${listJson} ms, fonts --json ${fontsJson} ms, ratio $(echo "scale=3; $fontsJson / $listJson" | bc)"
