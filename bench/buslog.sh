#!/usr/bin/env bash
# Memory of railmarshal-sim's --bus-log: a board of N UCD90160 controllers
# (bench/makeboard.sh) run for a simulated day (or DURATION) without and with
# the bus log, and the ratio of their maximum RSS. The log is written as the
# run goes, so the ratio stays near 1 whatever the run's length. Not a test:
# it prints figures for a person to judge.
#
#   bench/buslog.sh [N]          default N = 100; DURATION=24h
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-100}
duration=${DURATION:-24h}
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j 4 --target Railmarshal railmarshal-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench/makeboard.sh "$n" >"$work/board.json"
run() {
  /usr/bin/time -f '%e %M' -o "$work/time" \
    build/tools/railmarshal-sim "$work/board.json" --for "$duration" --files "$work" "$@" >/dev/null
  cat "$work/time"
}
read -r wallWithout rssWithout < <(run)
read -r wallWith rssWith < <(run --bus-log "$work/bus.log")
size=$(stat -c %s "$work/bus.log")
awk -v n="$n" -v d="$duration" -v w0="$wallWithout" -v r0="$rssWithout" -v w1="$wallWith" -v r1="$rssWith" \
  -v size="$size" 'BEGIN {
    printf "%d controllers, %s: without --bus-log %.2fs %.1fMB; with it %.2fs %.1fMB, log %.1fMB; RSS ratio %.2f\n",
      n, d, w0, r0 / 1024, w1, r1 / 1024, size / 1e6, r1 / r0 }'
