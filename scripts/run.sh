#!/usr/bin/env bash
# Installs what is missing, builds and starts Kovamir.
# Without a display, run it under Xvfb:  xvfb-run -a scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVAMIR_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
exec "$build/Code/Application/Kovamir" "$@"
