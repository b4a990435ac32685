# The checks of the command-line scripts that run quorvant-cli as $CLI with its outputs in
# $SCRATCH; sourced by them. Each failure is counted in $failures.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED_STATUS ARGS...: stdout in $SCRATCH/NAME.out, stderr in $SCRATCH/NAME.err
run() {
    local name=$1 expected=$2
    shift 2
    "$CLI" "$@" >"$SCRATCH/$name.out" 2>"$SCRATCH/$name.err"
    local status=$?
    [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected ($*)"
}

# has / lacks NAME.out|NAME.err TEXT
has() { grep -qF -- "$2" "$SCRATCH/$1" || fail "$1 lacks: $2"; }
lacks() {
    if grep -qF -- "$2" "$SCRATCH/$1"; then fail "$1 holds: $2"; fi
}

# check NAME PYEXPR: PYEXPR on the JSON object d of NAME.out must be true
check() {
    /usr/bin/python3 -c "import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if ($2) else 1)" \
        "$SCRATCH/$1.out" || fail "$1: $2"
}
