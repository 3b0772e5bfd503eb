#!/usr/bin/env bash
# Builds the agent and the tool (not the tests) and runs the tool with the
# arguments given, in the caller's working directory; without a board file
# among them, on the bundled simulated board. JOBS sets the build's
# parallelism (default: the cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" --target Railmarshal railmarshal-sim
tool=$root/build/tools/railmarshal-sim

# The options that take a value, as --help lists them ("  --for DURATION ...").
valued=" $("$tool" --help | sed -n 's/^  \(--[a-z-]*\) [A-Z].*/\1/p' | tr '\n' ' ') "
hasBoard=
skip=
for arg in "$@"; do
  if [[ -n $skip ]]; then
    skip=
  elif [[ $arg == -* ]]; then
    [[ $valued == *" $arg "* ]] && skip=1
  else
    hasBoard=1
  fi
done
[[ -n $hasBoard ]] && exec "$tool" "$@"
exec "$tool" "$(realpath --relative-base=. "$root/examples/board.json")" "$@"
