#!/usr/bin/env bash
# The long message storm (CI runs a short one within the test suites): the
# agent on the simulation with its worker and event reader, under the
# thread sanitizer and then address/undefined sanitizers by default.
#   bash scripts/storm.sh [COUNT] [SEED] [preset...]
# With D73_STORM_VIRTUAL_TIME=1 the agent's sleeps run on simulated time:
# minutes instead of over an hour of real time for 10^5 inputs.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing
count=${1:-100000}
seed=${2:-11}
shift $(($# > 2 ? 2 : $#))
presets=("$@")
((${#presets[@]})) || presets=(native-tsan native-asan)

rc=0
for preset in "${presets[@]}"; do
  d73_log "$preset: storm of $count inputs, seed $seed"
  d73_build "$preset" --target storm_tests
  start=$(date +%s)
  D73_STORM_COUNT=$count D73_STORM_SEED=$seed TSAN_OPTIONS="halt_on_error=1" \
    "$D73_ROOT/build/$preset/bin/storm_tests" || rc=1
  d73_log "$preset: $(($(date +%s) - start)) s"
done
exit "$rc"
