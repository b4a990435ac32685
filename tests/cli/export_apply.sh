#!/bin/bash
# The round trip through export and apply: the generated fixture movies (export_apply.py) and
# the shared corpus in folder mode.
# The corpus part runs in folder mode and stays well under a minute on two cores.
#   export_apply.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
GENERATOR=$(dirname "$CLI")/make_fixture_movies
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH/work"
"$GENERATOR" "$SCRATCH/fixtures" >/dev/null || { echo "FAIL: cannot make the fixtures with $GENERATOR"; exit 1; }
/usr/bin/python3 "$(dirname "$0")/export_apply.py" "$CLI" "$SCRATCH/work" "$SCRATCH/fixtures"
fixtures=$?

# ---- the shared corpus: every movie exported, then applied again in folder mode with nothing
# changed (its PO file untranslated), is its plain rebuild ----
CORPUS=${QUORVANT_CORPUS_DIR:-}/movies
if [ -z "${QUORVANT_CORPUS_DIR:-}" ] || [ ! -d "$CORPUS" ]; then
    echo "corpus: not here, skipped"
    exit "$fixtures"
fi
mkdir -p "$SCRATCH/plain"
failures=0
[ "$fixtures" -eq 0 ] || failures=1
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$CLI" export --in-dir "$CORPUS" --out-dir "$SCRATCH/exports" --texts-po texts.po >/dev/null 2>"$SCRATCH/export.err"
echo "export: $(grep 'movies,' "$SCRATCH/export.err" || tail -n 1 "$SCRATCH/export.err")"
# A plain rebuild of each movie, two at a time; a movie that cannot be read leaves no file.
find "$CORPUS" -maxdepth 1 -type f -iname '*.swf' -print0 |
    xargs -0 -P 2 -n 16 sh -c 'cli=$1; out=$2; shift 2; for m; do n=$(basename "$m"); "$cli" apply "$m" -o "$out/${n%.*}.swf" >/dev/null 2>&1; done' sh "$CLI" "$SCRATCH/plain"
"$CLI" apply --in-dir "$CORPUS" --manifest "$SCRATCH/exports" --po texts.po --out-dir "$SCRATCH/applied" \
    >/dev/null 2>"$SCRATCH/apply.err"
echo "apply: $(tail -n 2 "$SCRATCH/apply.err" | grep 'movies,' || tail -n 1 "$SCRATCH/apply.err")"

count=0
for movie in "$CORPUS"/*; do
    case "${movie,,}" in *.swf) ;; *) continue ;; esac
    [ -f "$movie" ] || continue
    name=$(basename "$movie")
    stem=${name%.*}
    count=$((count + 1))
    if [ -f "$SCRATCH/plain/$stem.swf" ]; then
        if [ ! -f "$SCRATCH/applied/$stem.swf" ]; then
            fail "$name: a plain rebuild writes it, the round trip does not ($(grep -F "$name" "$SCRATCH/apply.err" | head -n 1))"
        elif ! cmp -s "$SCRATCH/plain/$stem.swf" "$SCRATCH/applied/$stem.swf"; then
            fail "$name: the round trip differs from a plain rebuild"
        fi
    elif [ -f "$SCRATCH/applied/$stem.swf" ]; then
        fail "$name: a plain rebuild fails, the round trip writes it"
    fi
done
[ "$count" -gt 0 ] || fail "no movies in $CORPUS"
echo "corpus: $count movies, $(ls "$SCRATCH/plain" | wc -l) rebuilt"
if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "round trip: all checks passed"
