#!/usr/bin/env bash
# Installs what the build needs on a Debian machine (as root), or says what is
# missing. With "clang": also clang and its sanitizer and libFuzzer run-times,
# for the sanitizer build and the fuzz targets.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ "${1:-}" = clang ]; then
  if ! command -v clang++ >/dev/null; then
    need+=(clang libclang-rt-dev)
  elif [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
    need+=(libclang-rt-dev)
  fi
fi
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${need[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
else
  echo "missing packages: ${need[*]} (install them with apt-get as root)" >&2
  exit 1
fi
