#!/usr/bin/env bash
# Fuzzes scene-file loading with libFuzzer (Debian's clang), for FUZZ_SECONDS (default 600).
# Findings land in build/fuzz/findings; the corpus grows in build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARA_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target scene_fuzz scene_seeds
mkdir -p "$dir/corpus" "$dir/findings"
"$dir/fuzz/scene_seeds" "$dir/corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$dir/fuzz/scene_fuzz" "$dir/corpus" -artifact_prefix="$dir/findings/" \
  -max_total_time="${FUZZ_SECONDS:-600}" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 "$@"
