#!/usr/bin/env bash
# Runs one test in a fresh home: HOME, XDG_* and TMPDIR point into a new temporary
# directory that is removed afterwards, so tests never share logs, settings, sockets
# or the instance-election key.
# Usage: isolate.sh offscreen|xvfb <command> [args...]
set -u
display=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/velmora-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
# A virtual X server of its own: -displayfd makes the server pick a free display and
# tell us its number, so tests started in parallel never race for one.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$root/display" ] && break
        sleep 0.1
    done
    [ -s "$root/display" ] || { echo "isolate.sh: Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 2; }
    export DISPLAY=":$(head -n1 "$root/display")"
    trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -rf "$root"' EXIT
}

case "$display" in
    offscreen) export QT_QPA_PLATFORM=offscreen; "$@" ;;
    xvfb) unset QT_QPA_PLATFORM; export QT_QPA_PLATFORM=xcb; start_xvfb; "$@" ;;
    *) echo "isolate.sh: unknown display '$display'" >&2; exit 2 ;;
esac
