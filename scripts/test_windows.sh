#!/usr/bin/env bash
# The suite built for 64-bit Windows with MinGW-w64 and run under Wine, on a virtual X
# display, so the system's code meets the real user32 and gdi32.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
dir=build/windows
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Focus and activation belong to the whole desktop, so tests that click would disturb each
# other on a shared one: the tests run in shards, each one at a time on its own X display
# with its own Wine (prefix and server), the shards side by side.
# One shard a core this process may use, at most 6: a shard runs one test at a time, and
# more Wine servers side by side made file writes fail now and then.
shards=${VELMARA_WINDOWS_SHARDS:-$((jobs < 6 ? jobs : 6))}

if [ "${1:-}" != --on-display ]; then
  if ! scripts/deps.sh windows; then
    echo "test_windows.sh: the Windows step needs MinGW-w64, Wine and Xvfb" \
         "(scripts/deps.sh windows could not install them): FAILED" >&2
    exit 1
  fi
  for tool in "$wine" "$wineserver" xvfb-run x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || { echo "test_windows.sh: $tool is missing: FAILED" >&2; exit 1; }
  done
  echo "== windows build (MinGW-w64, run under Wine)"
  # A part that does not build for Windows fails the step; VELMARA_WINDOWS_STRICT=0 reports
  # it instead and runs the tests of what did build (for work on the port itself).
  strict=${VELMARA_WINDOWS_STRICT:-1}
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; then
    echo "test_windows.sh: the Windows build does not configure (errors above)" >&2
    [ "$strict" = 1 ] && { echo "test_windows.sh: FAILED" >&2; exit 1; }
    echo "test_windows.sh: WARNING: no Windows tests ran" >&2
    exit 0
  fi
  if ! cmake --build "$dir" -j "$jobs" -- -k 0 >"$dir/build-log" 2>&1; then
    tail -n 200 "$dir/build-log"
    if [ "$strict" = 1 ]; then
      echo "test_windows.sh: the Windows build failed: FAILED" >&2
      exit 1
    fi
    echo "test_windows.sh: WARNING: some targets do not build for Windows (errors above);" \
         "only the tests that built run" >&2
  fi
  # CMake's default generator hands a DLL's own objects to the linker through an archive,
  # which Ninja does not: the DLLs are built once more with it (not run), and only they.
  echo "== windows DLLs with the default generator"
  if ! cmake -S . -B "$dir-make" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ||
     ! cmake --build "$dir-make" -j "$jobs" --target velmara_platform orv_velmara >"$dir-make.log" 2>&1; then
    tail -n 40 "$dir-make.log" >&2 || true
    echo "test_windows.sh: the Windows build with the default generator failed: FAILED" >&2
    exit 1
  fi
  rm -rf "$dir"/shard-*.log "$dir"/junit-*.xml "$dir/junit"
  mkdir -p "$dir/junit"
  # The tests are listed once, before the shards: each listing rewrites files of the build
  # folder, which shards listing at once would read half-written.
  xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display 1 list >"$dir/test-list" 2>&1 || true
  # The shards take tests from one queue, the slowest first: by the last run's times where
  # ctest kept them, otherwise from the end of the listing, where the tool and browser tests
  # (which start many Wine processes) are.
  python3 - "$dir/test-list" "$dir/Testing/Temporary/CTestCostData.txt" >"$dir/queue" <<'PY'
import re, sys
tests = [(int(m.group(1)), m.group(2)) for m in
         (re.match(r"\s*Test\s+#(\d+): (.*?)\s*$", l) for l in open(sys.argv[1])) if m]
cost = {}
try:
    for line in open(sys.argv[2]):
        f = line.split()
        if len(f) == 3: cost[f[0]] = float(f[2])
except OSError:
    pass
tests.sort(key=lambda t: (-cost.get(t[1], 0.0), -t[0]))
print("\n".join(str(n) for n, _ in tests))
PY
  pids=()
  for ((i = 1; i <= shards; i++)); do
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display "$i" >"$dir/shard-$i.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for ((i = 1; i <= shards; i++)); do
    if ! wait "${pids[$((i - 1))]}"; then
      failed=1
      cat "$dir/shard-$i.log"
    fi
  done
  # Every listed test must have run in some shard, and passed or skipped for a declared reason.
  python3 scripts/ctest_tally.py windows "$dir/test-list" "$dir"/junit/*.xml || failed=1
  exit $failed
fi
shard=${2:?}
export WINEPREFIX=$PWD/$dir/wine-prefix-$shard

# One wineserver for the whole run; every Wine process started here sends its output to
# /dev/null, or it would hold ctest's pipes open.
mkdir -p "$WINEPREFIX"
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
start_wine() {
  "$wineserver" -p >/dev/null 2>&1 || return 1
  if [ ! -f "$WINEPREFIX/.velmara-ready" ]; then
    "$wine" cmd /c exit >/dev/null 2>&1 || return 1
    # A virtual desktop: windows are destroyed without waiting for a window manager.
    "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 || return 1
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 || return 1
    touch "$WINEPREFIX/.velmara-ready"
  fi
  # Wine's own fonts, which the loader run directly does not find: without them "MS Sans
  # Serif" becomes another font, and dialog units another size than on Windows.
  for font in /usr/share/wine/fonts/*; do
    [ -e "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] || cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  done
  "$wine" cmd /c exit >/dev/null 2>&1
}
# Now and then Wine does not start in a new prefix (a shard once ended there, silently, with
# every test passed by the others): once more in a fresh prefix, and where that fails too the
# shard takes no test, which leaves its share to the other shards; the tally still holds the
# step to every listed test.
if ! start_wine; then
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
  if ! start_wine; then
    echo "test_windows.sh: shard $shard: Wine did not start, twice; the other shards take its tests" >&2
    [ "${3:-}" = list ] && exit 1
    exit 0
  fi
fi
"$wine" explorer /desktop=Default,1024x768 >/dev/null 2>&1 &
if [ "${3:-}" = list ]; then
  ctest --test-dir "$dir" -N -E "_NOT_BUILT\$"
  exit
fi
# Takes the next test number off the queue, or fails when it is empty.
next_test() {
  flock 9
  local n
  n=$(head -n 1 "$dir/queue")
  [ -n "$n" ] && sed -i 1d "$dir/queue"
  flock -u 9
  [ -n "$n" ] && echo "$n"
}
exec 9>>"$dir/queue.lock"
# Now and then Wine ends a test's process at once, having run none of it: the test failed in
# a few milliseconds and printed nothing, not even the test framework's first line. Such a
# test runs once more; any other failure stands.
ran_nothing() {
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
case = ET.parse(sys.argv[1]).getroot().find("testcase")
out = case.find("system-out") if case is not None else None
nothing = (case is not None and case.get("status") == "fail" and float(case.get("time", "1")) < 0.05
           and (out is None or not (out.text or "").strip()))
sys.exit(0 if nothing else 1)
PY
}
status=0
while n=$(next_test); do
  for attempt in 1 2; do
    if ctest --test-dir "$dir" --output-on-failure --timeout 120 -I "$n,$n" \
             --test-output-size-passed 65536 --output-junit "$PWD/$dir/junit/$n.xml"; then
      break
    fi
    if [ "$attempt" = 1 ] && ran_nothing "$dir/junit/$n.xml"; then
      echo "== test $n: Wine ran none of it; once more"
      continue
    fi
    status=1
    break
  done
done
exit $status
