#!/usr/bin/env bash
# Installs what is missing, builds the Windows agent and runs it under Wine
# until it ends (Ctrl+C, or WM_CLOSE from another program).
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing
d73_build windows --target D73Hid
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"
d73_wine_prepare

exe="$D73_ROOT/build/windows/bin/D73Hid.exe"
d73_log "running $exe under Wine (prefix $WINEPREFIX); Ctrl+C ends it"
wine "$exe" &
agent=$!
trap 'kill "$agent" 2>/dev/null || true; d73_wine_stop' EXIT INT TERM
wait "$agent"
