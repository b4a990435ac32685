#!/usr/bin/env bash
# quorvant-cli apply over a fixture movie written byte by byte here: one bitmap, one sound,
# one button with a get-URL action and one edit text. Expected records are worked out from
# the SWF format by hand.
set -uo pipefail

cli=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Hex of a whole file, no spaces.
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# Runs the CLI; status in $status, output in out.txt and err.txt.
run() {
    "$cli" "$@" >out.txt 2>err.txt
    status=$?
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1 (stderr: $(cat err.txt))"
}

# ---- fixtures ----
# A header-only baseline JPEG, 32 x 16: SOI, SOF0 (length 11, precision 8, 16 lines,
# 32 samples, one component), EOI.
jpeg='\xff\xd8\xff\xc0\x00\x0b\x08\x00\x10\x00\x20\x01\x01\x11\x00\xff\xd9'
# A complete baseline JPEG of that size, 142 bytes: SOI; DQT (table 0, all 1); SOF0 as above;
# a DC and an AC Huffman table of one 1-bit code each (DC category 0, AC end-of-block); SOS;
# 8 blocks of two 0 bits (DC difference 0, end of block); EOI. Every pixel is grey 128.
{
    printf '\xff\xd8\xff\xdb\x00\x43\x00'
    head -c 64 /dev/zero | tr '\0' '\1'
    printf '\xff\xc0\x00\x0b\x08\x00\x10\x00\x20\x01\x01\x11\x00'
    printf '\xff\xc4\x00\x14\x00\x01'
    head -c 16 /dev/zero
    printf '\xff\xc4\x00\x14\x10\x01'
    head -c 16 /dev/zero
    printf '\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x00\x00\xff\xd9'
} >new.jpg
# Cut short inside the entropy-coded data, and a frame header of 65000 x 65000 with no data.
head -c 139 new.jpg >cut.jpg
printf '\xff\xd8\xff\xc0\x00\x0b\x08\xfd\xe8\xfd\xe8\x01\x01\x11\x00\xff\xd9' >huge.jpg
# The same with a progressive frame header.
printf '\xff\xd8\xff\xc2\x00\x0b\x08\x00\x10\x00\x20\x01\x01\x11\x00\xff\xd9' >progressive.jpg
# A 2 x 1 truecolour PNG (red, blue).
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\x00\x04\xff\x01\x07\x00\x01\xff\xe2\x23\x9e\x59\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' >new.png
# Two MPEG-1 Layer III frames, 128 kbit/s, 44100 Hz, joint stereo: 417 bytes each.
for _ in 1 2; do
    printf '\xff\xfb\x90\x64'
    head -c 413 /dev/zero
done >new.mp3

{
    # Header: FWS, version 6, a wrong file length, a 1-byte RECT (n = 0), 12 fps, 1 frame.
    printf 'FWS\x06\x00\x00\x00\x00\x00\x00\x0c\x01\x00'
    # DefineBitsJPEG2 (21), 19 bytes: id 1 and the JPEG above.
    printf '\x53\x05\x01\x00'
    printf "$jpeg"
    # DefineSound (14), 11 bytes: id 2, ADPCM 22050 Hz mono, 0 samples, 4 data bytes.
    printf '\x8b\x03\x02\x00\x1a\x00\x00\x00\x00\x00\x00\x00\x00'
    # DefineButton2 (34), 25 bytes: id 3, ActionOffset 3, no records, one condition with
    # ActionGetURL "http://a/" and an empty target.
    printf '\x99\x08\x03\x00\x00\x03\x00\x00\x00\x00\x08\x00\x83\x0b\x00http://a/\x00\x00\x00'
    # DefineEditText (37), 21 bytes: id 4, bounds 0..2000 x 0..400, HasText and HasFont,
    # font 1 at 240 twips, variable "v", text "old".
    printf '\x55\x09\x04\x00\x60\x00\x3e\x80\x00\x0c\x80\x81\x00\x01\x00\xf0\x00v\x00old\x00'
    # ShowFrame, End.
    printf '\x40\x00\x00\x00'
} >movie.swf

