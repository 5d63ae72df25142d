#!/usr/bin/env bash
# The device soak (not part of the test command, which runs 200 cycles):
# D73HidStandIn.exe under Wine through unplug/replug and lock/unlock cycles,
# every event checked, handles and private memory compared between the
# hundredth cycle and the last.
#   bash scripts/soak.sh [cycles]        (default 10000)
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing
cycles=${1:-10000}

d73_build windows --target device_soak
# A prefix of its own, so that a long run leaves the tests' prefix alone.
export D73_WINEPREFIX="$D73_ROOT/build/wine-soak"
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"
d73_wine_prepare
rc=0
wine "$D73_ROOT/build/windows/bin/device_soak.exe" "$cycles" || rc=$?
d73_wine_stop
exit "$rc"
