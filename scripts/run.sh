#!/usr/bin/env bash
# Sets up (packages, build) and runs the program. Without arguments it shows the batch
# mode: the sample photograph and raw files in samples/ are enhanced into
# build/enhanced-samples/. With arguments, they are passed on to the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
program="$here/build/bin/velmora-lumicor-alpha"
[ $# -gt 0 ] && exec "$program" "$@"

out="$here/build/enhanced-samples"
status=0
"$program" --cli --overwrite --format jpeg --output "$out" "$here/samples" || status=$?
echo
echo "Enhanced outputs in $out:"
ls -l "$out"
exit "$status"
