#!/usr/bin/env bash
# export --png-level: the zlib level of the PNG files written, told by their zlib header and
# blocks (stored blocks at 0), the pixels the same at every level (decoded by Python's zlib
# and an unfilter written here), 1 when not given, and a level outside 0-9 a usage error.
#   png_level.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -uo pipefail
cli=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
sample=${QUORVANT_SOURCE_DIR:?}/samples/sample.swf

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for level in 0 1 2 6 9 default; do
    if [ "$level" = default ]; then
        "$cli" export "$sample" -o "out-$level" >/dev/null 2>err.txt || fail "export: $(cat err.txt)"
    else
        "$cli" export "$sample" -o "out-$level" --png-level "$level" >/dev/null 2>err.txt ||
            fail "export --png-level $level: $(cat err.txt)"
    fi
done
"$cli" export "$sample" -o out-10 --png-level 10 >/dev/null 2>err.txt
status=$?
[ "$status" -eq 2 ] || fail "--png-level 10: exit status $status, expected 2"
[ -e out-10 ] && fail "--png-level 10: something was written"

/usr/bin/python3 - <<'PY' || failures=$((failures + 1))
import struct, sys, zlib

def chunks(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, out = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        out.append((kind, data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    return out

def pixels(path):
    parts = chunks(path)
    width, height, depth, colour = struct.unpack(">IIBB", parts[0][1][:10])
    assert depth == 8 and colour in (2, 6), (path, depth, colour)
    bpp = 3 if colour == 2 else 4
    idat = b"".join(body for kind, body in parts if kind == b"IDAT")
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prior[i], (prior[i - bpp] if i >= bpp else 0)
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            else: assert kind == 0, kind
        rows.append(bytes(line))
        prior = line
    return (width, height, colour), rows, idat

failed = False
def check(ok, text):
    global failed
    if not ok:
        print("FAIL:", text)
        failed = True

# The zlib header's FLEVEL (bits 6-7 of the second byte): 0 for levels 0-1, 1 for 2-5, 2 for 6, 3 for 7-9.
flevel = {"0": 0, "1": 0, "2": 1, "6": 2, "9": 3, "default": 0}
for name in ("3.png", "5.png"):
    reference = pixels("out-9/images/" + name)[:2]
    for level, expected in flevel.items():
        shape, rows, idat = pixels("out-%s/images/%s" % (level, name))
        check((shape, rows) == reference, "%s at level %s: other pixels than at 9" % (name, level))
        check(idat[0] == 0x78 and idat[1] >> 6 == expected,
              "%s at level %s: zlib header %02x %02x" % (name, level, idat[0], idat[1]))
        # The first deflate block: stored (type 00) at level 0, compressed otherwise.
        btype = (idat[2] >> 1) & 3
        check((btype == 0) == (level == "0"), "%s at level %s: first block of type %d" % (name, level, btype))
    check(open("out-default/images/" + name, "rb").read() == open("out-1/images/" + name, "rb").read(),
          name + ": the default is not level 1")
sys.exit(1 if failed else 0)
PY

[ "$failures" -eq 0 ] && echo "png_level: all passed"
exit $((failures > 0))
