#!/usr/bin/env bash
# The test host and the plug-in under valgrind for a whole run with the fake application
# (which valgrind does not follow): no invalid access, no leak.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${VELMORA_BINARY_DIR:?}
install="$TMPDIR/install"
mkdir -p "$install" "$XDG_CONFIG_HOME/Velmora"
ln -sf "$bin/tests/filter-fakeapp" "$install/velmora-lumicor-alpha"
printf '[General]\nInstallDir=%s\n' "$install" > "$XDG_CONFIG_HOME/Velmora/Velmora Lumicor Alpha.conf"

out=$(valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
      --errors-for-leak-kinds=definite,indirect,possible --suppressions="$here/valgrind.supp" \
      "$bin/tests/filter-testhost" "$bin/lib/libfilter.so" --transparency --mode 11 \
      --sequence about,parameters,prepare,start,continue,finish)
echo "$out"
for expected in "about result 0" "parameters result 0" "start result 0 " "finish result 0" \
                "segments none" "children none"; do
    grep -q "^$expected" <<<"$out" || { echo "missing: $expected" >&2; exit 1; }
done
[ "$(sed -n 's/^checksum //p' <<<"$out")" = "$(sed -n 's/^inverted //p' <<<"$out")" ] || { echo "checksum differs" >&2; exit 1; }
