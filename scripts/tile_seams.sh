#!/usr/bin/env bash
# Seam and band ratios of velmara render --tile over random settings (bench/tile_seams.cpp).
# Usage: scripts/tile_seams.sh [SETTINGS [SEED]]   (default 20 settings, seed 24)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARA_BENCH=ON >/dev/null
cmake --build build/bench -j 6 --target tile_seams
build/bench/bench/tile_seams "$@"
