#!/usr/bin/env bash
# Builds the x86-64 engine and starts it on this terminal (or under a GUI that runs this script).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target velk_x64 >&2
exec ./build/velk_x64 "$@"
