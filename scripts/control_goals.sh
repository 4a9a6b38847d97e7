#!/usr/bin/env bash
# Whether every control changes the map: Blotchy against Curvy, every step of Coverage,
# cliffs and the default map's spread (bench/control_goals.cpp).
# Usage: scripts/control_goals.sh [SIZE]   (default 512)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARA_BENCH=ON >/dev/null
cmake --build build/bench -j 6 --target control_goals
build/bench/bench/control_goals "${1:-512}"
