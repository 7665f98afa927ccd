# Qt's Core, Gui and Widgets for Windows from Debian's qt6-base source, with
# the host tools (moc, uic, rcc) of the installed Qt of the same version.
# Usage: build-qt.sh OUT   (sourced environment: root, cache)
source "$(dirname "$0")/common.sh"
out="$1"
work="$cache/work/qt"
unpack_source qt6-base "$work/src"
off=(sql network printsupport concurrent xml dbus opengl icu zstd vulkan
     pkg_config androiddeployqt windeployqt
     system_zlib system_pcre2 system_harfbuzz system_freetype system_png system_jpeg
     # Debian's tarball leaves out 3rdparty/wintab, which tablet events need.
     tabletevent)
flags=()
for f in "${off[@]}"; do flags+=("-DFEATURE_$f=OFF"); done
# direct2d stays on: without it qwindows.dll does not link.
cmake -G Ninja -S "$work/src" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$out" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DINPUT_opengl=no "${flags[@]}" >"$work/configure.log"
cmake --build "$work/build" -j "$jobs" >"$work/build.log"
cmake --install "$work/build" >/dev/null
rm -rf "$work"
