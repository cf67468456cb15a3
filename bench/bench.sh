#!/usr/bin/env bash
# Fixed-depth benchmark: runs "epd DEPTH" over bench/op.epd with one process for each build and
# prints the last line (position count, time, geometric mean, nodes per second).
# Usage: bench/bench.sh [depth] [build directory]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
depth="${1:-8}"
build="$(cd "${2:-$here/../build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/op.epd" "$work/op.epd"
for exe in velk velk_x64 velk_x64_bmi2; do
  [ -x "$build/$exe" ] || continue
  start=$(date +%s.%N)
  last=$(cd "$work" && printf 'setoption name Threads value 1\nepd %s\nquit\n' "$depth" | "$build/$exe" | grep '^Position' | tail -n 1)
  end=$(date +%s.%N)
  printf '%-14s depth %s: %s  (%.1f s wall)\n' "$exe" "$depth" "$last" "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')"
done
