#!/usr/bin/env bash
# Every executable and shared library under the given folders looks its libraries up only in
# absolute or $ORIGIN-based folders. An empty entry of a runtime search path is the current
# folder, and a relative one is relative to it: a library planted where the program is
# started would be loaded into it.
# Usage: tst_runpaths.sh <folder>... (the build tree when none is given)
set -euo pipefail

if [ $# -eq 0 ]; then
    set -- "$VELMORA_BINARY_DIR"
fi

# Prints "<file>: <tag> [<path>]" for a RUNPATH or RPATH of the file with an entry that is
# neither absolute nor $ORIGIN-based.
check_file() {
    local file=$1 tag paths entry entries
    while read -r tag paths; do
        IFS=: read -ra entries <<<"$paths"
        # read drops the empty entry after a trailing colon; the loader does not.
        [[ $paths == *: ]] && entries+=("")
        for entry in "${entries[@]}"; do
            case $entry in
                /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                *)
                    echo "$file: $tag [$paths]"
                    break
                    ;;
            esac
        done
    done < <(readelf -d "$file" 2>/dev/null |
        sed -n 's/.*(\(RUNPATH\|RPATH\)).*: \[\(.*\)\]$/\1 \2/p')
}

checked=0
faults=$(mktemp)
for folder in "$@"; do
    [ -d "$folder" ] || { echo "FAIL: no folder $folder" >&2; exit 1; }
    # Object files and the compiler's probes are no outputs of the build.
    while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
        readelf -h "$file" 2>/dev/null | grep -Eq 'Type:[[:space:]]+(EXEC|DYN)' || continue
        checked=$((checked + 1))
        check_file "$file" >>"$faults"
    done < <(find "$folder" -path '*/CMakeFiles' -prune -o -type f \( -perm -u+x -o -name '*.so*' \) -print0)
done

if [ -s "$faults" ]; then
    echo "FAIL: empty or relative runtime search path entries:" >&2
    cat "$faults" >&2
    rm -f "$faults"
    exit 1
fi
rm -f "$faults"
[ "$checked" -gt 0 ] || { echo "FAIL: no executable or library under $*" >&2; exit 1; }
echo "PASS: $checked files"