# ---- every kind at once ----
run apply movie.swf -o out.swf --image 1=new.jpg --sound 2=new.mp3 --url 3=http://b.example/ --text 4=new
expect_status 0 "apply of every kind"
grep -q '^bitmap 1: new.jpg (JPEG, 32 x 16)$' out.txt || fail "bitmap line missing: $(cat out.txt)"
grep -q '^sound 2: new.mp3 (MP3, 44100 Hz, stereo)$' out.txt || fail "sound line missing"
grep -q '^URL of button 3: http://b.example/$' out.txt || fail "URL line missing"
grep -q '^text 4: "new"$' out.txt || fail "text line missing"
grep -q '^wrote out.swf' out.txt || fail "wrote line missing"
[ -s err.txt ] && fail "unexpected messages: $(cat err.txt)"

if [ -f out.swf ]; then
    h=$(hex out.swf)
    size=$(stat -c %s out.swf)
    length=$(printf '%08x' "$size")
    # The file length, little-endian, at offset 4.
    [ "${h:8:8}" = "${length:6:2}${length:4:2}${length:2:2}${length:0:2}" ] || fail "file length field ${h:8:8} for $size bytes"
    # DefineBitsJPEG2, long header, 148 bytes: id, FF D9 FF D8, the file.
    [[ $h == *"7f05940000000100ffd9ffd8$(hex new.jpg)"* ]] || fail "JPEG record"
    # DefineSound, long header, 843 bytes: id 2, flags 2F, 2 x 1152 samples, SeekSamples 0, frames.
    [[ $h == *"bf034b0300000200""2f""00090000""0000""fffb9064"* ]] || fail "sound record"
    # DefineButton2, 33 bytes, with the new URL and a GetURL length of 19.
    [[ $h == *"a10803000003000000000800831300687474703a2f2f622e6578616d706c652f000000"* ]] || fail "button record"
    # DefineEditText, 21 bytes: the bounds kept (the text fits: 3 display cells of half the
    # font height and the 2-pixel gutters, 440 twips), text "new".
    [[ $h == *"5509040060003e80000c8081000100f00076006e657700"* ]] || fail "edit text record"
    [[ $h == *"40000000" ]] || fail "ShowFrame and End at the end"
else
    fail "out.swf not written"
fi
# The editor's width rule on request: bounds 0..720 (3 cells of 240 twips).
run apply movie.swf -o cells.swf --text 4=new --text-width cells
expect_status 0 "apply --text-width cells"
[[ $(hex cells.swf) == *"5509040058005a0000c80081000100f00076006e657700"* ]] || fail "edit text record with --text-width cells"

# ---- a PNG picture and a QR code ----
run apply movie.swf -o png.swf --image 1=new.png
expect_status 0 "PNG picture"
grep -q '^bitmap 1: new.png (PNG, 2 x 1)$' out.txt || fail "PNG line: $(cat out.txt) $(cat err.txt)"
# DefineBitsLossless (20): id 1, format 5, width 2, height 1, then zlib data.
[ -f png.swf ] && { [[ $(hex png.swf) == *"01000502000100"* ]] || fail "lossless record"; }

run apply movie.swf -o qr.swf --qr '1=Quorvant,48,2'
expect_status 0 "QR picture"
grep -q '^bitmap 1: QR code of "Quorvant" (JPEG, 48 x 48)$' out.txt || fail "QR line: $(cat out.txt) $(cat err.txt)"
# "\," is a comma of the text and "\\" a backslash; the fields after the text are numbers.
run apply movie.swf -o qr2.swf --qr '1=a\,b\\c,32'
expect_status 0 "QR text with an escaped comma and backslash"
grep -q '^bitmap 1: QR code of "a,b\\c" (JPEG, 32 x 32)$' out.txt || fail "QR escapes: $(cat out.txt) $(cat err.txt)"
for value in '1=a,b' '1=a,32,x' '1=a,,2' '1=a,32,' '1=a,32,2,4'; do
    run apply movie.swf -o qr3.swf --qr "$value"
    expect_status 2 "--qr $value"
    [ -e qr3.swf ] && fail "--qr $value: a movie was written"
