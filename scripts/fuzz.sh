#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, the 'fuzz' preset) and runs each one for a fixed
# time on a seed corpus. Crashes land in build/fuzz/artifacts/.
#   bash scripts/fuzz.sh [seconds per target, default 60] [build folder, default build/fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}
bash scripts/setup.sh
if [ "$build" = build/fuzz ]; then
  cmake --preset fuzz >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTOMELET_BUILD_FUZZ=ON -DTOMELET_BUILD_APP=OFF \
    -DTOMELET_BUILD_TESTS=OFF -DTOMELET_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# Seeds of the archive reader: the archives its tests are made of.
python3 tests/archive/make_fixtures.py "$work/archive-fixtures"
mkdir -p "$work/corpus/archive"
find "$work/archive-fixtures/real" "$work/archive-fixtures/hostile" "$work/archive-fixtures/other" \
  -type f ! -name '*.list' ! -name '*.unzip' -exec cp {} "$work/corpus/archive/" \;

# Targets that write files go faster on a memory file system.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  subsystem=$(echo "$name" | sed -E 's/^fuzz_([a-z]+).*/\1/')
  corpus="$work/corpus/$subsystem"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus"
done
