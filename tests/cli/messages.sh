#!/usr/bin/env bash
# The command line's messages: English lines that name the movie or the item and its file, the
# editor's texts only under --strict and in the JSON (with a code and the English beside
# them), and the Japanese catalogue for LANG=ja_JP.UTF-8 in the build tree and installed.
#   messages.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -uo pipefail

cli=$1
work=$2
generator=$(dirname "$cli")/make_fixture_movies
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$generator" fx || { echo "FAIL: cannot make the fixtures with $generator"; exit 1; }
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
run() {
    "$cli" "$@" >out.txt 2>err.txt
    status=$?
}
expect_status() {
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1 (stderr: $(cat err.txt))"
}
# The line after the line $1 in err.txt is $2.
follows() {
    grep -A1 -xF -- "$1" err.txt | tail -n +2 | head -n 1 | grep -qxF -- "$2"
}

# ---- fixtures: sounds written by Python's wave module, a GIF by hand ----
python3 - <<'PY' || { echo "FAIL: cannot write the WAV files"; exit 1; }
import struct, wave
with wave.open("tone.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"\0\0" * 2205)
# 65535 channels: a header wave would not write; one frame of silence.
channels = 65535
data = b"\0" * (channels * 2)
fmt = struct.pack("<HHIIHH", 1, channels, 44100, (44100 * channels * 2) & 0xFFFFFFFF, (channels * 2) & 0xFFFF, 16)
with open("wide.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)
PY
printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b' >dot.gif

# ---- DefineShape2: a note in list, nothing in apply, whose --fit scales those fills ----
run list fx/warnings.swf
grep -qx "quorvant-cli list: fx/warnings.swf: note: the movie holds DefineShape2 shapes; the editor does not fit their bitmap fills to a picture of another size (apply's --fit does)" err.txt ||
    fail "list: DefineShape2 note: $(cat err.txt)"
for fit in adopt keep "keep --strict"; do
    # shellcheck disable=SC2086
    run apply fx/warnings.swf -o w.swf --fit $fit
    expect_status 0 "apply --fit $fit"
    grep -q 'DefineShape2' err.txt && fail "apply --fit $fit: DefineShape2 warning shown: $(cat err.txt)"
    grep -qx 'quorvant-cli apply: fx/warnings.swf: warning: the movie holds streaming sound, which cannot be replaced' err.txt ||
        fail "apply --fit $fit: the other warnings: $(cat err.txt)"
done
# The dry run's JSON keeps every editor text; beside each its code and English, and the
# command line's own lines with the code "cli".
run apply fx/warnings.swf --dry-run --json --url 99=http://x/
expect_status 1 "dry run with an unlisted button"
python3 - out.txt <<'PY' || fail "dry-run JSON messages"
import json, sys
d = json.load(open(sys.argv[1]))
m, details = d["messages"], d["messageDetails"]
assert all(isinstance(x, str) for x in m), m
assert [x["text"] for x in details] == m, (m, details)
codes = [x["code"] for x in details]
assert "DefineShape2が含まれています。\n異なる画像サイズへの変換は正しく行われません。" in m, m
assert "analysis.define-shape2" in codes and "analysis.streaming-sound" in codes, codes
last = details[-1]
assert last["code"] == "cli" and last["english"] == last["text"] == "quorvant-cli apply: the dry run failed: this apply would be refused, and write nothing", last
PY

# ---- a record of the movie is named: a DefineBitsLossless of 2 x 2 whose zlib data is no
# zlib stream (header 12 bytes with a 1-byte RECT; the record; End) ----
printf 'FWS\x06\x1c\x00\x00\x00\x00\x00\x0c\x01\x00\x0b\x05\x01\x00\x05\x02\x00\x02\x00\x78\x9c\xff\xff\x00\x00' >badzlib.swf
run list badzlib.swf
expect_status 0 "bitmap with broken zlib data"
[ "$(cat err.txt)" = 'quorvant-cli list: badzlib.swf: bitmap 1: its zlib data is corrupt or cut short' ] ||
    fail "broken zlib data: $(cat err.txt)"
run list badzlib.swf --json
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["messages"] == ["ZLIBの展開に失敗しました。"], d["messages"]; assert d["messageDetails"] == [{"text": "ZLIBの展開に失敗しました。", "code": "zlib.inflate-failed", "english": "bitmap 1: its zlib data is corrupt or cut short"}], d["messageDetails"]' out.txt ||
    fail "broken zlib data in the JSON"

# ---- --strict: a refused file is named for what it is, the editor's text after the line ----
run apply fx/sample.swf -o none.swf --strict --sound 5=tone.wav
expect_status 1 "WAV under --strict"
follows 'quorvant-cli apply: sound 5 (tone.wav): a WAV file; only MP3 is taken as it is' '未対応のMPEGフォーマットです。' ||
    fail "WAV under --strict: $(cat err.txt)"
run apply fx/sample.swf -o none.swf --strict --image 1=dot.gif
expect_status 1 "GIF under --strict"
follows 'quorvant-cli apply: bitmap 1 (dot.gif): a GIF file; only JPEG and PNG pictures are taken as they are' \
    'JPEGまたはPNG画像以外は対応していません。' || fail "GIF under --strict: $(cat err.txt)"
# Without --strict the same files are converted.
run apply fx/sample.swf -o tone.swf --sound 5=tone.wav
expect_status 0 "WAV converted"
grep -qx 'quorvant-cli apply: sound 5: tone.wav is a WAV sound of 22050 Hz, mono: encoded as MP3 at 64 kbit/s' err.txt ||
    fail "WAV conversion line: $(cat err.txt)"
# A WAV that libsndfile cannot read is said to be one.
run apply fx/sample.swf -o none.swf --sound 5=wide.wav
expect_status 1 "WAV of 65535 channels"
grep -q '^quorvant-cli apply: sound 5: wide.wav is a WAV file that cannot be decoded (' err.txt ||
    fail "WAV of 65535 channels: $(cat err.txt)"
grep -qi 'MPEG' err.txt && fail "WAV of 65535 channels: an MPEG message: $(cat err.txt)"
[ -e none.swf ] && fail "a refused sound wrote a movie"

# ---- the Japanese catalogue ----
source_dir=${QUORVANT_SOURCE_DIR:-}
if [ -n "$source_dir" ] && command -v xgettext >/dev/null && command -v msgcmp >/dev/null; then
    # Every text the command line translates has its Japanese.
    # Every text the command line translates, in every file of it, has its Japanese.
    xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=N_ -o texts.pot "$source_dir"/cli/*.cpp \
        "$source_dir"/cli/*.h && msgcmp "$source_dir/po/ja.po" texts.pot 2>msgcmp.txt ||
        fail "po/ja.po lacks texts: $(cat msgcmp.txt)"
    # The command line's own sentences are in it, not only the core's messages.
    for text in 'wrote %s (%s x %s pixels, version %s)' '%s movies, %s ok, %s failed' \
        '%s: the file is cut short: the header says %s bytes, the file has %s'; do
        grep -qxF "msgid \"$text\"" texts.pot || fail "not extracted for the catalogue: $text"
    done
else
    echo "skipped: the catalogue's completeness (no QUORVANT_SOURCE_DIR or no xgettext)"
fi
if locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
    ja() { LANG=ja_JP.UTF-8 "$@" >out.txt 2>err.txt; status=$?; }
    ja "$cli" apply fx/sample.swf -o none.swf --url 6=http://
    expect_status 1 "Japanese: refused URL"
    [ "$(cat err.txt)" = "$(printf 'quorvant-cli apply: ボタン 6 のURL: 空か、「http://」だけです\nquorvant-cli apply: 何も書き出していません')" ] ||
        fail "Japanese from the build tree: $(cat err.txt)"
    # Under --strict the editor's text follows the Japanese line as it does the English one.
    ja "$cli" apply fx/sample.swf -o none.swf --strict --sound 5=tone.wav
    follows 'quorvant-cli apply: サウンド 5 (tone.wav): WAVファイルです。そのまま使えるのはMP3だけです' '未対応のMPEGフォーマットです。' ||
        fail "Japanese under --strict: $(cat err.txt)"
    # The JSON's English stays English.
    ja "$cli" list fx/warnings.swf --json
    grep -q '警告: ムービーにストリーミングサウンドがあり、置き換えられません' err.txt || fail "Japanese list: $(cat err.txt)"
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert "warning: the movie holds streaming sound, which cannot be replaced" in [m["english"] for m in d["messageDetails"]]' out.txt ||
        fail "Japanese list: the JSON's english is not English"
    # The command line's own lines, a sample of each sub-command: the expected Japanese is
    # written here by hand, the numbers worked out from the fixtures.
    printf 'FWS\x06\x00\x01\x00\x00' >short.swf  # says 256 bytes, has 8
    printf 'not a movie' >text.swf
    mkdir -p batch && cp fx/sample.swf batch/a.swf && cp text.swf batch/b.swf
    while IFS='|' read -r stream expected args; do
        # shellcheck disable=SC2086
        ja "$cli" $args
        file=err.txt
        [ "$stream" = out ] && file=out.txt
        grep -qxF -- "$expected" "$file" || fail "Japanese: $args: expected \"$expected\", got: $(cat out.txt err.txt)"
    done <<'CASES'
err|quorvant-cli list: short.swf: ファイルが途中で切れています。ヘッダーでは 256 バイトですが、ファイルは 8 バイトです|list short.swf
err|quorvant-cli urls: text.swf はSWFムービーではありません|urls text.swf
err|quorvant-cli strings: short.swf: ファイルが途中で切れています。ヘッダーでは 256 バイトですが、ファイルは 8 バイトです|strings short.swf
err|quorvant-cli fonts: text.swf はSWFムービーではありません|fonts text.swf
err|quorvant-cli convert: text.swf はSWFムービーではありません|convert text.swf -o c.swf --compress zlib
err|quorvant-cli qr: --size にはピクセル数を整数で指定してください（「x」は整数ではありません）|qr a --size x -o q.jpg
err|quorvant-cli qr: --size 4 は、余白を含めた 21 モジュールのシンボルより小さい値です。29 ピクセル以上にしてください|qr a --size 4 --margin 4 -o q.jpg
out|q.jpg を書き出しました（21 x 21 ピクセル、バージョン 1）|qr a -o q.jpg
err|quorvant-cli preview: 出力先の名前は .png か .bmp で終わる必要があります: p.gif|preview fx/sample.swf 0 -o p.gif
err|quorvant-cli preview: インデックス 99 のビットマップはありません。ムービーにあるビットマップは 2 個です|preview fx/sample.swf 99 -o p.png
err|quorvant-cli diff: 比較するのは2つのムービーです: diff A B|diff fx/sample.swf
err|quorvant-cli export: text.swf はSWFムービーではありません|export text.swf -o exp
err|quorvant-cli apply: text.swf はSWFムービーではありません|apply text.swf -o none.swf --url 6=http://x/
err|quorvant-cli apply: 警告: URLの規則に合うget-URLアクションはありません|apply fx/sample.swf -o x.swf --url-replace zzz:=y
err|quorvant-cli apply: --url-replace は FROM=TO の形で指定してください（「zzz」ではありません）|apply fx/sample.swf -o x.swf --url-replace zzz
err|quorvant-cli export: ムービー 2 件: 成功 1 件、失敗 1 件|export --in-dir batch --out-dir bexp
err|quorvant-cli export: 失敗: b.swf|export --in-dir batch --out-dir bexp2
err|quorvant-cli: サブコマンド「foo」はありません。サブコマンドは apply, convert, diff, export, fonts, list, preview, qr, render, strings, texts, urls です（--help を参照）|foo
CASES
    # The convert line names the file, its bytes and the compression.
    ja "$cli" convert fx/sample.swf -o c.swf --compress none
    size=$(stat -c %s c.swf)
    grep -qx "c.swf を書き出しました（$size バイト、圧縮 none。元のムービーは FWS、非圧縮で $size バイト）" out.txt ||
        fail "Japanese convert line: $(cat out.txt)"
    # A folder of JSON lines keeps every text English, the children's lines too.
    ja "$cli" apply --in-dir batch --manifest bexp --out-dir bout --dry-run --json
    python3 - out.txt <<'PY' || fail "Japanese folder JSON lines are not English: $(cat out.txt)"
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
bad = [r for r in rows if not r.get("ok", True)]
assert bad, rows
# The editor's own texts stay as they are; the English beside them and the command
# line's lines are English.
lines = [d for r in bad for d in r["messageDetails"] if d["code"] == "cli"]
assert lines, bad
for r in bad:
    for d in r["messageDetails"]:
        assert d["english"].isascii(), d
        assert d["code"] != "cli" or d["text"].isascii(), d
PY
    # libgettextpo's own Japanese comes in UTF-8, not as question marks.
    printf 'msgid "a\nmsgstr' >bad.po
    ja "$cli" apply fx/sample.swf -o none.swf --po bad.po
    grep -q '^quorvant-cli apply: cannot read the PO file bad.po: bad.po:2: ' err.txt && ! grep -q '??' err.txt ||
        fail "Japanese from libgettextpo: $(cat err.txt)"
    # A dry run's JSON carries the lines apply says: they are English.
    ja "$cli" apply text.swf --dry-run --json --url 6=http://x/
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); l=[x for x in d["messageDetails"] if x["code"] == "cli"]; assert l and all(x["text"] == x["english"] and x["english"].isascii() for x in l), d' out.txt ||
        fail "Japanese apply --dry-run --json: $(cat out.txt)"
    # The JSON's error stays English.
    ja "$cli" urls short.swf --json
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["error"] == "short.swf: the file is cut short: the header says 256 bytes, the file has 8", d' out.txt ||
        fail "Japanese urls --json error: $(cat out.txt)"
    # Installed: the program in PREFIX/bin finds PREFIX/share/locale.
    catalogue=$(dirname "$cli")/locale/ja/LC_MESSAGES/quorvant-cli.mo
    mkdir -p prefix/bin prefix/share/locale/ja/LC_MESSAGES alone
    cp "$cli" prefix/bin/ && cp "$catalogue" prefix/share/locale/ja/LC_MESSAGES/ || fail "no catalogue at $catalogue"
    ja prefix/bin/quorvant-cli apply fx/sample.swf -o none.swf --url 6=http://
    grep -qx 'quorvant-cli apply: ボタン 6 のURL: 空か、「http://」だけです' err.txt || fail "Japanese when installed: $(cat err.txt)"
    # Without a catalogue the lines stay English.
    cp "$cli" alone/
    ja alone/quorvant-cli apply fx/sample.swf -o none.swf --url 6=http://
    grep -qx 'quorvant-cli apply: the URL of button 6: it is empty or only "http://"' err.txt ||
        fail "English without a catalogue: $(cat err.txt)"
else
    echo "skipped: the Japanese messages (no ja_JP.UTF-8 locale; scripts/install-deps.sh generates it)"
fi
LANG=C "$cli" list short.swf 2>err.txt
grep -qx 'quorvant-cli list: short.swf: the file is cut short: the header says 256 bytes, the file has 8' err.txt ||
    fail "English under LANG=C: $(cat err.txt)"
LANG=C.UTF-8 "$cli" apply fx/sample.swf -o none.swf --url 6=http:// 2>err.txt
grep -qx 'quorvant-cli apply: the URL of button 6: it is empty or only "http://"' err.txt || fail "English: $(cat err.txt)"

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all message checks passed"
