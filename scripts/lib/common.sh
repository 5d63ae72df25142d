# Shared by the project's scripts: where things are, and installing what is missing.
set -euo pipefail

D73_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export D73_ROOT

# Debian packages the builds and tests need.
D73_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev libpugixml-dev
  libcli11-dev nlohmann-json3-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 xvfb xauth x11-apps x11-utils xdotool imagemagick nsis
  clang-format clang libclang-rt-14-dev gnuplot-nox ccache
)

d73_log() { printf '== %s\n' "$*" >&2; }

# Installs whichever of D73_PACKAGES is missing (apt-get update first).
d73_install_missing() {
  local missing=()
  local pkg
  for pkg in "${D73_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  d73_log "installing: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Compiles through ccache, keyed on paths relative to the checkout, so that a
# fresh clone reuses what an earlier one compiled (two cores build five
# presets otherwise from nothing).
export CCACHE_BASEDIR="$D73_ROOT"
export CCACHE_NOHASHDIR=1
# A file the compiler reads that ccache cannot know of: its content is part
# of every compile's key.
export CCACHE_EXTRAFILES="$D73_ROOT/fuzz/coverage_ignorelist.txt"

# Configures and builds one preset in build/<preset>.
d73_build() {
  local preset=$1
  shift
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset "$preset" -S "$D73_ROOT" "${launcher[@]}" >/dev/null
  cmake --build "$D73_ROOT/build/$preset" -j "$(nproc)" "$@"
}
