#!/bin/bash
# `quorvant-cli fonts` against `quorvant-cli list` of a movie of the largest size the editor
# opens (983040 bytes): DefineFont2 fonts of 97 glyphs, each with an edit text drawn with
# it, filled up with an unknown record. The four commands (list, fonts, list --json, fonts
# --json) run in turns, RUNS times each, every run started the same way (posix_spawn, wait);
# each one's fastest and median wall time and the ratios, min and median, are printed:
# fonts over list, fonts --json over list --json (each should be at most 1.2), and fonts
# --json over the text listing.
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
"$CLI" fonts "$MOVIE" >/dev/null || { echo "fonts failed on the movie"; exit 1; }
/usr/bin/python3 - "$CLI" "$MOVIE" "$RUNS" <<'PY'
import os, statistics, sys, time
cli, movie, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {"list": ["list", movie], "fonts": ["fonts", movie],
            "list --json": ["list", "--json", movie], "fonts --json": ["fonts", "--json", movie]}
null = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
times = {name: [] for name in commands}
for _ in range(runs):
    for name, args in commands.items():
        start = time.perf_counter_ns()
        pid = os.posix_spawn(cli, [cli] + args, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        times[name].append((time.perf_counter_ns() - start) / 1e6)
        if status != 0:
            sys.exit(f"{name} failed")
print(f"movie {os.path.getsize(movie)} bytes, {runs} runs each")
for name, t in times.items():
    print(f"{name}: min {min(t):.3f} ms, median {statistics.median(t):.3f} ms")
def ratio(a, b):
    ta, tb = times[a], times[b]
    print(f"{a} / {b}: min {min(ta) / min(tb):.3f}, median {statistics.median(ta) / statistics.median(tb):.3f}")
ratio("fonts", "list")
ratio("fonts --json", "list --json")
ratio("fonts --json", "list")
PY
