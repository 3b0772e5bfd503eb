#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, with clang) and runs each for SECONDS
# (default 60), as many at once as JOBS allows (default: the number of cores).
# Any crash, leak, undefined behaviour or hang fails the run; what was found
# is kept in build-fuzz/artifacts/<target>/. New inputs go to
# build-fuzz/corpus/<target>/; the seeds in fuzz/corpus/ stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
scripts/setup.sh clang
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DRAILMARSHAL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
  local target=$1 log=build-fuzz/logs/$1.log
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target/"
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$target/" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "$target: FAILED (see $log)"
    tail -n 40 "$log"
    return 1
  fi
}
mkdir -p build-fuzz/logs
targets=(fault_log_fuzz reload_cause_text_fuzz board_file_fuzz bus_fed_run_fuzz)
rm -f build-fuzz/logs/*.failed
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (run "$t" || touch "build-fuzz/logs/$t.failed") &
done
wait
! ls build-fuzz/logs/*.failed >/dev/null 2>&1
