#!/usr/bin/env bash
# Time to a fixed depth with several processes: runs "epd DEPTH" over bench/op.epd with each
# process count and prints the last line (position count, time of the last position, geometric
# mean of the times, nodes per second), the sum of the times and its speed-up against the first count.
# Usage: bench/parallel_bench.sh [depth] [executable] [process counts...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
depth="${1:-12}"
exe="$(realpath "${2:-$here/../build/velk_x64}")"
shift $(( $# > 2 ? 2 : $# )) || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/op.epd" "$work/op.epd"
base=""
for n in "${counts[@]}"; do
  out=$(cd "$work" && printf 'setoption name Threads value %s\nepd %s\nquit\n' "$n" "$depth" | "$exe" | grep '^Position')
  last=$(tail -n 1 <<<"$out")
  total=$(awk '{sub(":", "", $3); t += $3} END {print t}' <<<"$out")
  [ -n "$base" ] || base="$total"
  printf 'Threads %-2s depth %s: %s  total %s ms  speed-up %.2f\n' "$n" "$depth" "$last" "$total" \
    "$(awk -v a="$base" -v b="$total" 'BEGIN{print a/b}')"
done
