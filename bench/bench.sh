#!/usr/bin/env bash
# Fixed-depth benchmark: runs "epd DEPTH" over bench/op.epd with one process for each build and
# prints the last line (position count, time, geometric mean, nodes per second) and the summed time.
# Usage: bench/bench.sh [depth] [build directory]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
depth="${1:-8}"
build="$(cd "${2:-$here/../build}" && pwd)"  # absolute: the runs happen in a scratch directory
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/op.epd" "$work/op.epd"
for exe in velk velk_x64 velk_x64_bmi2; do
  [ -x "$build/$exe" ] || continue
  start=$(date +%s.%N)
  lines=$(cd "$work" && printf 'setoption name Threads value 1\nepd %s\nquit\n' "$depth" | "$build/$exe" | grep '^Position')
  end=$(date +%s.%N)
  total=$(printf '%s\n' "$lines" | awk '{sub(":", "", $3); t += $3} END {print t}')
  printf '%-14s depth %s: %s  (%s ms searched, %.1f s wall)\n' "$exe" "$depth" "$(printf '%s\n' "$lines" | tail -n 1)" \
    "$total" "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')"
done
