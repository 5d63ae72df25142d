#!/usr/bin/env bash
# Benchmarks (not part of the test command). The real agent under Wine, in a
# prefix of its own, beside a naive reference program and the floor (the
# same pacing spun on the performance counter): event latency, macro and
# hold rhythm (also with the agent's high-resolution timer refused), idle
# cost and memory, as one table in build/bench/report.md
# (also printed) with the distributions drawn in build/bench/bench.png; in
# the full run, the native ones on the simulation first.
#   bash scripts/bench.sh [--brief] [rounds]
# --brief (or --quick) is a smoke run of the harness: fewer rounds, plays
# and seconds, no native benchmarks; its figures are too few to judge by.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

brief=0
if [[ ${1:-} == --brief || ${1:-} == --quick ]]; then
  brief=1
  shift
fi
rounds=${1:-$((brief ? 20 : 200))}
timing_args=()
((brief)) && timing_args=(--brief)

d73_install_missing
started=$SECONDS

if ((!brief)); then
  d73_log "native: device event to first key (simulation)"
  d73_build native --target dispatcher_benchmarks
  "$D73_ROOT/build/native/bin/dispatcher_benchmarks"
fi

d73_log "windows: the stand-in build and the benchmarks"
d73_build windows --target event_latency_bench agent_timing_bench
bin="$D73_ROOT/build/windows/bin"
out="$D73_ROOT/build/bench"
mkdir -p "$out"
rm -f "$out"/*.dat "$out/bench.png"

# A prefix of its own: low-level hooks see every key of their Wine desktop.
export D73_WINEPREFIX="$D73_ROOT/build/wine-bench"
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"
d73_wine_prepare
rc=0
cd "$out"
d73_log "windows: event to first key ($rounds rounds)"
wine "$bin/event_latency_bench.exe" "$rounds" >latency.txt || rc=$?
d73_log "windows: macro and hold rhythm, idle cost, memory"
wine "$bin/agent_timing_bench.exe" "${timing_args[@]}" >timing.txt || rc=$?
d73_wine_stop

gnuplot "$D73_ROOT/benchmarks/e2e/distributions.gp" || rc=$?

{
  printf '# Benchmark of the agent under Wine\n\n'
  printf '%s, %s run, %s, load average %s, %s s.\n\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" \
    "$( ((brief)) && echo brief || echo full)" "$(wine --version 2>/dev/null || echo wine)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)" "$((SECONDS - started))"
  printf '| figure | agent | naive program | floor (spinning) | agent / floor | goal | met |\n'
  printf '|---|---|---|---|---|---|---|\n'
  grep -h '^| ' latency.txt timing.txt || true
  printf '\n'
  grep -hv '^| ' latency.txt timing.txt || true
  printf '\n![distributions](bench.png)\n'
} >report.md
cat report.md
if [[ $rc -ne 0 ]]; then
  d73_log "a benchmark did not finish (exit $rc): its rows are missing or partial"
fi
exit "$rc"
