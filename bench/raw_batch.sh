#!/usr/bin/env bash
# Compares the wall time and peak memory of the command-line batch, raw files to JPEG, with
# the batch tools of two open raw developers: rawtherapee-cli and darktable-cli (Debian's
# rawtherapee and darktable packages). Those are not dependencies of this project: install
# them only to measure; a peer that is missing is skipped. Every tool runs at its defaults on
# the same files, in alternating rounds; each tool's median wall time and peak resident memory
# are printed with its ratio to the faster peer, and a closing table gives the three batch
# sizes side by side. darktable-cli sits out the 40-file batch: three times the others' time
# there, it would make most of the run and is never the faster peer.
# Run by hand after building, on a quiet machine:
#   bench/raw_batch.sh [build dir] [rounds]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
rounds=${2:-3}
program="$build/bin/velmora-lumicor-alpha"
fixtures=${VELMORA_FIXTURES_DIR:-$here/tests/fixtures}
raws=("$fixtures/raw/RAW_NIKON_D1.NEF" "$fixtures/raw/Canon_PowerShot_G2_CRW_0304.CRW")

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-rawbatch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: no logs, settings or caches of the user are touched, for any tool.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Velmora"
printf '[General]\nallowEventTracking=false\n' > "$XDG_CONFIG_HOME/Velmora/Velmora Lumicor Alpha.conf"

# The batches: the two raw files once, four copies of each and twenty copies of each.
batches=(batch2 batch8 batch40)
mkdir -p "${batches[@]/#/$work/}"
for raw in "${raws[@]}"; do
    cp "$raw" "$work/batch2/"
    for i in $(seq 4); do cp "$raw" "$work/batch8/copy$i-$(basename "$raw")"; done
    for i in $(seq 20); do cp "$raw" "$work/batch40/copy$i-$(basename "$raw")"; done
done

tools=(this)
command -v rawtherapee-cli > /dev/null && tools+=(rawtherapee) || echo "rawtherapee-cli not installed: skipped"
command -v darktable-cli > /dev/null && tools+=(darktable) || echo "darktable-cli not installed: skipped"

# Runs one tool over one batch into a fresh output folder.
run() {
    local tool=$1 batch=$2 out="$work/out"
    rm -rf "$out" "$work/dtconfig"
    mkdir -p "$out"
    case $tool in
    this) "$program" --cli --format jpg --output "$out" "$work/$batch" ;;
    rawtherapee) rawtherapee-cli -q -o "$out" -j95 -Y -c "$work/$batch" ;;
    darktable) darktable-cli "$work/$batch" "$out/" --core --configdir "$work/dtconfig" --library :memory: ;;
    esac
}

# Prints "<seconds> <peak KiB>" of one run; a failed run counts but is announced.
measure() {
    local stats="$work/time.txt" status=0
    /usr/bin/time -f "%e %M" -o "$stats" bash -c "$(declare -f run); $(declare -p work program); run $1 $2" \
        > "$work/run.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || echo "$1 on $2 ended with status $status" >&2
    tail -1 "$stats"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load: $(uptime | sed 's/.*load average/load average/')"
summary=()
for batch in "${batches[@]}"; do
    declare -A times=() peaks=()
    batchTools=()
    for tool in "${tools[@]}"; do
        [ "$batch" = batch40 ] && [ "$tool" = darktable ] || batchTools+=("$tool")
    done
    for round in $(seq "$rounds"); do
        for tool in "${batchTools[@]}"; do
            read -r seconds kib < <(measure "$tool" "$batch")
            times[$tool]+="$seconds "
            peaks[$tool]+="$kib "
        done
    done
    files=$(ls "$work/$batch" | wc -l)
    fastest=""
    for tool in "${batchTools[@]}"; do
        t=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
        m=$(echo "${peaks[$tool]}" | tr ' ' '\n' | grep . | sort -g | tail -1)
        times[$tool]=$t
        peaks[$tool]=$m
        if [ "$tool" != this ] && { [ -z "$fastest" ] || awk -v a="$t" -v b="${times[$fastest]}" 'BEGIN { exit !(a < b) }'; }; then
            fastest=$tool
        fi
    done
    for tool in "${batchTools[@]}"; do
        ratio=""
        [ -n "$fastest" ] && ratio=$(awk -v a="${times[$tool]}" -v b="${times[$fastest]}" -v f="$fastest" 'BEGIN { printf "%.2fx of %s", a / b, f }')
        printf "%d files  %-12s median %6.2f s  peak %5.0f MiB  %s\n" "$files" "$tool" "${times[$tool]}" \
            "$(awk -v k="${peaks[$tool]}" 'BEGIN { print k / 1024 }')" "$ratio"
    done
    row=$(printf "| %d files | %.2f s, %.0f MiB |" "$files" "${times[this]}" "$(awk -v k="${peaks[this]}" 'BEGIN { print k / 1024 }')")
    for peer in rawtherapee darktable; do
        if [ -n "${times[$peer]:-}" ]; then
            row+=$(printf " %.2f s, %.0f MiB |" "${times[$peer]}" "$(awk -v k="${peaks[$peer]}" 'BEGIN { print k / 1024 }')")
        else
            row+=" — |"
        fi
    done
    [ -n "$fastest" ] && row+=$(awk -v a="${times[this]}" -v b="${times[$fastest]}" 'BEGIN { printf " %.2f |", a / b }') || row+=" — |"
    summary+=("$row")
    unset times peaks
done
echo "load: $(uptime | sed 's/.*load average/load average/')"
echo
echo "| batch | this | rawtherapee-cli | darktable-cli | this / faster peer |"
echo "|---|---|---|---|---|"
printf '%s\n' "${summary[@]}"
