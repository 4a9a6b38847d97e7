#!/usr/bin/env bash
# Fuzzes scene-file and gradient-file loading, GIMP gradients and the reader of the resource
# script that a module file carries, with libFuzzer (Debian's clang), all at once, each for
# FUZZ_SECONDS (default 600); FUZZ_TARGETS picks them ("scene gradient ggr resource").
# Findings land in build/fuzz/findings; the corpora grow in build/fuzz/corpus (scenes),
# build/fuzz/gradient_corpus, build/fuzz/ggr_corpus (seeded with gradients/) and
# build/fuzz/resource_corpus; each run's log is build/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz
dir=build/fuzz
targets=${FUZZ_TARGETS:-scene gradient ggr resource}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARA_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target scene_fuzz scene_seeds gradient_file_fuzz gradient_seeds \
  ggr_fuzz resource_script_fuzz velmara_resources
mkdir -p "$dir/corpus" "$dir/gradient_corpus" "$dir/ggr_corpus" "$dir/resource_corpus" "$dir/findings"
cp gradients/*.ggr "$dir/ggr_corpus/"
"$dir/fuzz/scene_seeds" "$dir/corpus"
"$dir/fuzz/gradient_seeds" "$dir/gradient_corpus"
# The module's own preprocessed script is the resource fuzzer's seed.
cp "$dir/resources/velmara_resources.rc.i" "$dir/resource_corpus/module_script"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
common=(-artifact_prefix="$dir/findings/" -max_total_time="${FUZZ_SECONDS:-600}" -timeout=10
        -rss_limit_mb=4096 -print_final_stats=1)
pids=()
for t in $targets; do
  case "$t" in
    scene) "$dir/fuzz/scene_fuzz" "$dir/corpus" -max_len=65536 "${common[@]}" "$@" >"$dir/scene.log" 2>&1 & ;;
    gradient) "$dir/fuzz/gradient_file_fuzz" "$dir/gradient_corpus" -max_len=8192 "${common[@]}" "$@" \
                >"$dir/gradient.log" 2>&1 & ;;
    ggr) "$dir/fuzz/ggr_fuzz" "$dir/ggr_corpus" -max_len=16384 "${common[@]}" "$@" >"$dir/ggr.log" 2>&1 & ;;
    resource) "$dir/fuzz/resource_script_fuzz" "$dir/resource_corpus" -max_len=65536 \
                -dict=fuzz/resource_script.dict "${common[@]}" "$@" >"$dir/resource.log" 2>&1 & ;;
    *) echo "fuzz.sh: unknown target '$t'" >&2; exit 2 ;;
  esac
  pids+=("$!:$t")
done
status=0
for p in "${pids[@]}"; do
  if wait "${p%%:*}"; then result=ok; else result=FAILED; status=1; fi
  t=${p#*:}
  echo "== $t: $result ($(grep -E '^Done ' "$dir/$t.log" || echo 'no summary'))"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$dir/$t.log" || true
done
[ $status -eq 0 ] || echo "fuzz.sh: a fuzzer stopped on a finding; see $dir/*.log and $dir/findings" >&2
exit $status
