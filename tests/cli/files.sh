#!/usr/bin/env bash
# quorvant-cli and the files it reads and writes: outputs that are folders, FIFOs, links or
# read-only files, a write that runs out of room, "-o -", inputs that are not regular files,
# and the reason given when a file cannot be read or written.
#   files.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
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

# Runs the CLI with a time limit (a FIFO must never keep it waiting); $status, out.txt, err.txt.
run() {
    timeout 20 "$cli" "$@" >out.txt 2>err.txt </dev/null
    status=$?
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1 (stderr: $(cat err.txt))"
}

# The first bytes of a file as hex.
magic() { head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'; }

# The three commands that write a file, each with the extension and the magic it writes.
write_with() {
    local command=$1 target=$2
    case $command in
    apply) run apply "$sample" -o "$target" --text 11=rewritten ;;
    preview) run preview "$sample" 0 -o "$target" ;;
    qr) run qr QUORVANT -o "$target" --size 300 ;;
    esac
}
declare -A extension=([apply]=swf [preview]=png [qr]=jpg)
declare -A signature=([apply]=465753 [preview]=89504e47 [qr]=ffd8ff)

for command in apply preview qr; do
    ext=${extension[$command]}

    # ---- a folder, even an empty one, is refused and stays ----
    mkdir "folder-$command.$ext"
    write_with "$command" "folder-$command.$ext"
    expect_status 1 "$command -o FOLDER"
    [ -d "folder-$command.$ext" ] || fail "$command -o FOLDER: the folder is gone"
    [ "$(tail -n 1 err.txt)" = "quorvant-cli $command: cannot write folder-$command.$ext: Is a directory" ] ||
        fail "$command -o FOLDER: last line '$(tail -n 1 err.txt)'"

    # ---- a FIFO is refused without waiting on it ----
    mkfifo "fifo-$command.$ext"
    write_with "$command" "fifo-$command.$ext"
    expect_status 1 "$command -o FIFO"
    [ -p "fifo-$command.$ext" ] || fail "$command -o FIFO: the FIFO was replaced"
    [ "$(tail -n 1 err.txt)" = "quorvant-cli $command: cannot write fifo-$command.$ext: not a regular file" ] ||
        fail "$command -o FIFO: last line '$(tail -n 1 err.txt)'"

    # ---- a link to a regular file is written through: the link stays ----
    mkdir -p targets
    printf 'old' >"targets/real-$command.$ext"
    ln -s "targets/real-$command.$ext" "link-$command.$ext"
    write_with "$command" "link-$command.$ext"
    expect_status 0 "$command -o LINK"
    [ -L "link-$command.$ext" ] || fail "$command -o LINK: the link was replaced"
    [ "$(magic "targets/real-$command.$ext" $((${#signature[$command]} / 2)))" = "${signature[$command]}" ] ||
        fail "$command -o LINK: the link's target does not hold the new file"
    ls targets | grep -v "^real-" | grep -q . && fail "$command -o LINK: left in the target's folder: $(ls targets)"

    # ---- a link to nothing is refused and stays as it was ----
    ln -s "targets/missing-$command.$ext" "dangling-$command.$ext"
    write_with "$command" "dangling-$command.$ext"
    expect_status 1 "$command -o DANGLING"
    [ -L "dangling-$command.$ext" ] && [ ! -e "targets/missing-$command.$ext" ] ||
        fail "$command -o DANGLING: the link or its target changed"
    grep -q "cannot write dangling-$command.$ext: " err.txt || fail "$command -o DANGLING: no reason given"

    # ---- a file the user may not write is refused, not replaced ----
    if [ "$(id -u)" -ne 0 ]; then
        printf 'mine' >"readonly-$command.$ext"
        chmod 444 "readonly-$command.$ext"
        write_with "$command" "readonly-$command.$ext"
        expect_status 1 "$command -o READ-ONLY"
        [ "$(cat "readonly-$command.$ext")" = mine ] || fail "$command -o READ-ONLY: the file was replaced"
        [ "$(tail -n 1 err.txt)" = "quorvant-cli $command: cannot write readonly-$command.$ext: Permission denied" ] ||
            fail "$command -o READ-ONLY: last line '$(tail -n 1 err.txt)'"
    else
        echo "skipped: $command over a read-only file (root may write any file)"
    fi

    # ---- a write that runs out of room leaves the old file whole ----
    # A file-size limit stands in for a full disk: every write beyond it fails.
    printf 'previous content' >"full-$command.$ext"
    (
        trap '' XFSZ
        ulimit -f 2
        write_with "$command" "full-$command.$ext"
        exit "$status"
    )
    status=$?
    expect_status 1 "$command on a full disk"
    [ "$(cat "full-$command.$ext")" = "previous content" ] || fail "$command on a full disk: the old file was lost"
    [ "$(find . -maxdepth 1 -name ".full-$command*")" = "" ] || fail "$command on a full disk: a temporary file was left"
done

