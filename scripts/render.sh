#!/usr/bin/env bash
# Renders the default map with `velmara render` to velmara.png (or the path given).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
scripts/deps.sh render
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$jobs" --target velmara
out=${1:-velmara.png}
build/normal/velmara render -o "$out"
echo "The picture is $(realpath "$out")"
