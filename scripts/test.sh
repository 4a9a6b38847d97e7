#!/usr/bin/env bash
# The whole suite: a normal build, an AddressSanitizer + UBSan build, the noise, pattern and
# tool tests once more with AVX-512 hidden (where the processor has it), a Windows build run
# under Wine (scripts/test_windows.sh), and the multi-threaded render tests under
# ThreadSanitizer. Each step counts its passed and skipped tests against its listing
# (scripts/ctest_tally.py). JOBS=N sets the build and test jobs (default: the cores this
# process may use).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
start_all=$SECONDS
scripts/deps.sh test
echo "== installs checked: $((SECONDS - start_all)) s"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1

# Builds, showing only the compiler's warnings, or the whole log when the build fails.
build_quietly() {
  local dir=$1
  shift
  if ! cmake --build "$dir" "$@" >"$dir/build-log" 2>&1; then
    tail -n 200 "$dir/build-log"
    echo "== the build in $dir failed" >&2
    exit 1
  fi
  grep -A4 "warning:" "$dir/build-log" || true
}

# Runs ctest in a build folder with the arguments given, then tallies the step.
run_step() {
  local step=$1 dir=$2
  shift 2
  ctest --test-dir "$dir" -N "$@" >"$dir/test-list-$step"
  rm -f "$dir/junit-$step.xml"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --test-output-size-passed 65536 \
        --output-junit "$PWD/$dir/junit-$step.xml" "$@" >"$dir/test-log-$step" 2>&1 ||
    { grep -v "^ *Start \|Passed *[0-9.]* sec$" "$dir/test-log-$step" | tail -n 200; }
  python3 scripts/ctest_tally.py "$step" "$dir/test-list-$step" "$dir/junit-$step.xml"
}

for kind in normal asan; do
  start=$SECONDS
  dir=build/$kind
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$kind" = asan ] && flags+=(-DVELMARA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $kind build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  build_quietly "$dir" -j "$jobs"
  run_step "$kind" "$dir"
  if [ "$kind" = normal ] && grep -qw avx512f /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo; then
    # The path of a machine without AVX-512, through the switch every dispatcher reads.
    VELMARA_CPU=avx2 run_step "avx2-path" "$dir" -L "^(engine|platform|tool)_tests$"
  fi
  echo "== $kind step: $((SECONDS - start)) s"
done
start=$SECONDS
scripts/test_windows.sh
echo "== windows step: $((SECONDS - start)) s"
# The renderer's threads once more under ThreadSanitizer: only what those tests run.
start=$SECONDS
echo "== tsan build (multi-threaded render tests)"
export TSAN_OPTIONS=halt_on_error=1:exitcode=66
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARA_TSAN=ON >/dev/null
build_quietly build/tsan -j "$jobs" --target tool_tests velmara
build/tsan/tests/tool_tests --gtest_filter='*Threads*:PngWriter.AFileOfManyMegabytes*' --gtest_brief=1
echo "== tsan step: $((SECONDS - start)) s"
echo "== all tests passed in $((SECONDS - start_all)) s"
