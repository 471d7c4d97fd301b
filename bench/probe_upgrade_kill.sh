#!/usr/bin/env bash
# Kills `vesk-admin upgrade` at random moments of a structure move and runs it again until it
# ends, as an administrator whose terminal or machine died would. Each run ends in one of:
#   done     - the reruns finished and the catalogue is that of a move never killed (and, after
#              the newest script, `vesk-admin check` finds nothing);
#   restored - a rerun stopped with the advice to restore the copy made before the move; the
#              copy restored with gbak and the move run again ended as "done";
#   BAD      - anything else (a rerun failing otherwise, or finishing on another catalogue).
# The ledger is the first shipped structure with the upgrade tests' data, moved by the shipped
# scripts (1.1.16 by default) with the version row's fingerprint column added first, as every
# ledger made from this version on has it.
#   bench/probe_upgrade_kill.sh [runs] [script version] [work folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_BUILD_DIR:-$root/build}
runs=${1:-20}
version=${2:-1.1.16}
work=${3:-$(mktemp -d /tmp/vesk-killprobe.XXXXXX)}
mkdir -p "$work"
bash "$root/scripts/build.sh" vesk-admin >/dev/null
admin=$build/bin/vesk-admin
script=$build/bin/upgrade/$version.rSql
# The check knows the newest structure only: earlier moves are compared by their catalogue.
last=$(ls "$build"/bin/upgrade/*.rSql | sort -V | tail -1)
export XDG_CONFIG_HOME=$work/home ISC_USER=SYSDBA
mkdir -p "$XDG_CONFIG_HOME"

old=$work/old.fdb
rm -f "$old"
{
  echo "CREATE DATABASE '$old' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"
  for f in "$root"/tests/tools/fixtures/ledger-1.1.15/*.sql; do cat "$f"; echo; echo "COMMIT;"; done
  cat "$root/tests/tools/fixtures/upgrade-data.sql"; echo; echo "COMMIT;"
  echo "ALTER TABLE R_VERSION ADD CATALOGUE VARCHAR(64);"
  echo "COMMIT;"
} > "$work/old.sql"
isql-fb -q -user SYSDBA -i "$work/old.sql" >/dev/null
# The moves before the chosen one, unkilled.
"$admin" profile add old --database "$old" >/dev/null
for earlier in $(ls "$build"/bin/upgrade/*.rSql | sort -V); do
  v=$(basename "$earlier" .rSql)
  [ "$v" = "$version" ] && break
  "$admin" upgrade "$earlier" -alias old >/dev/null
done

catalogue() {  # what the move makes, as names and types
  isql-fb -q -user SYSDBA "$1" <<'SQL' | sed 's/ *$//' | grep -v '^$'
SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE
  || ' ' || COALESCE(RF.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F
  ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT VERSION || '/' || COUNTER FROM R_VERSION;
SQL
}

ledger=$work/ledger.fdb
fresh_copy() { rm -f "$ledger" "$ledger".*.fbk; cp "$old" "$ledger"; chmod 600 "$ledger"; }
"$admin" profile add probe --database "$ledger" >/dev/null
fresh_copy
start=$(date +%s%N)
"$admin" upgrade "$script" -alias probe >/dev/null
full_ms=$(( ($(date +%s%N) - start) / 1000000 ))
catalogue "$ledger" > "$work/reference.txt"
echo "move to $version unkilled: ${full_ms} ms; $runs runs killed at random moments"

done_runs=0; restored=0; bad=0; kills=0
for run in $(seq 1 "$runs"); do
  fresh_copy
  outcome=""
  for attempt in 1 2 3 4 5 6 7 8; do
    "$admin" upgrade "$script" -alias probe >"$work/out.txt" 2>"$work/err.txt" &
    pid=$!
    sleep "$(awk -v r="$RANDOM" -v ms="$full_ms" 'BEGIN { printf "%.3f", r / 32767 * ms / 1000 }')"
    if kill -9 "$pid" 2>/dev/null; then kills=$((kills + 1)); fi
    if wait "$pid"; then outcome=done; break; fi
    if grep -q "не продолжен" "$work/err.txt"; then
      copy=$(ls "$ledger".*.fbk | head -1)
      rm -f "$ledger"
      gbak -c -user SYSDBA "$copy" "$ledger" && chmod 600 "$ledger"
      rm -f "$ledger".*.fbk
      "$admin" upgrade "$script" -alias probe >/dev/null 2>"$work/err.txt" && outcome=restored
      break
    fi
    # Killed (exit 137) or stopped by a command that failed after a kill: run again.
    if ! grep -q . "$work/err.txt" || grep -q "не выполнена" "$work/err.txt"; then continue; fi
    break
  done
  if [ -z "$outcome" ]; then
    "$admin" upgrade "$script" -alias probe >/dev/null 2>"$work/err.txt" && outcome=done
  fi
  if [ -n "$outcome" ] && catalogue "$ledger" | cmp -s - "$work/reference.txt" &&
     { [ "$script" != "$last" ] || "$admin" check "$ledger" | grep -q "Расхождений нет"; }; then
    [ "$outcome" = done ] && done_runs=$((done_runs + 1)) || restored=$((restored + 1))
  else
    bad=$((bad + 1))
    echo "run $run: BAD ($(head -c 300 "$work/err.txt"))"
    cp "$ledger" "$work/bad-$run.fdb" 2>/dev/null || true
  fi
done
echo "runs $runs, kills $kills: done $done_runs, restored $restored, BAD $bad"
[ "$bad" -eq 0 ]
