# Sourced by the project's scripts: a private 64-bit Wine prefix that needs
# no X server (unless D73_WINE_GRAPHICS=x11), and a persistent wineserver so
# that each Windows test does not wait for a fresh server's start and linger.
#
#   source scripts/lib/wine-env.sh   # sets the environment, prepares the prefix
#   d73_wine_prepare                 # (again) idempotent
#   d73_wine_stop                    # ends this prefix's wineserver
#
# Only this prefix's wineserver is ever stopped; ~/.wine is never touched.

D73_ROOT=${D73_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
export D73_ROOT

export WINEPREFIX=${D73_WINEPREFIX:-$D73_ROOT/.wine-d73}
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono/Gecko installers and no desktop menu entries in the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# Graphics driver of the prefix: null (no X display at all) or x11, for a
# demo shown on the X server in DISPLAY. Chosen when the prefix is made.
D73_WINE_GRAPHICS=${D73_WINE_GRAPHICS:-null}
if [[ $D73_WINE_GRAPHICS == null ]]; then
  # Wine must not try an X display: the null graphics driver replaces it.
  unset DISPLAY
fi

# Seconds the wineserver stays after its last client: long enough to carry
# it from one test to the next, short enough that it ends by itself.
D73_WINESERVER_LINGER=${D73_WINESERVER_LINGER:-60}

_d73_wine_log() { printf '== %s\n' "$*" >&2; }

# Creates the prefix once (wineboot -i), selects the graphics driver,
# and starts a lingering wineserver for it.
d73_wine_prepare() {
  local stamp="$WINEPREFIX/.d73-ready"
  if [[ ! -f $stamp ]]; then
    _d73_wine_log "preparing Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || return 1
    wineserver -w
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$D73_WINE_GRAPHICS" /f >/dev/null 2>&1 || return 1
    # The driver is chosen when a wineserver starts: restart it.
    wineserver -k 2>/dev/null || true
    wineserver -w
    touch "$stamp"
  fi
  # Fails harmlessly when a server of this prefix already runs.
  wineserver -p"$D73_WINESERVER_LINGER" 2>/dev/null || true
  # Wine's services start with the first program of a fresh server and keep
  # that program's output open until the server ends: let a throwaway
  # program start them, so no test's output is held up.
  wine cmd /c exit >/dev/null 2>&1 || true
}

# Ends this prefix's wineserver and every Wine process in it.
d73_wine_stop() {
  wineserver -k 2>/dev/null || true
}

d73_wine_prepare
