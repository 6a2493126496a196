#!/usr/bin/env bash
# Runs every benchmark program once at its small size (RAVELO_BENCH_SMALL):
# a smoke run that fails when one crashes, throws or reports a failed run.
# No time is judged. The server-kind parts run when RAVELO_TEST_PG is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RAVELO_BUILD_DIR:-$root/build}
export RAVELO_BENCH_SMALL=1 QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()
count=0
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  count=$((count + 1))
  start=$SECONDS
  if "$b" --benchmark_color=false >"$log" 2>&1; then
    echo "$name: ran in $((SECONDS - start)) s; $(tail -n 1 "$log")"
  else
    status=$?
    echo "$name: FAILED (status $status) after $((SECONDS - start)) s"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks that failed: ${failed[*]}" >&2
  exit 1
fi
echo "all $count benchmark programs ran"
