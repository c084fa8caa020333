# Sourced by the scripts: installs the Debian packages a step needs when
# they are missing (as root, or through sudo), or says what to install.
# It writes to standard error only: a script's standard output carries
# nothing but what its callers take from it.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]} ..." >&2
  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      run=(sudo)
    else
      echo "Please install as root: apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
    { "${run[@]}" apt-get update >/dev/null &&
      "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
}

# The compiler cache that the builds go through (CMakeLists.txt takes
# ccache when it is there): a later build, in this clone or a fresh one,
# takes every object whose sources did not change from it. It lies beside
# the cross-built Windows libraries; paths below the clone are hashed as
# relative ones, and the compiler's own list of headers is used, so a
# first build costs no more than without it.
use_compiler_cache() {
  ensure_packages ccache
  export CCACHE_DIR=${CCACHE_DIR:-${PLUV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pluv}/ccache}
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
}

# What the four tools link beyond the standard library: the gzip inflater.
TOOL_PACKAGES="pkg-config libdeflate-dev"
# What pluvimport and the delivery forms of rwgen link.
IMPORT_PACKAGES="libarchive-dev libhdf5-dev libproj-dev libisal-dev libbz2-dev zlib1g-dev libcurl4-openssl-dev"
# What pluvreihe links: PROJ, and nlohmann-json (headers only).
REIHE_PACKAGES="libproj-dev nlohmann-json3-dev"
