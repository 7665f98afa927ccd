# Shared by the Windows library builds (sourced, not run).
# Each library is built by its own file here into
#   $cache/NAME-SOURCEVERSION-KEY
# where KEY hashes that file, this one, the toolchain file and the
# cross-compiler's version, so a library is rebuilt only when one of those
# or its Debian source changes.
set -euo pipefail
: "${root:?}" "${cache:?}"
here="$root/scripts/lib/windows"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="${JOBS:-$(nproc)}"
CROSS=x86_64-w64-mingw32
export CC="$CROSS-gcc-posix" CXX="$CROSS-g++-posix" AR="$CROSS-ar" RANLIB="$CROSS-ranlib"
export WINDRES="$CROSS-windres" RC="$CROSS-windres"

# The version apt would fetch for a source package (no download).
source_version() {
  apt-get source --print-uris "$1" 2>/dev/null |
    sed -n "s/^'[^']*\.dsc' \([^ ]*\)_\([^_ ]*\)\.dsc .*/\2/p" | head -n1
}

# The cache folder of one library: its source version and the build key.
lib_dir() { # NAME SOURCE-PACKAGE BUILD-FILE
  local ver key
  ver="$(source_version "$2")"
  [ -n "$ver" ] || { echo "build-windows: no source for $2 (deb-src entry?)" >&2; return 1; }
  key="$( { cat "$here/common.sh" "$3" "$toolchain"; "$CC" --version | head -n1; } | sha256sum | cut -c1-12)"
  echo "$cache/$1-${ver//[:~+]/_}-$key"
}

# Unpacks a Debian source package into $2 (the .dsc and tarballs are kept
# under $cache/src so a rebuild downloads nothing).
unpack_source() { # SOURCE-PACKAGE DIR
  local ver dl
  ver="$(source_version "$1")"
  dl="$cache/src/$1-$ver"
  if [ ! -e "$dl/.done" ]; then
    rm -rf "$dl"; mkdir -p "$dl"
    # apt's own user cannot write here; the download as root is expected.
    (cd "$dl" && apt-get source --download-only -qq "$1" 2>&1 >/dev/null | grep -v 'unsandboxed' >&2 || true)
    ls "$dl"/*.dsc >/dev/null
    touch "$dl/.done"
  fi
  rm -rf "$2"; mkdir -p "$(dirname "$2")"
  dpkg-source --no-check -x "$(ls "$dl"/*.dsc | head -n1)" "$2" >/dev/null
}
