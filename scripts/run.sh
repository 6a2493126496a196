#!/usr/bin/env bash
# Installs what is missing, builds and starts Ravelo on the program folder
# home/ of the checkout (an embedded SQLite account set is made on first start).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${RAVELO_BUILD_DIR:-$root/build}
mkdir -p "$root/home"
exec "$build/apps/ravelo/Ravelo" --home "$root/home" "$@"
