#!/usr/bin/env bash
# Installs what is missing, builds, starts a private PostgreSQL (unless
# RAVELO_TEST_PG already names one) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${RAVELO_BUILD_DIR:-$root/build}
pgdir=
if [ -z "${RAVELO_TEST_PG:-}" ]; then
  out=$("$root/scripts/pg-cluster.sh" start)
  export RAVELO_TEST_PG=$(echo "$out" | sed -n 1p)
  pgdir=$(echo "$out" | sed -n 2p)
  trap '"$root/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
fi
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
