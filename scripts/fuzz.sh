#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, the `fuzz` preset) and runs each one for a while
# on its seed corpus, fuzz/corpus/<what> for fuzz/fuzz_<what>.cpp. Usage:
#   [JOBS=n] scripts/fuzz.sh [seconds per target, default 60]
# A crash leaves its input as build/fuzz/artifacts/<target>/crash-* and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
status=0
for exe in build/fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  seeds="fuzz/corpus/${name#fuzz_}"
  work="build/fuzz/corpus/$name"
  artifacts="build/fuzz/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "== $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=30 -max_len=65536 -artifact_prefix="$artifacts" \
      "$work" >"build/fuzz/$name.log" 2>&1; then
    echo "$name failed; see build/fuzz/$name.log and $artifacts"
    status=1
  fi
done
exit $status