done
grep -q 'is not a number\|write \\, for a comma' err.txt || fail "--qr usage message: $(cat err.txt)"
# A picture smaller than the symbol's modules cannot be read: version 1 has 21, version 2 25.
printf 'old output' >kept.swf
run apply movie.swf -o kept.swf --qr '1=a'
expect_status 1 "QR picture of the bitmap's smaller side (16 < 21 modules)"
grep -q "the bitmap's smaller side 16 is smaller than the 21-module symbol with its margins: at least 21 pixels" err.txt ||
    fail "QR default size too small: $(cat err.txt)"
run apply movie.swf -o kept.swf --qr '1=https://a.example/?x=1,2'
expect_status 1 "QR picture of 2 pixels"
grep -q "the size 2 is smaller than the 25-module symbol with its margins: at least 25 pixels" err.txt ||
    fail "QR size too small: $(cat err.txt)"
run apply movie.swf -o kept.swf --qr '1=a,24,2'
expect_status 1 "QR picture of 24 pixels with margins of 2"
grep -q "the size 24 is smaller than the 21-module symbol with its margins: at least 25 pixels" err.txt ||
    fail "QR size with margins too small: $(cat err.txt)"
[ "$(cat kept.swf)" = "old output" ] || fail "a refused QR picture changed the output"

# ---- refusals write nothing ----
printf 'old output' >kept.swf
run apply movie.swf -o kept.swf --strict --image 1=progressive.jpg --url 3=http://c/
expect_status 1 "progressive JPEG under --strict"
# Under --strict the editor's text follows the English line that names the item and its file.
grep -A1 -x 'quorvant-cli apply: bitmap 1 (progressive.jpg): a progressive JPEG file; only baseline JPEGs are taken as they are' err.txt |
    grep -qx 'プログレッシブ形式のJPEGファイルは変換できません。' || fail "progressive message: $(cat err.txt)"
[ "$(cat kept.swf)" = "old output" ] || fail "a refused apply changed the output"
# Without --strict it is transcoded, but this one has no scan to transcode.
run apply movie.swf -o kept.swf --image 1=progressive.jpg
expect_status 1 "progressive JPEG without picture data"
grep -q '^quorvant-cli apply: bitmap 1: progressive.jpg is a progressive JPEG that cannot be read' err.txt ||
    fail "transcoding message: $(cat err.txt)"
[ "$(cat kept.swf)" = "old output" ] || fail "a failed conversion changed the output"

# Pictures that do not decode to their last pixel.
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63' >cut.png
for picture in cut.jpg huge.jpg cut.png; do
    run apply movie.swf -o none.swf --image 1=$picture
    expect_status 1 "picture that does not decode: $picture"
    grep -q "bitmap 1 ($picture) is refused: the .* \(does not decode\|is cut short\)" err.txt ||
        fail "decode refusal of $picture: $(cat err.txt)"
    [ -e none.swf ] && fail "output written for $picture"
done

run apply movie.swf -o none.swf --image 9=new.jpg
expect_status 1 "unlisted bitmap"
grep -q 'id 9' err.txt || fail "unlisted id not named: $(cat err.txt)"
[ -e none.swf ] && fail "output written for an unlisted id"

run apply movie.swf -o none.swf --sound 2=new.jpg
expect_status 1 "not an MP3"
grep -qx 'quorvant-cli apply: sound 2 (new.jpg): not a sound file that can be read or converted' err.txt ||
    fail "MP3 message: $(cat err.txt)"
grep -q '未対応のMPEGフォーマットです。' err.txt && fail "the editor's text without --strict: $(cat err.txt)"

run apply movie.swf -o none.swf --text 4="$(head -c 256 /dev/zero | tr '\0' x)"
expect_status 1 "text over 255 bytes"
grep -q '255' err.txt || fail "length refusal: $(cat err.txt)"

