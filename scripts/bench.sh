#!/usr/bin/env bash
# Benchmarks (not part of the test command): the native ones on the
# simulation, then the real agent under Wine, each printing its own table.
#   bash scripts/bench.sh [rounds]
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing
rounds=${1:-200}

d73_log "native: device event to first key (simulation)"
d73_build native --target dispatcher_benchmarks
"$D73_ROOT/build/native/bin/dispatcher_benchmarks"

d73_log "windows: device event to first key (stand-in build under Wine)"
d73_build windows --target event_latency_bench
# A prefix of its own: low-level hooks see every key of their Wine desktop.
export D73_WINEPREFIX="$D73_ROOT/build/wine-bench"
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"
d73_wine_prepare
rc=0
wine "$D73_ROOT/build/windows/bin/event_latency_bench.exe" "$rounds" || rc=$?
d73_wine_stop
exit "$rc"
