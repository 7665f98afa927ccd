# libpq.dll for Windows from Debian's PostgreSQL source, speaking TLS through
# OpenSSL cross-built from Debian's openssl source (its mingw64 target).
# Usage: build-libpq.sh OUT   (sourced environment: root, cache)
source "$(dirname "$0")/common.sh"
out="$1"
work="$cache/work/libpq"

unpack_source openssl "$work/openssl"
(cd "$work/openssl" &&
  ./Configure mingw64 shared no-tests no-engine no-legacy \
    --prefix="$out" --libdir=lib >"$work/openssl-configure.log" &&
  make -j "$jobs" build_libs >"$work/openssl-build.log" 2>&1 &&
  make install_dev install_runtime_libs >"$work/openssl-install.log" 2>&1)

unpack_source postgresql-15 "$work/pg"
(cd "$work/pg" &&
  ./configure --host="$CROSS" --prefix="$out" \
    --without-readline --without-icu --without-zlib --with-openssl \
    --without-gssapi --without-ldap \
    CPPFLAGS="-I$out/include" LDFLAGS="-L$out/lib" >"$work/pg-configure.log" &&
  for d in src/include src/common src/port src/interfaces/libpq; do
    make -C "$d" -j "$jobs" >>"$work/pg-build.log" 2>&1
  done &&
  make -C src/include install >/dev/null &&
  make -C src/interfaces/libpq install >/dev/null)
"$CROSS-strip" "$out"/bin/*.dll
rm -rf "$work"