run apply movie.swf -o none.swf --url 3=
expect_status 1 "empty URL"
grep -qx 'quorvant-cli apply: the URL of button 3: it is empty or only "http://"' err.txt || fail "empty URL message: $(cat err.txt)"
grep -q 'URLを正しく入力して下さい。' err.txt && fail "the editor's URL text without --strict"
[ -e none.swf ] && fail "output written after refusals"

# A version-5 movie holds CP932 text: 日本 fits, an emoji does not.
{ head -c 3 movie.swf; printf '\x05'; tail -c +5 movie.swf; } >v5.swf
run apply v5.swf -o v5out.swf --text 4=日本
expect_status 0 "CP932 text"
[ -f v5out.swf ] && { [[ $(hex v5out.swf) == *"93fa967b00"* ]] || fail "CP932 bytes of 日本"; }
run apply v5.swf -o none.swf --text 4=😀
expect_status 1 "text without a CP932 form"
grep -q 'CP932' err.txt || fail "code page refusal: $(cat err.txt)"

# A get-URL action whose target lies outside its own length: the analysis lists the URL,
# but the button cannot be rewritten, so the run fails before anything is written.
{
    head -c 13 movie.swf
    printf '\x98\x08\x03\x00\x00\x03\x00\x00\x00\x00\x08\x00\x83\x0a\x00http://a/\x00\x00'
    printf '\x40\x00\x00\x00'
} >broken-button.swf
run apply broken-button.swf -o none.swf --url 3=http://f/
expect_status 1 "button that cannot be rewritten"
grep -q 'the get-URL actions of DefineButton2 3 in frame 1 cannot be rewritten: a get-URL action at offset 0 does not end its strings' err.txt ||
    fail "unreplaced URL not reported: $(cat err.txt)"
[ -e none.swf ] && fail "output written for an item that was not replaced"

# Options may come before the movie; a later option for the same item wins.
run apply --image 1=new.png movie.swf -o order.swf --image 1=new.jpg
expect_status 0 "options before the movie"
[ "$(grep -c '^bitmap 1' out.txt)" = 1 ] || fail "one line per item: $(cat out.txt)"
grep -q '^bitmap 1: new.jpg (JPEG, 32 x 16)$' out.txt || fail "the later picture wins: $(cat out.txt)"

# ---- output that cannot be written ----
run apply movie.swf -o missing-folder/out.swf --url 3=http://d/
expect_status 1 "unwritable output"
grep -qx 'quorvant-cli apply: cannot write missing-folder/out.swf: No such file or directory' err.txt ||
    fail "unwritable output not named with its reason: $(cat err.txt)"
grep -q 'GENE01000007' err.txt && fail "the editor's file-open report on the command line: $(cat err.txt)"
# A folder and a device as the output: the path and the reason, in English only.
mkdir -p out-folder
for target in out-folder /dev/null; do
    run apply movie.swf -o "$target" --url 3=http://d/
    expect_status 1 "output $target"
    [ "$(cat err.txt)" = "quorvant-cli apply: cannot write $target: $([ "$target" = /dev/null ] && echo 'not a regular file' || echo 'Is a directory')" ] ||
        fail "output $target: $(cat err.txt)"
done
# Under --strict the editor's report comes as well.
run apply movie.swf -o out-folder --strict --url 3=http://d/
expect_status 1 "output folder under --strict"
grep -q '^GENE01000007 ' err.txt || fail "file-open report under --strict: $(cat err.txt)"

# ---- --trace before or after the sub-command: the PNG decoder's lines on stdout ----
run apply movie.swf -o quiet.swf --image 1=new.png
expect_status 0 "apply without --trace"
quiet_lines=$(wc -l <out.txt)
for order in before after; do
    if [ "$order" = before ]; then
        run --trace apply movie.swf -o traced.swf --image 1=new.png
    else
        run apply movie.swf -o traced.swf --image 1=new.png --trace
    fi
    expect_status 0 "--trace $order the sub-command"
    [ "$(wc -l <out.txt)" -gt "$quiet_lines" ] || fail "--trace $order the sub-command: no trace lines"
    cmp -s quiet.swf traced.swf || fail "--trace $order the sub-command: a different movie"
