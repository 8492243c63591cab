#!/usr/bin/env bash
# What the Autopilot settings dialog stores is what the next command-line batch applies: the
# dialog sets width 1024, face detection off and sharpening for low or high blur only; the
# batch then enhances a soft 512 x 512 portrait, which Autopilot would otherwise sharpen
# (medium blur) and whose face it would recover.
# Usage: store-then-batch.sh <qml test runner> <program> (under isolate.sh)
set -euo pipefail
runner=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
work="$TMPDIR/work"
mkdir -p "$work/in" "$work/out"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$runner" -input "$here/tst_StoreForCommandLine.qml" || fail "the dialog's half failed"

cp "$VELMORA_FIXTURES_DIR/images/skimage_astronaut_portrait.png" "$work/in/portrait.png"
"$program" --cli --showSettings --format png --output "$work/out" "$work/in/portrait.png" \
    >"$work/batch.out" 2>"$work/batch.err" || { cat "$work/batch.err" >&2; fail "batch exited with $?"; }
size=$(oiiotool "$work/out/"*.png --echo "{TOP.width}x{TOP.height}")
[ "$size" = "1024x1024" ] || fail "output is $size, not the stored 1024 px width"
python3 - "$work/batch.out" <<'PY' || fail "the batch did not apply the stored defaults: $(cat "$work/batch.out")"
import json, sys
text = open(sys.argv[1]).read()
settings = json.loads(text[text.index("{"):text.rindex("}") + 1])
assert settings["Sharpen"]["enabled"] is False, "sharpened at medium blur"
assert settings["Face Recovery"]["enabled"] is False, "faces detected"
assert "selectedFaces" not in settings["Face Recovery"]["params"], "faces detected"
assert settings["Enhance"]["params"]["mode"] == "width", settings["Enhance"]
PY
echo "PASS"
