#!/usr/bin/env bash
# Runs the command-line batch over 20 copies of a 24-megapixel photograph with the
# enhancements off and TIFF outputs, and reports images per second, the average number of
# busy cores and the peak memory of the run. Run by hand after building:
#   bench/cli_batch.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
program="$build/bin/velmora-lumicor-alpha"
fixtures=${VELMORA_FIXTURES_DIR:-$here/tests/fixtures}
copies=20

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: no logs, settings or usage events of the user are touched.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Velmora" "$work/in" "$work/out"
cat > "$XDG_CONFIG_HOME/Velmora/Velmora Lumicor Alpha.conf" <<'CONF'
[General]
allowEventTracking=false
autopilotFaceDetection=false
autopilotUpscalingType=none
autopilotUpscalingFactor=1
autopilotSharpenBlurs=@Invalid()
CONF

# 6000 x 4000 from a real photograph, with a camera's metadata carried over.
oiiotool "$fixtures/images/skimage_coffee.png" --resize 6000x4000 -d uint8 -o "$work/in/photo-00.jpg"
exiftool -q -overwrite_original -TagsFromFile "$fixtures/images/Nikon_P6000_DSCN0010_gps.jpg" \
    -Make -Model -DateTimeOriginal "$work/in/photo-00.jpg"
for i in $(seq -w 1 $((copies - 1))); do cp "$work/in/photo-00.jpg" "$work/in/photo-$i.jpg"; done

stats="$work/time.txt"
status=0
/usr/bin/time -f "%e %U %S %M" -o "$stats" \
    "$program" --cli --format tiff --output "$work/out" "$work/in" > "$work/stdout.txt" || status=$?
[ "$status" -eq 0 ] || echo "the run ended with status $status"
cp "$(ls -t "$XDG_DATA_HOME/Velmora/Velmora Lumicor Alpha/Logs/"*.vmlog | head -1)" "${TMPDIR:-/tmp}/velmora-bench-last.vmlog"
read -r elapsed user system peakKiB < <(tail -1 "$stats")
written=$(find "$work/out" -name '*.tiff' | wc -l)

awk -v n="$written" -v e="$elapsed" -v u="$user" -v s="$system" -v m="$peakKiB" 'BEGIN {
    printf "images written:   %d of '"$copies"' (24 Mpix each)\n", n
    printf "wall time:        %.2f s\n", e
    printf "images per second: %.2f (%.1f Mpix/s)\n", n / e, n * 24 / e
    printf "busy cores:       %.1f on average\n", (u + s) / e
    printf "peak memory:      %.0f MiB\n", m / 1024
}'
