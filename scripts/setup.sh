#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build all three engines and their tests.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)
[ -d /usr/src/googletest/googletest ] || need+=(googletest)
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(){}' > "$probe/m32.cpp"
if ! g++ -m32 "$probe/m32.cpp" -o "$probe/m32" >/dev/null 2>&1; then need+=(g++-multilib); fi

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
