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
case "$display" in
    offscreen) export QT_QPA_PLATFORM=offscreen; "$@" ;;
    xvfb) unset QT_QPA_PLATFORM; xvfb-run -a -s "-screen 0 1280x1024x24" "$@" ;;
    *) echo "isolate.sh: unknown display '$display'" >&2; exit 2 ;;
esac
