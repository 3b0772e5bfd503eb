#!/usr/bin/env bash
# Builds the agent and the tool (not the tests) and runs it on the bundled
# simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target Railmarshal railmarshal-sim
exec build/tools/railmarshal-sim examples/board.json "$@"
