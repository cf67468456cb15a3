#!/usr/bin/env bash
# Builds the three engines and their tests (release, and the x86-64 engine again under
# AddressSanitizer and UBSan), then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
status=0
(cd build-sanitize && ctest --output-on-failure -j "$jobs") || status=1
(cd build && ctest --output-on-failure -j "$jobs") || status=1
exit $status
