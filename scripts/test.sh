#!/usr/bin/env bash
# The whole suite three times: a normal build, an AddressSanitizer + UBSan build, and a
# Windows build run under Wine (scripts/test_windows.sh); then the multi-threaded render
# tests under ThreadSanitizer.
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
# The renderer's threads once more under ThreadSanitizer: only what those tests run.
echo "== tsan build (multi-threaded render tests)"
export TSAN_OPTIONS=halt_on_error=1:exitcode=66
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARA_TSAN=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target tool_tests velmara
build/tsan/tests/tool_tests --gtest_filter='*Threads*' --gtest_brief=1
echo "== all tests passed"
