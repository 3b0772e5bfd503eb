#!/usr/bin/env bash
# Writes a board file of N UCD90160 controllers, 16 rails each, 8 to a 400 kHz
# bus, as a chassis spreads its sequencers: makeboard.sh N > board.json
set -euo pipefail
n=${1:?usage: makeboard.sh N}
perBus=8
volts=(0.8 0.9 1.0 1.2 1.5 1.8 2.5 3.3 5.0 0.85 0.95 1.1 1.35 1.6 2.0 12.0)
printf '{\n  "agent": { "name": "Railmarshal", "korvelName": "Railmarshal-system" },\n  "buses": {'
for ((b = 0; b * perBus < n; ++b)); do
  printf '%s\n    "smbus-%d": { "speedKHz": 400 }' "$([[ $b == 0 ]] || echo ,)" "$b"
done
printf '\n  },\n  "controllers": [\n'
for ((c = 0; c < n; ++c)); do
  printf '    { "name": "seq%d", "type": "ucd9012", "chip": { "model": "UCD90160", "bus": "smbus-%d", "address": %d },\n' \
    "$c" $((c / perBus)) $((0x34 + c % perBus))
  printf '      "voltageRail": ['
  for ((r = 1; r <= 16; ++r)); do
    printf '%s{ "id": %d, "expectedVoltage": %s }' "$([[ $r == 1 ]] || echo ', ')" "$r" "${volts[r - 1]}"
  done
  printf ' ] }%s\n' "$([[ $c == $((n - 1)) ]] || echo ,)"
done
printf '  ]\n}\n'