done
# With the movie on standard output, the trace lines of every picture decoded go to stderr.
"$cli" apply movie.swf -o - --image 1=new.png --trace >traced-stdout.swf 2>err.txt </dev/null
cmp -s quiet.swf traced-stdout.swf || fail "--trace with -o -: standard output is not the movie alone"
[ "$(grep -c -v -e '^bitmap 1' -e '^wrote ' err.txt)" -gt 0 ] || fail "--trace with -o -: no trace lines on stderr"

# ---- usage errors ----
run apply movie.swf --url 3=x
expect_status 2 "missing -o"
run apply movie.swf -o none.swf --url x=http://e/
expect_status 2 "malformed ID"
run apply movie.swf -o none.swf --image 70000=new.jpg
expect_status 2 "ID out of range"

# ---- a movie that cannot be read ----
run apply no-such.swf -o none.swf
expect_status 1 "missing movie"

# ---- the editor's refusal of the preset URL prefix alone; the command line's size limit ----
run apply movie.swf -o none.swf --url 3=http://
expect_status 1 "URL that is only the preset prefix"
grep -qx 'quorvant-cli apply: the URL of button 3: it is empty or only "http://"' err.txt || fail "preset-prefix URL message missing"
run apply movie.swf -o none.swf --url 3=http:// --strict
expect_status 1 "URL that is only the preset prefix, under --strict"
grep -A1 -x 'quorvant-cli apply: the URL of button 3: it is empty or only "http://"' err.txt | grep -qx 'URLを正しく入力して下さい。' ||
    fail "preset-prefix URL under --strict: $(cat err.txt)"
[ -e none.swf ] && fail "a refused URL wrote a movie"
# The fixture with a filler record of an unused tag code (1023) after it, SIZE bytes in all.
filled() {
    cat movie.swf
    filler=$(($1 - $(stat -c %s movie.swf) - 6))
    printf '\xff\xff'
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((filler & 255)) $(((filler >> 8) & 255)) $(((filler >> 16) & 255)) $(((filler >> 24) & 255)))"
    head -c "$filler" /dev/zero
}
# Over the editor's 983040 bytes: the command line takes it.
filled 983041 >large.swf
[ "$(stat -c %s large.swf)" = 983041 ] || fail "large fixture is $(stat -c %s large.swf) bytes"
run apply large.swf -o large-out.swf --text 4=x
expect_status 0 "movie over 983040 bytes"
[ "$(head -c 3 large-out.swf)" = FWS ] || fail "the movie over 983040 bytes was not rewritten"
# Over 64 MiB: refused with the size message.
filled 67108865 >large.swf
[ "$(stat -c %s large.swf)" = 67108865 ] || fail "large fixture is $(stat -c %s large.swf) bytes"
run apply large.swf -o none.swf --text 4=x
expect_status 1 "movie over 64 MiB"
grep -qx 'quorvant-cli apply: large.swf is larger than 67108864 bytes (64 MiB)' err.txt || fail "size message missing: $(cat err.txt)"
grep -q 'ファイルサイズが大きすぎます。' err.txt && fail "the editor's size text on the command line"
[ -e none.swf ] && fail "a movie over the limit was written"
rm -f large.swf large-out.swf

# ---- writing over the movie itself; no replacement copies it ----
cp movie.swf self.swf
run apply self.swf -o self.swf
expect_status 0 "apply without replacements over itself"
size=$(stat -c %s self.swf)
[ "$size" = "$(stat -c %s movie.swf)" ] || fail "self rebuild changed the size"
[ "$(hex self.swf | cut -c 17-)" = "$(hex movie.swf | cut -c 17-)" ] || fail "self rebuild changed more than the length"
run apply self.swf -o self.swf --text 4=again
expect_status 0 "apply over itself"
[[ $(hex self.swf) == *"616761696e00"* ]] || fail "text not in the rewritten movie"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "apply: all checks passed"
