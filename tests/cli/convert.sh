#!/usr/bin/env bash
# quorvant-cli apply with the pictures and sounds users have: fixtures made by PIL and
# Python's own wave and zlib modules, the written records decoded by them (convert.py).
set -uo pipefail

cli=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
for py in /usr/bin/python3 python3; do
    if "$py" -c 'import PIL.Image' 2>/dev/null; then
        exec "$py" "$here/convert.py" "$cli" "$work"
    fi
done
echo "FAIL: no Python 3 with PIL (Debian python3-pil, see scripts/install-deps.sh)"
exit 1
