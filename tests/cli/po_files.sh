#!/bin/bash
# PO files of the movies' texts: export's comments and Language header, and what apply takes
# from a translated file.
#   po_files.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
rm -rf "$2" && mkdir -p "$2"
exec /usr/bin/python3 "$(dirname "$0")/po_files.py" "$1" "$2"
