#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program from there:
# every library it loads must come from the prefix (never from the build tree), and the
# batch must enhance a photograph with the installed resources.
# Usage: tst_install.sh <cmake> (under isolate.sh, which provides TMPDIR)
set -euo pipefail
cmake=$1
prefix="$TMPDIR/prefix with space"
work="$TMPDIR/work"
mkdir -p "$work/in" "$work/out"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$VELMORA_BINARY_DIR" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

program="$prefix/bin/velmora-lumicor-alpha"
handler="$prefix/Resources/crashpad/crashpad_handler"
for f in "$program" "$handler"; do
    [ -x "$f" ] || fail "not installed: $f"
done
[ -d "$prefix/Resources/models" ] || fail "no models folder"
ls "$prefix/Resources/lensfun/db/"*.xml >/dev/null 2>&1 || fail "no lensfun database"

# Every executable and library in the prefix resolves its libraries, none of them in the
# build tree.
for f in "$program" "$handler" "$prefix"/lib/*.so*; do
    deps=$(ldd "$f")
    if grep -q "not found" <<<"$deps"; then fail "$f: $(grep 'not found' <<<"$deps")"; fi
    if grep -qF "$VELMORA_BINARY_DIR" <<<"$deps"; then fail "$f loads from the build tree"; fi
done

# Nor in the folder the program is started from.
"$(dirname "${BASH_SOURCE[0]}")/tst_runpaths.sh" "$prefix" >&2 || fail "unsafe runtime search paths in the prefix"

help=$("$program" --help) || fail "--help exited with $?"
grep -q "^Options:" <<<"$help" || fail "--help shows no options: $help"

# A photograph, and a raw file whose lens the bundled lens database corrects.
cp "$VELMORA_FIXTURES_DIR/images/Nikon_P6000_DSCN0010_gps.jpg" "$work/in/photo.jpg"
cp "$VELMORA_FIXTURES_DIR/raw/RAW_NIKON_D1.NEF" "$work/in/camera.NEF"
"$program" --cli --format png --output "$work/out" "$work/in" >"$work/batch.log" 2>&1 ||
    { cat "$work/batch.log" >&2; fail "batch exited with $?"; }
for expected in "photo.png 640x480" "camera.png"; do
    set -- $expected
    [ -s "$work/out/$1" ] || { cat "$work/batch.log" >&2; fail "no $1"; }
    size=$(oiiotool "$work/out/$1" --echo "{TOP.width}x{TOP.height}")
    [ -z "${2:-}" ] || [ "$size" = "$2" ] || fail "$1 is '$size', not $2"
done
# The program's own log: the crash handler and the lens database come from the prefix.
log=$(cat "$XDG_DATA_HOME"/Velmora/*/Logs/*.vmlog)
grep -qF "Starting Crashpad handler" <<<"$log" || fail "the crash handler did not start"
grep -qF "Loaded lensfun database from \"$prefix/bin/../Resources/lensfun/db\"" <<<"$log" ||
    fail "the lens database was not loaded from the prefix"
echo "PASS"
