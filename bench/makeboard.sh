#!/usr/bin/env bash
# Writes a board file of N UCD90160 controllers, 16 rails each, 8 to a 400 kHz
# bus, as a chassis spreads its sequencers: makeboard.sh N > board.json. With
# "dead" every chip is offline from the start, as on a bus that has died.
set -euo pipefail
n=${1:?usage: makeboard.sh N [dead]}
dead=${2:-}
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
printf '  ]'
if [[ $dead == dead ]]; then
  printf ',\n  "timeline": [\n'
  for ((c = 0; c < n; ++c)); do
    printf '    { "at": 0, "event": "injectFault", "controller": "seq%d", "fault": "offline" }%s\n' \
      "$c" "$([[ $c == $((n - 1)) ]] || echo ,)"
  done
  printf '  ]'
fi
printf '\n}\n'
