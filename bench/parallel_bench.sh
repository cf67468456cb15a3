#!/usr/bin/env bash
# Time to a fixed depth with several processes: runs "epd DEPTH" over bench/op.epd with each
# process count and prints the last line (position count, time of the last position, geometric
# mean of the times, nodes per second), the sum of the times, its speed-up against the first count
# and the machine's one-minute load average when the run ended.
# Usage: [ROUNDS=n] bench/parallel_bench.sh [depth] [executable[,executable...]] [process counts...]
# Several executables, comma-separated, run interleaved (every count of each one in turn, round
# after round), so that a change of the machine's load falls on all of them alike. With more than
# one round, a summary gives each executable's summed time per count and the speed-up of the sums.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
depth="${1:-12}"
IFS=, read -r -a exe_args <<<"${2:-$here/../build/velk_x64}"
exes=()
for e in "${exe_args[@]}"; do exes+=("$(realpath "$e")"); done
shift $(( $# > 2 ? 2 : $# )) || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8)
rounds="${ROUNDS:-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/op.epd" "$work/op.epd"
declare -A sums
for ((round = 1; round <= rounds; ++round)); do
  for exe in "${exes[@]}"; do
    base=""
    for n in "${counts[@]}"; do
      out=$(cd "$work" && printf 'setoption name Threads value %s\nepd %s\nquit\n' "$n" "$depth" | "$exe" | grep '^Position')
      last=$(tail -n 1 <<<"$out")
      total=$(awk '{sub(":", "", $3); t += $3} END {print t}' <<<"$out")
      [ -n "$base" ] || base="$total"
      sums["$exe $n"]=$(( ${sums["$exe $n"]:-0} + total ))
      label=""
      [ ${#exes[@]} -eq 1 ] || label="$exe "
      [ "$rounds" -eq 1 ] || label="round $round $label"
      printf '%sThreads %-2s depth %s: %s  total %s ms  speed-up %.2f  load %s\n' "$label" "$n" "$depth" "$last" "$total" \
        "$(awk -v a="$base" -v b="$total" 'BEGIN{print a/b}')" "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
done
if [ "$rounds" -gt 1 ]; then
  for exe in "${exes[@]}"; do
    first="${sums["$exe ${counts[0]}"]}"
    for n in "${counts[@]}"; do
      printf 'sum of %s rounds: %s Threads %-2s total %s ms  speed-up %.2f\n' "$rounds" "$exe" "$n" "${sums["$exe $n"]}" \
        "$(awk -v a="$first" -v b="${sums["$exe $n"]}" 'BEGIN{print a/b}')"
    done
  done
fi
