#!/usr/bin/env bash
# Lattice-line ratio and spectral peak of Single-mode grey renders, every layer type at
# whole-numbered, half and fractional seeds, Coverage 1, 2, 4, 5 and 8.
# Usage: scripts/lattice_measures.sh [SIZE]   (a power of two, default 512)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARA_BENCH=ON >/dev/null
cmake --build build/bench -j 6 --target lattice_measures
build/bench/bench/lattice_measures "${1:-512}"
