#!/usr/bin/env bash
# CI: builds and runs the whole test suite with GCC, then with clang and
# AddressSanitizer, UndefinedBehaviorSanitizer and leak checking, then runs
# every fuzz target for 30 s. JOBS sets the parallelism (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang
export JOBS=${JOBS:-$(nproc)}
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS")
}
echo "== plain build (GCC)"
run build
echo "== sanitizer build (clang)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-asan -DCMAKE_CXX_COMPILER=clang++ -DRAILMARSHAL_SANITIZE=ON
echo "== fuzz targets, 30 s each"
scripts/fuzz.sh 30
