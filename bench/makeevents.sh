#!/usr/bin/env bash
# Writes a board file of 10 controllers (bench/makeboard.sh 10) with a
# timeline of E events spread over 720 h, as a generated fault study makes
# them: rail voltages off and back, NACKs, a chip offline for a while, status
# words set. makeevents.sh E > board.json
set -euo pipefail
e=${1:?usage: makeevents.sh EVENTS}
"$(dirname "$0")"/makeboard.sh 10 | sed '$d'
awk -v e="$e" 'BEGIN {
  srand(1)
  printf "  , \"timeline\": [\n"
  for (i = 0; i < e; ++i) {
    head = sprintf("{ \"at\": %.3f, \"controller\": \"seq%d\", \"event\": ", 2592000 * i / e, int(rand() * 10))
    volts = rand() < 0.5 ? "null" : sprintf("%.3f", rand() * 2)
    if (i % 4 == 0) rest = sprintf("\"setRailVoltage\", \"rail\": %d, \"volts\": %s", 1 + int(rand() * 16), volts)
    else if (i % 4 == 1) rest = sprintf("\"injectFault\", \"fault\": \"nack\", \"count\": %d", 1 + int(rand() * 5))
    else if (i % 4 == 2) rest = sprintf("\"injectFault\", \"fault\": \"offline\", \"seconds\": %d", 1 + int(rand() * 120))
    else rest = sprintf("\"setChipStatus\", \"statusWord\": \"0x%04x\"", int(rand() * 65536))
    printf "    %s%s }%s\n", head, rest, i + 1 < e ? "," : ""
  }
  printf "  ]\n}\n"
}'
