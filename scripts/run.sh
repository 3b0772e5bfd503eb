#!/usr/bin/env bash
# Builds the agent and runs it on the bundled simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
exec build/tools/railmarshal-sim examples/board.json "$@"
