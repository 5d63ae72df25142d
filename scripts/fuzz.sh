#!/usr/bin/env bash
# Builds the native-fuzz preset and runs every fuzz target for SECONDS
# (default 10) on its committed seed corpus, growing a working corpus in
# build/native-fuzz/corpus/<target>. A crash, sanitizer report, broken
# invariant or hang is a finding: its input is kept in
# build/native-fuzz/findings/ and the script fails. Prints the executions of
# every target and their total.
#
#   bash scripts/fuzz.sh          # CI: a short run
#   bash scripts/fuzz.sh 3600     # a long run, an hour per target
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

seconds=${1:-10}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: $0 [SECONDS per target]" >&2
  exit 2
fi

d73_install_missing
export TMPDIR="${TMPDIR:-$D73_ROOT/build/tmp}"
mkdir -p "$TMPDIR"
d73_log "preset native-fuzz: build"
d73_build native-fuzz

# A small quarantine: the targets allocate large records on every input, and
# a 256 MB quarantine makes every one of them fresh pages.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"

out="$D73_ROOT/build/native-fuzz"
mkdir -p "$out/findings" "$out/logs"
total=0
passed=0
failed=0
for seeds in "$D73_ROOT"/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  work="$out/corpus/$target"
  log="$out/logs/$target.log"
  mkdir -p "$work"
  d73_log "fuzz $target: ${seconds}s"
  rc=0
  # A target's own libFuzzer flags, one per line, in fuzz/<target>.flags.
  flags=()
  if [[ -f $D73_ROOT/fuzz/$target.flags ]]; then
    mapfile -t flags <"$D73_ROOT/fuzz/$target.flags"
  fi
  # A single input running past -timeout seconds is reported as a hang.
  "$out/bin/$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 "${flags[@]}" \
    -artifact_prefix="$out/findings/$target-" "$work" "$seeds" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=${runs:-0}
  total=$((total + runs))
  if ((rc == 0)); then
    passed=$((passed + 1))
    printf '%-24s %12d executions\n' "$target" "$runs"
  else
    failed=$((failed + 1))
    printf '%-24s %12d executions, FINDING (exit %d):\n' "$target" "$runs" "$rc"
    grep -E 'ERROR|invariant broken|SUMMARY|Test unit written' "$log" | head -n 20 || true
  fi
done
printf '%-24s %12d executions\n' total "$total"
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
