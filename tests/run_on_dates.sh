#!/usr/bin/env bash
# Runs the test programs whose subject is the calendar with the clock set by faketime to the
# days where date arithmetic breaks: the first minute of a year, the last minute of one (the run
# goes on into the next year), a leap day, and a day two years after the demo ledger's data,
# each in another time zone. The embedded engine runs inside the test program, so its
# CURRENT_DATE follows the same clock (the tests compare the two).
# Usage: run_on_dates.sh <bin dir> <test program>...
set -uo pipefail
bin=$1
shift
if ! command -v faketime >/dev/null 2>&1; then
  echo "faketime не найден: установите пакет faketime (scripts/install-deps.sh)" >&2
  exit 1
fi
# day and time | time zone | the date the fake clock must show at the start
runs=(
  "2027-01-01 00:00:05|Europe/Moscow|2027-01-01"
  "2026-12-31 23:59:00|Asia/Kamchatka|2026-12-31"
  "2028-02-29 12:00:00|America/Los_Angeles|2028-02-29"
  "2028-05-15 10:00:00|UTC|2028-05-15"
)
failed=()
for run in "${runs[@]}"; do
  IFS='|' read -r stamp zone expected <<<"$run"
  # The stamp is a time of the zone. Monotonic clocks stay real: Qt's timers and the engine's waits measure with them.
  fake=(env TZ="$zone" faketime --exclude-monotonic "$stamp" env)
  shown=$("${fake[@]}" date +%F)
  if [ "$shown" != "$expected" ]; then
    echo "faketime не подменил часы: $stamp ($zone) дает $shown вместо $expected" >&2
    exit 1
  fi
  for program in "$@"; do
    echo "=== $program, $stamp $zone"
    if ! "${fake[@]}" FAKETIME_EXPECTED_DATE="$expected" "$bin/$program"; then
      failed+=("$program ($stamp $zone)")
    fi
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'Не прошли: %s\n' "${failed[@]}" >&2
  exit 1
fi