# The exact messages of a write that failed: the path and the reason, in English; under
# --strict the editor's report and the path come first, as the editor shows them.
mkdir out-folder.swf
run apply "$sample" -o out-folder.swf --text 11=x
echo 'quorvant-cli apply: cannot write out-folder.swf: Is a directory' >expected.txt
cmp -s err.txt expected.txt || fail "apply into a folder: stderr is $(cat err.txt)"
grep -q . out.txt && fail "apply into a folder: said on stdout $(cat out.txt)"
run apply "$sample" -o out-folder.swf --text 11=x --strict
cat >expected.txt <<'EOF'
GENE01000007 ファイルが開けませんでした。ファイルリストを絶対パスで記述してみてください。
あるいは、出力フォルダや作業フォルダの設定などを確認してください。
out-folder.swf
quorvant-cli apply: cannot write out-folder.swf: Is a directory
EOF
cmp -s err.txt expected.txt || fail "apply --strict into a folder: stderr is $(cat err.txt)"
grep -q . out.txt && fail "apply into a folder: said on stdout $(cat out.txt)"

# ---- "-o -": the movie goes to standard output, the report to stderr ----
timeout 20 "$cli" apply "$sample" -o - --text 11=stdout >stdout.swf 2>err.txt
status=$?
expect_status 0 "apply -o -"
"$cli" apply "$sample" -o file.swf --text 11=stdout >/dev/null 2>&1
cmp -s stdout.swf file.swf || fail "apply -o -: standard output is not the movie written to a file"
grep -q '^wrote standard output' err.txt || fail "apply -o -: the report is not on stderr: $(cat err.txt)"
[ -e ./- ] && fail "apply -o -: a file named - was written"

# ---- inputs that are not regular files are refused at once ----
mkfifo input.fifo
run list input.fifo
expect_status 1 "list FIFO"
grep -q 'GENE01000007' err.txt && fail "list FIFO: the editor's file-open report: $(cat err.txt)"
[ "$(tail -n 1 err.txt)" = "quorvant-cli list: cannot read input.fifo: not a regular file" ] ||
    fail "list FIFO: last line '$(tail -n 1 err.txt)'"
run preview input.fifo 0 -o never.png
expect_status 1 "preview FIFO"
run apply input.fifo -o never.swf
expect_status 1 "apply FIFO movie"
run apply "$sample" -o never.swf --image 1=input.fifo
expect_status 1 "FIFO as picture"
grep -qx 'quorvant-cli apply: bitmap 1 (input.fifo): the picture file cannot be opened' err.txt ||
    fail "FIFO as picture: no cannot-open message: $(cat err.txt)"
grep -q 'cannot read input.fifo: not a regular file' err.txt || fail "FIFO as picture: no reason: $(cat err.txt)"
run apply "$sample" -o never.swf --sound 7=input.fifo
expect_status 1 "FIFO as sound"
grep -qx 'quorvant-cli apply: sound 7 (input.fifo): the sound file cannot be opened' err.txt ||
    fail "FIFO as sound: no cannot-open message: $(cat err.txt)"
[ -e never.swf ] && fail "a refused input wrote a movie"

# A folder as a replacement file gets the cannot-open report, as a missing file does.
mkdir picture-folder.png sound-folder.mp3
run apply "$sample" -o never.swf --image 1=picture-folder.png
expect_status 1 "folder as picture"
grep -qx 'quorvant-cli apply: bitmap 1 (picture-folder.png): the picture file cannot be opened' err.txt ||
    fail "folder as picture: $(cat err.txt)"
grep -q 'cannot read picture-folder.png: Is a directory' err.txt || fail "folder as picture: no reason: $(cat err.txt)"
run apply "$sample" -o never.swf --sound 7=sound-folder.mp3
expect_status 1 "folder as sound"
grep -qx 'quorvant-cli apply: sound 7 (sound-folder.mp3): the sound file cannot be opened' err.txt ||
    fail "folder as sound: $(cat err.txt)"
grep -q 'MP3ファイルが開けません。' err.txt && fail "folder as sound: the editor's text without --strict"
run apply "$sample" -o never.swf --sound 7=sound-folder.mp3 --strict
grep -A1 -x 'quorvant-cli apply: sound 7 (sound-folder.mp3): the sound file cannot be opened' err.txt |
    grep -qx 'MP3ファイルが開けません。' || fail "folder as sound under --strict: $(cat err.txt)"
run apply "$sample" -o never.swf --image 1=missing.png
grep -q 'cannot read missing.png: No such file or directory' err.txt || fail "missing picture: no reason: $(cat err.txt)"

run list missing.swf
[ "$(tail -n 1 err.txt)" = "quorvant-cli list: cannot read missing.swf: No such file or directory" ] ||
    fail "missing movie: last line '$(tail -n 1 err.txt)'"
run list .
[ "$(tail -n 1 err.txt)" = "quorvant-cli list: cannot read .: Is a directory" ] ||
    fail "folder as movie: last line '$(tail -n 1 err.txt)'"

# ---- sizes beyond 32 bits: the real size is checked, the size error shown once ----
cp "$sample" huge.swf
if truncate -s $((4 * 1024 * 1024 * 1024 + 101)) huge.swf 2>/dev/null; then
    run list huge.swf
    expect_status 1 "a movie of 4 GiB + 101 bytes"
    [ "$(grep -c '^quorvant-cli list: huge.swf: the file is 4 GiB or larger$' err.txt)" = 1 ] ||
        fail "4 GiB + 101: the size error is not shown once: $(cat err.txt)"
    grep -qx 'quorvant-cli list: huge.swf is larger than 67108864 bytes (64 MiB)' err.txt || fail "4 GiB + 101: no size message"
    grep -q 'images:' out.txt && fail "4 GiB + 101: listed as a movie"
    rm -f huge.swf
else
    echo "skipped: a sparse file of 4 GiB (the file system takes none)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "files: all checks passed"
