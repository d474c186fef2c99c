#!/usr/bin/env bash
# Formats the C++ sources of src, tests, app and preview in place with the nearest .clang-format
# (the root one; preview/ has its own). With --check, lists the files it would change instead.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'app/*.cpp' 'app/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' \
    'preview/*.cpp' 'preview/*.h')
if [ "${1:-}" = "--check" ]; then
    status=0
    for f in "${files[@]}"; do
        if ! "$CLANG_FORMAT" --style=file "$f" | cmp -s - "$f"; then
            echo "$f"
            status=1
        fi
    done
    exit $status
fi
"$CLANG_FORMAT" --style=file -i "${files[@]}"
