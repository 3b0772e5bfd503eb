#!/usr/bin/env bash
# Scale benchmark of railmarshal-sim: boards of N UCD90160 controllers with
# 16 rails each, 8 to a bus, run for a simulated day (or DURATION), one size
# after the other; then the memory of ten controllers on a dead bus over a
# day, ten days and a month, which must stay level. Not a test: it prints
# figures for a person to judge.
#
#   bench/scale.sh [N ...]          default N = 10 100 1000; DURATION=24h
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10 100 1000)
duration=${DURATION:-24h}
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j 4 --target Railmarshal railmarshal-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

simSeconds=$(awk -v d="$duration" 'BEGIN { u = substr(d, length(d)); v = d + 0
  print u == "h" ? v * 3600 : u == "m" ? v * 60 : v }')

printf '%-6s %9s %14s %9s %12s %17s %13s %13s\n' N wall "wall/ctl-day" "max RSS" "RSS/ctl" "bus busy/bus" \
  "CPU/cycle" "CPU:bus@400k"
declare -A wall
for n in "${sizes[@]}"; do
  bench/makeboard.sh "$n" >"$work/board$n.json"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time$n" \
    build/tools/railmarshal-sim "$work/board$n.json" --for "$duration" >"$work/out$n"
  read -r elapsed user sys rssKb <"$work/time$n"
  wall[$n]=$elapsed
  # Bus lines: "bus NAME SPEED kHz: T transactions, B bytes, busy S s (P %)".
  read -r busyTotal pMin pMax khz < <(awk '/^bus .* kHz: /{
      k = $3; s = $(NF - 3); p = substr($(NF - 1), 2); t += s
      if (min == "" || p < min) min = p; if (p > max) max = p }
    END { print t, min, max, k }' "$work/out$n")
  # One polling cycle a minute for each controller. The CPU time is the whole
  # process's (agent, platform stand-in, simulated chips, tool): an upper
  # bound of the agent's. The buses run at 400 kHz (makeboard.sh).
  [[ $khz == 400 ]] || { echo "scale.sh: the buses run at $khz kHz, not 400" >&2; exit 1; }
  awk -v n="$n" -v e="$elapsed" -v u="$user" -v s="$sys" -v rss="$rssKb" -v bt="$busyTotal" -v pmin="$pMin" \
    -v pmax="$pMax" -v sim="$simSeconds" 'BEGIN {
      days = sim / 86400; cycles = n * sim / 60; cpu = (u + s) / cycles; bus400 = bt / cycles
      printf "%-6d %8.2fs %13.2fms %7.1fMB %10.1fKiB %7.3f-%.3f %% %11.2fus %12.3f%%\n", n, e,
        1000 * e / (n * days), rss / 1024, rss / n, pmin, pmax, 1e6 * cpu, 100 * cpu / bus400 }'
done
if [[ -n ${wall[100]:-} && -n ${wall[1000]:-} ]]; then
  awk -v a="${wall[100]}" -v b="${wall[1000]}" 'BEGIN { printf "growth time(1000)/time(100): %.2f\n", b / a }'
fi

# A dead bus: every cycle fails and logs a message, so whatever the run kept
# of each would grow with its length.
bench/makeboard.sh 10 dead >"$work/dead.json"
printf '\n%-28s %9s %9s %9s\n' "10 controllers, dead bus:" 24h 240h 720h
rss=()
for d in 24h 240h 720h; do
  /usr/bin/time -f '%M' -o "$work/timeDead" build/tools/railmarshal-sim "$work/dead.json" --for "$d" >/dev/null
  rss+=("$(awk '{ printf "%.1fMB", $1 / 1024 }' "$work/timeDead")")
done
printf '%-28s %9s %9s %9s\n' "max RSS" "${rss[@]}"
