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
  --gtest_filter='OsdProgram.M2*:TrayProgram.AClickOnTheIconOpensItsMenu' &
tests=$!
# Wine's own reading of the screen leaves out layered windows, which the X
# server draws: the display is taken from the X server the moment the test
# has seen it shown (it stays two seconds).
for _ in $(seq 600); do
  [[ -e $out/osd-over-window.bmp ]] && break
  sleep 0.05
done
xwd -root -display "$DISPLAY" | convert xwd:- "$out/osd-over-window.png"
wait "$tests"

mkdir -p "$D73_ROOT/docs"
cp "$out/osd-over-window.png" "$D73_ROOT/docs/osd-over-window.png"
convert "$out/tray-menu.bmp" "$D73_ROOT/docs/tray-menu.png"
d73_log "screenshots: docs/osd-over-window.png docs/tray-menu.png"
