#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test suite: native
# with address+undefined sanitizers, native with thread sanitizer,
# the Windows build under Wine, a smoke run of the end-to-end benchmark's
# harness (figures printed, no thresholds; it counts as one test), and a
# short run of every fuzz target (preset native-fuzz; each target counts as
# one test).
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing

# Private temporary directory for everything the tests create.
export TMPDIR="$D73_ROOT/build/tmp"
mkdir -p "$TMPDIR"

passed=0
failed=0
failed_presets=()

run_preset() {
  local preset=$1
  d73_log "preset $preset: build"
  d73_build "$preset"
  d73_log "preset $preset: test"
  local log="$D73_ROOT/build/$preset/ctest.log"
  local rc=0
  ctest --preset "$preset" -j "$(nproc)" 2>&1 | tee "$log" || rc=$?
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    local f=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    passed=$((passed + total - f))
    failed=$((failed + f))
  fi
  if ((rc != 0)) || [[ -z $line ]]; then
    failed_presets+=("$preset")
  fi
}

# Seconds each fuzz target runs here; scripts/fuzz.sh SECONDS is the long run.
FUZZ_SECONDS=${D73_FUZZ_SECONDS:-5}

run_fuzz() {
  local log="$D73_ROOT/build/fuzz.log"
  local rc=0
  bash "$D73_ROOT/scripts/fuzz.sh" "$FUZZ_SECONDS" 2>&1 | tee "$log" || rc=$?
  local line
  line=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
  if [[ $line =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
  fi
  if ((rc != 0)) || [[ -z $line ]]; then
    failed_presets+=(native-fuzz)
  fi
}

# The benchmark harness end to end under Wine, briefly: it must run and
# print its table; its figures are not judged here.
run_bench_smoke() {
  if bash "$D73_ROOT/scripts/bench.sh" --quick && grep -q '^| event -> first key' \
    "$D73_ROOT/build/bench/report.md"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failed_presets+=(bench-quick)
  fi
}

presets=("$@")
if ((${#presets[@]} == 0)); then
  # The plain native build runs the same suites as native-asan, with fewer
  # checks; it is one more build from nothing, so only on request.
  presets=(native-asan native-tsan windows bench-quick native-fuzz)
fi
for preset in "${presets[@]}"; do
  if [[ $preset == native-fuzz ]]; then
    run_fuzz
  elif [[ $preset == bench-quick ]]; then
    run_bench_smoke
  elif [[ $preset == windows ]]; then
    # shellcheck source=lib/wine-env.sh
    source "$D73_ROOT/scripts/lib/wine-env.sh"
    d73_wine_prepare
    run_preset windows
    d73_wine_stop
  else
    run_preset "$preset"
  fi
done

echo
if ((${#failed_presets[@]} > 0)); then
  echo "failing presets: ${failed_presets[*]}"
fi
echo "$passed passed, $failed failed"
((${#failed_presets[@]} == 0))
