#!/usr/bin/env bash
# Renders the default map to velmara.png (or the path given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh render
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$(nproc)" --target render_default
build/normal/tools/render_default/render_default "${1:-velmara.png}"
