#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, the `fuzz` preset) and runs each one for a while
# on its seed corpus: fuzz/corpus/<what> for fuzz/fuzz_<what>.cpp, and for the archive
# reader the archives its tests are made of (bombs among them). Usage:
#   [JOBS=n] [FUZZ_SEED=n] [FUZZ_TARGETS="what ..."] scripts/fuzz.sh [seconds per target, default 60]
# FUZZ_SEED fixes the mutation sequence (0, the default, picks one at random);
# FUZZ_TARGETS runs only the targets named (archive_open imaging_load ...). No input may
# take more than 20 seconds or 2 GiB, bombs included.
# A crash leaves its input as build/fuzz/artifacts/<target>/crash-* and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

archive_seeds=$(mktemp -d)
trap 'rm -rf "$archive_seeds"' EXIT
python3 tests/archive/make_fixtures.py "$archive_seeds/fixtures" >/dev/null

# Targets that write files go faster on a memory file system.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

status=0
for exe in build/fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" ${name#fuzz_} "* ]]; then continue; fi
  seeds="fuzz/corpus/${name#fuzz_}"
  work="build/fuzz/corpus/$name"
  artifacts="build/fuzz/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  if [[ $name == fuzz_archive_* ]]; then
    find "$archive_seeds/fixtures/real" "$archive_seeds/fixtures/hostile" "$archive_seeds/fixtures/other" \
      -type f ! -name '*.list' ! -name '*.unzip' ! -name '*.expected' -exec cp -n {} "$work"/ \; 2>/dev/null || true
  fi
  echo "== $name for ${seconds}s"
  if ! "$exe" -seed="${FUZZ_SEED:-0}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$artifacts" \
      "$work" >"build/fuzz/$name.log" 2>&1; then
    echo "$name failed; see build/fuzz/$name.log and $artifacts"
    status=1
  fi
done
exit $status
