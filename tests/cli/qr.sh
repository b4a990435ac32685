#!/bin/bash
# quorvant-cli qr: pictures written, matrices printed, bad arguments refused.
set -u
CLI="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Width, height and frame kind (baseline or other) of a JPEG file, from its SOF marker.
jpeg_frame() {
    local -a b
    read -r -a b <<<"$(od -An -tu1 -v "$1" | tr -s ' \n' '  ')"
    local i=2 n=${#b[@]}
    while [ $((i + 9)) -lt "$n" ] && [ "${b[i]}" -eq 255 ]; do
        local marker=${b[i + 1]} length=$(( (b[i + 2] << 8) | b[i + 3] ))
        if [ "$marker" -ge 192 ] && [ "$marker" -le 207 ] && [ "$marker" -ne 196 ] && [ "$marker" -ne 200 ] && [ "$marker" -ne 204 ]; then
            local kind=other
            [ "$marker" -eq 192 ] && kind=baseline
            echo "$(( (b[i + 7] << 8) | b[i + 8] )) $(( (b[i + 5] << 8) | b[i + 6] )) $kind"
            return
        fi
        i=$((i + 2 + length))
    done
    echo none
}

# Reads the symbol back with ZXing when its reader is installed; compares the bytes.
if ! command -v ZXingReader >/dev/null; then
    echo "skipped: reading the symbols back (ZXingReader is not installed, Debian package zxing-cpp-tools)"
fi
expect_scan() {
    local file="$1" expected="$2"
    command -v ZXingReader >/dev/null || return 0
    if ! ZXingReader -bytes -format QRCode "$file" > "$WORK/scan.bin" 2>/dev/null; then
        fail "ZXing could not read $file"
        return
    fi
    printf '%s' "$expected" | cmp -s - "$WORK/scan.bin" || fail "$file scans as $(od -An -tx1 "$WORK/scan.bin" | head -2)"
}

# --- one pixel per module by default; the matrix printed
out=$("$CLI" qr 0123456789 -o "$WORK/digits.jpg" --matrix) || fail "digits: exit status $?"
[ "$(sed -n 1p <<<"$out")" = "version 1" ] || fail "digits: version line '$(sed -n 1p <<<"$out")'"
grep -qE '^mask [0-7]$' <<<"$(sed -n 2p <<<"$out")" || fail "digits: mask line '$(sed -n 2p <<<"$out")'"
rows=$(tail -n +3 <<<"$out")
[ "$(wc -l <<<"$rows")" -eq 21 ] || fail "digits: $(wc -l <<<"$rows") matrix rows"
grep -qvE '^[#.]{21}$' <<<"$rows" && fail "digits: a matrix row is not 21 modules of # and ."
first=$(sed -n 1p <<<"$rows")
[ "${first:0:8}" = "#######." ] && [ "${first:13:8}" = ".#######" ] || fail "digits: finder rows '$first'"
[ "$(sed -n 14p <<<"$rows" | cut -c9)" = "#" ] || fail "digits: the dark module at (8, 13)"
[ "$(sed -n 8p <<<"$rows" | cut -c1-8)" = "........" ] || fail "digits: separator row"
[ "$(sed -n 7p <<<"$rows" | cut -c9-13)" = "#.#.#" ] || fail "digits: timing row"
[ "$(jpeg_frame "$WORK/digits.jpg")" = "21 21 baseline" ] || fail "digits: JPEG frame $(jpeg_frame "$WORK/digits.jpg")"
# Only the JPEG is written: the .bmp step stays in a private temporary folder.
[ -e "$WORK/digits.bmp" ] && fail "digits: a .bmp was left beside the picture"

# --- size and margin: a version-1 symbol with a margin of 4 is 29 x 29 before scaling
"$CLI" qr 0123456789 -o "$WORK/scaled.jpg" --size 200 --margin 4 > "$WORK/out.txt" || fail "scaled: exit status $?"
grep -q "scaled.jpg" "$WORK/out.txt" || fail "scaled: no report of the file written"
[ "$(jpeg_frame "$WORK/scaled.jpg")" = "200 200 baseline" ] || fail "scaled: JPEG frame $(jpeg_frame "$WORK/scaled.jpg")"
expect_scan "$WORK/scaled.jpg" "0123456789"
"$CLI" qr 0123456789 -o "$WORK/margin.jpg" --margin 4 > /dev/null || fail "margin: exit status $?"
[ "$(jpeg_frame "$WORK/margin.jpg")" = "29 29 baseline" ] || fail "margin: JPEG frame $(jpeg_frame "$WORK/margin.jpg")"

# --- Japanese text goes in as CP932 (Kanji mode); other text as UTF-8
"$CLI" qr "日本語のテキスト 2024" -o "$WORK/kanji.jpg" --size 300 --margin 4 > /dev/null || fail "kanji: exit status $?"
expect_scan "$WORK/kanji.jpg" "$(printf '\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67 2024')"
"$CLI" qr "Ωmega ✓ 😀" -o "$WORK/utf8.jpg" --size 300 --margin 4 > /dev/null || fail "utf8: exit status $?"
expect_scan "$WORK/utf8.jpg" "Ωmega ✓ 😀"

# --- 1023 bytes is the longest text: version 26 at level M
long=$(printf 'a%.0s' $(seq 1023))
out=$("$CLI" qr "$long" -o "$WORK/long.jpg" --matrix --margin 4) || fail "long: exit status $?"
[ "$(sed -n 1p <<<"$out")" = "version 26" ] || fail "long: $(sed -n 1p <<<"$out")"
[ "$(jpeg_frame "$WORK/long.jpg")" = "129 129 baseline" ] || fail "long: JPEG frame $(jpeg_frame "$WORK/long.jpg")"
kanji511=$(printf '日%.0s' $(seq 511))
"$CLI" qr "$kanji511" -o "$WORK/k511.jpg" > /dev/null || fail "511 Kanji (1022 bytes): exit status $?"

# --- refusals: exit status 1 and a message on stderr
refuse() {
    local name="$1"
    shift
    "$CLI" qr "$@" > "$WORK/refused.out" 2> "$WORK/refused.err"
    local status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
    [ -s "$WORK/refused.err" ] || fail "$name: no message on stderr"
    [ -e "$WORK/refused.jpg" ] && fail "$name: a picture was written"
    rm -f "$WORK/refused.jpg" "$WORK/refused.bmp"
}
refuse "empty text" "" -o "$WORK/refused.jpg"
refuse "1024 bytes" "${long}b" -o "$WORK/refused.jpg"
refuse "512 Kanji (1024 bytes)" "${kanji511}日" -o "$WORK/refused.jpg"
refuse "size 0" ABC -o "$WORK/refused.jpg" --size 0
refuse "negative size" ABC -o "$WORK/refused.jpg" --size -5
refuse "negative margin" ABC -o "$WORK/refused.jpg" --margin -1
refuse "huge margin" ABC -o "$WORK/refused.jpg" --margin 100000
refuse "unwritable output" ABC -o "$WORK/no-such-folder/refused.jpg"
# Fewer pixels than the symbol's modules and margins cannot be read: "ABC" is version 1, 21
# modules; version 2 (25 modules) holds 26 to 47 alphanumeric characters at level M.
refuse "size below the modules" ABC -o "$WORK/refused.jpg" --size 20
refuse "size below the modules and margins" ABCDEFGHIJKLMNOPQRSTUVWXYZ -o "$WORK/refused.jpg" --size 4 --margin 4
grep -qx "quorvant-cli qr: --size 4 is smaller than the 25-module symbol with its margins: at least 33 pixels" \
    "$WORK/refused.err" || fail "size below the modules: $(cat "$WORK/refused.err")"
"$CLI" qr ABC -o "$WORK/exact.jpg" --size 25 --margin 2 > /dev/null || fail "size of exactly the modules and margins: exit status $?"
[ "$(jpeg_frame "$WORK/exact.jpg")" = "25 25 baseline" ] || fail "exact: JPEG frame $(jpeg_frame "$WORK/exact.jpg")"
"$CLI" qr "" -o "$WORK/x.jpg" 2>&1 >/dev/null | grep -q "empty" || fail "empty text: the message does not say so"

# --- a missing output option is a usage error
"$CLI" qr ABC > /dev/null 2>&1
[ $? -eq 2 ] || fail "missing -o: expected usage status 2"
for bad in "--size 4x" "--size ''" "--margin two"; do
    eval "\"\$CLI\" qr ABC -o \"\$WORK/usage.jpg\" $bad" > /dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "qr $bad: expected usage status 2, got $status"
    [ -e "$WORK/usage.jpg" ] && fail "qr $bad: a picture was written"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "qr: all checks passed"
