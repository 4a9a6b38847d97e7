#!/usr/bin/env bash
# The whole suite three times: a normal build, an AddressSanitizer + UBSan build, and a
# Windows build run under Wine (scripts/test_windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
for kind in normal asan; do
  dir=build/$kind
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$kind" = asan ] && flags+=(-DVELMARA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $kind build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
start=$SECONDS
scripts/test_windows.sh
echo "== windows step: $((SECONDS - start)) s"
echo "== all tests passed"
