#!/usr/bin/env bash
# Screenshots of the configuration window as a person sees it: its end-to-end
# test run under Wine on a private X server, the main window and the key
# editor saved as PNG in build/config-window/ (shown in the README).
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing
d73_build windows --target agent_e2e_tests D73Config D73HidStandIn hidGetKey

out="$D73_ROOT/build/config-window"
mkdir -p "$out"
rm -f "$out"/*.bmp

# A free display chosen by the X server itself, large enough for the window
# at 144 DPI.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  d73_wine_stop 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT INT TERM
for _ in $(seq 50); do
  [[ -s $displayfile ]] && break
  sleep 0.2
done
[[ -s $displayfile ]] || { d73_log "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$displayfile")"

# A prefix of its own that draws on the X server above.
export D73_WINEPREFIX="$D73_ROOT/build/wine-config-window"
export D73_WINE_GRAPHICS=x11
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"

(cd "$D73_ROOT/build/windows/bin" &&
  D73_SCREENSHOTS="$(winepath -w "$out")" wine agent_e2e_tests.exe \
    --gtest_filter='*ConfigWindow*' --gtest_color=no)
for shot in "$out"/*.bmp; do
  convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
done
d73_log "screenshots: $(ls "$out"/*.png | tr '\n' ' ')"
