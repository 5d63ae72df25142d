#!/usr/bin/env bash
# Builds the native-fuzz preset and runs every fuzz target for SECONDS
# (default 10) on its committed seed corpus, growing a working corpus in
# build/native-fuzz/corpus/<target>. A crash, sanitizer report, broken
# invariant or hang is a finding: its input is kept in
# build/native-fuzz/findings/ and the script fails. Prints the executions of
# every target and their total.
#
#   bash scripts/fuzz.sh                    # CI: a short run
#   bash scripts/fuzz.sh 3600               # a long run, an hour per target
#   bash scripts/fuzz.sh --together 3600    # every target at once, an hour
# --together runs the targets side by side, so an hour of the clock covers
# them all: the agent target as usual, the others on the time it leaves.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

together=0
if [[ ${1:-} == --together ]]; then
  together=1
  shift
fi
seconds=${1:-10}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: $0 [--together] [SECONDS per target]" >&2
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
cores=$(nproc)
# Shares of the cores the agent target leaves, side by side: an input of
# profile_file_fuzz costs the most, one of string_table_fuzz a fifth of the
# next cheapest (CPU weights 1024, 820, 655 and 215).
declare -A nice_of=([profile_file_fuzz]=0 [slot_table_fuzz]=1 [registry_profiles_fuzz]=2
  [string_table_fuzz]=7)
mkdir -p "$out/findings" "$out/logs"
# One target for SECONDS; its exit code goes to logs/<target>.rc.
fuzz_target() {
  local target=$1 seeds=$2 work="$out/corpus/$1" log="$out/logs/$1.log" rc=0
  mkdir -p "$work"
  # A target's own libFuzzer flags, one per line, in fuzz/<target>.flags.
  local flags=()
  if [[ -f $D73_ROOT/fuzz/$target.flags ]]; then
    mapfile -t flags <"$D73_ROOT/fuzz/$target.flags"
  fi
  # Side by side, the agent target (the slowest, and the one that matters
  # most) has a core of its own: it hands work between its threads at every
  # event and runs as fast on one core as on two, while any other process
  # on its core delays each of its wake-ups. The others share the remaining
  # cores by what each needs for as many inputs as the rest (nice_of). On a
  # single core they run only on the time the agent target leaves (the idle
  # scheduling class): under a mere nice it ran at a quarter of its speed.
  local placement=()
  if ((together)); then
    if ((cores >= 2)); then
      if [[ $target == agent_window_fuzz ]]; then
        placement=(taskset -c 0)
      else
        placement=(taskset -c "1-$((cores - 1))" nice -n "${nice_of[$target]:-0}")
      fi
    elif [[ $target != agent_window_fuzz ]]; then
      placement=(chrt --idle 0)
    fi
  fi
  # A single input running past -timeout seconds is reported as a hang.
  "${placement[@]}" "$out/bin/$target" -max_total_time="$seconds" -timeout=60 \
    -print_final_stats=1 "${flags[@]}" -artifact_prefix="$out/findings/$target-" \
    "$work" "$seeds" >"$log" 2>&1 || rc=$?
  echo "$rc" >"$out/logs/$target.rc"
}

targets=()
for seeds in "$D73_ROOT"/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  targets+=("$target")
  rm -f "$out/logs/$target.rc"
  d73_log "fuzz $target: ${seconds}s"
  if ((together)); then
    fuzz_target "$target" "$seeds" &
  else
    fuzz_target "$target" "$seeds"
  fi
done
wait

total=0
passed=0
failed=0
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  rc=$(cat "$out/logs/$target.rc" 2>/dev/null || echo 1)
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
