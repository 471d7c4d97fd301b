#!/usr/bin/env bash
# Fuzzes the parsers that read outside input: builds the targets of fuzz/ with clang's libFuzzer
# and the address and undefined-behaviour sanitizers in a build folder of their own, then runs
# each for a bounded time on its seed corpus fuzz/corpus/<name>/ (with fuzz/dict/<name>.dict).
# Exits 0 when no target found anything; a crash, hang, leak, memory blow-up or broken rule
# fails the run and names the input libFuzzer kept for it.
#
#   scripts/fuzz.sh [--time SECONDS] [NAME ...]     NAME: filter, messages, registry, ...
#
# SECONDS per target: 12 by default (VESK_FUZZ_TIME). The build folder: $VESK_FUZZ_BUILD_DIR,
# else $VESK_BUILD_DIR-fuzz, else build-fuzz. The inputs each run found are kept there in
# corpus/<name>/ and feed the next run; the seed corpus in the repository is only read. To
# replay one input: <build folder>/fuzzers/fuzz_<name> <file>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VESK_FUZZ_BUILD_DIR:-${VESK_BUILD_DIR:-$root/build}-fuzz}
seconds=${VESK_FUZZ_TIME:-12}
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time)
      seconds=${2:?--time needs a number of seconds}
      shift 2
      ;;
    *)
      names+=("$1")
      shift
      ;;
  esac
done

bash "$root/scripts/install-deps.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON >/dev/null
else
  cmake "$build" >/dev/null
fi
cmake --build "$build" --target fuzzers -j "$(nproc 2>/dev/null || echo 2)"

if [ ${#names[@]} -eq 0 ]; then
  for program in "$build"/fuzzers/fuzz_*; do
    names+=("$(basename "$program" | sed 's/^fuzz_//')")
  done
fi

# The targets' settings folders (and the files the registry import writes per input) live in
# memory when the machine has a tmpfs for it.
scratch_parent=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_parent=/dev/shm; fi
scratch=$(mktemp -d "$scratch_parent/vesk-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch QT_QPA_PLATFORM=offscreen
# Leaks are reported by libFuzzer itself; UBSan's first report ends the run with its stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
mkdir -p "$build/logs"
for name in "${names[@]}"; do
  program=$build/fuzzers/fuzz_$name
  seeds=$root/fuzz/corpus/$name
  if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
    echo "Нет цели fuzz_$name или ее начального корпуса fuzz/corpus/$name" >&2
    failed+=("$name")
    continue
  fi
  corpus=$build/corpus/$name
  artifacts=$build/artifacts/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$artifacts/")
  if [ -f "$root/fuzz/dict/$name.dict" ]; then options+=(-dict="$root/fuzz/dict/$name.dict"); fi
  status=0
  "$program" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} прогонов за $seconds с, находок нет. ${done_line}"
  else
    failed+=("$name")
    echo "fuzz_$name: НАХОДКА (код $status), журнал $log" >&2
    # The sanitizer's or the rule's report and the file libFuzzer kept the input in.
    grep -E '^(==[0-9]+==|==fuzz==|SUMMARY|.*runtime error|    #[0-9]+ )' "$log" | head -n 40 >&2 || true
    grep -E 'Test unit written to|artifact_prefix' "$log" >&2 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Фаззинг нашел ошибки в целях: ${failed[*]}" >&2
  exit 1
fi
