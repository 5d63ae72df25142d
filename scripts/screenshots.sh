#!/usr/bin/env bash
# Screenshots of our on-screen display and tray menu as a player sees them:
# their end-to-end tests run under Wine on a private X server, and the
# screens they save become docs/osd-over-window.png and docs/tray-menu.png.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

d73_install_missing
d73_build windows --target companion_programs_tests

bin="$D73_ROOT/build/windows/bin"
out="$D73_ROOT/build/screenshots"
rm -rf "$out"
mkdir -p "$out"

# A free display chosen by the X server itself.
exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -u "$display_fd" display_number
export DISPLAY=":$display_number"

cleanup() {
  d73_wine_stop 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# A prefix of its own that draws on the X server above.
export D73_WINEPREFIX="$D73_ROOT/build/wine-screenshots"
export D73_WINE_GRAPHICS=x11
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"

D73_ARTEFACT_DIR=$(winepath -w "$out")
export D73_ARTEFACT_DIR
wine "$bin/companion_programs_tests.exe" --gtest_color=no \
  --gtest_filter='OsdProgram.M2*:TrayProgram.AClickOnTheIconOpensItsMenu'

mkdir -p "$D73_ROOT/docs"
for shot in osd-over-window tray-menu; do
  convert "$out/$shot.bmp" "$D73_ROOT/docs/$shot.png"
  d73_log "screenshot: docs/$shot.png"
done
