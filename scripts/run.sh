#!/usr/bin/env bash
# Sets up (packages, build) and runs the program; arguments are passed on.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
exec "$here/build/bin/velmora-lumicor-alpha" "$@"
