#!/usr/bin/env bash
# Our trial balance for the current year (CircleBalanceList) against ledger-cli's `balance` for
# the same period, on the same generated ledgers exported as journals. Prints wall time and peak
# memory of both whole processes and the ratios.
#   bench/compare_ledger_cli.sh [work folder] [sizes...]   (default sizes: 100000 1000000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}
work=${1:-/tmp/vesk-bench}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
mkdir -p "$work"

bash "$root/scripts/build.sh" vesk-admin bench_trial_balance
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
for pkg in ledger time; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    $SUDO apt-get install -y --no-install-recommends "$pkg"
  fi
done

year=$(date +%Y)
from="$year-01-01"; to="$year-12-31"; next="$((year + 1))-01-01"

measure() {  # prints "seconds megabytes" of the command
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > "$work/out.txt"
  awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$work/time.txt"
}

for n in "${sizes[@]}"; do
  db="$work/generated_$n.fdb"; journal="$work/generated_$n.ledger"
  [ -f "$db" ] || "$build/bin/vesk-admin" create "$db" --generate --transactions "$n" --accounts 2000 --seed 1
  [ -f "$journal" ] || "$build/bin/vesk-admin" export-ledger "$db" "$journal"
  read -r ours_s ours_mb < <(measure "$build/bin/bench_trial_balance" "$db" "$from" "$to")
  tail -n 1 "$work/out.txt"
  read -r cli_s cli_mb < <(measure ledger -f "$journal" balance -b "$from" -e "$next")
  printf '%8d transactions: ours %6.2f s %7.1f MB; ledger-cli %6.2f s %7.1f MB; ' \
    "$n" "$ours_s" "$ours_mb" "$cli_s" "$cli_mb"
  awk -v a="$ours_s" -v b="$cli_s" -v c="$ours_mb" -v d="$cli_mb" \
    'BEGIN { printf "%.1f times faster, %.1f times less memory\n", (a > 0 ? b / a : 0), (c > 0 ? d / c : 0) }'
done
