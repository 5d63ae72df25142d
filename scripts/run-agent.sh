#!/usr/bin/env bash
# Shows the agent at work on Linux: under Wine on a private X server, the
# agent with its keyboard driver replaced by the stand-in (and the real
# hidGetKey.dll) plays a demo profile whose G1 types a greeting into
# Wine's notepad. Leaves a screenshot and the driver requests in build/demo/.
#
#   bash scripts/run-agent.sh          # runs the demo and cleans up
#   bash scripts/run-agent.sh --keep   # leaves the agent, notepad and X running
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

keep=false
if [[ ${1:-} == --keep ]]; then keep=true; fi

d73_install_missing
d73_build windows --target D73HidStandIn d73standin_ctl hidGetKey d73demo_profile

bin="$D73_ROOT/build/windows/bin"
out="$D73_ROOT/build/demo"
mkdir -p "$out"

# A free display number for a private X server.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!

cleanup() {
  d73_wine_stop 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
for _ in $(seq 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.2
done

# A prefix of its own that draws on the X server above.
export D73_WINEPREFIX="$D73_ROOT/build/wine-demo"
export D73_WINE_GRAPHICS=x11
# shellcheck source=lib/wine-env.sh
source "$D73_ROOT/scripts/lib/wine-env.sh"

ctl() { wine "$bin/d73standin_ctl.exe" "$@"; }

wine "$bin/d73demo_profile.exe"
wine notepad >/dev/null 2>&1 &
notepad_window=""
for _ in $(seq 100); do
  notepad_window=$(xdotool search --name Notepad 2>/dev/null | head -n 1) && [[ -n $notepad_window ]] && break
  sleep 0.2
done
[[ -n $notepad_window ]] || { d73_log "notepad did not come up"; exit 1; }

d73_log "starting $bin/D73HidStandIn.exe (prefix $WINEPREFIX, display $DISPLAY)"
wine "$bin/D73HidStandIn.exe" >/dev/null 2>&1 &
# Plugging fails until the stand-in's control window exists.
for _ in $(seq 50); do
  ctl plug >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 2

# The agent's keys go to the foreground window.
xdotool windowactivate --sync "$notepad_window" 2>/dev/null || xdotool windowfocus "$notepad_window"
sleep 1
ctl press 0xD0
sleep 0.1
ctl release 0xD0
sleep 3

xwd -root -display "$DISPLAY" | convert xwd:- "$out/g1-types.png"
ctl requests >"$out/driver-requests.txt"
d73_log "screenshot:      $out/g1-types.png"
d73_log "driver requests: $out/driver-requests.txt"

if $keep; then
  trap - EXIT INT TERM
  d73_log "left running on DISPLAY=$DISPLAY (WINEPREFIX=$WINEPREFIX); end with: WINEPREFIX=$WINEPREFIX wineserver -k; kill $xvfb"
fi
