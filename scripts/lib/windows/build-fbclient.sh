# fbclient.dll for 64-bit Windows from Debian's firebird3.0 source: the
# client's own file lists (the common, remote and yvalve projects of its
# Windows build), libtommath from Debian's source, and the generated files
# made with the source's own btyacc and cloop built for Linux and the
# installed gpre (embedded, against an empty database this build creates).
# Usage: build-fbclient.sh OUT   (sourced environment: root, cache)
source "$(dirname "$0")/common.sh"
out="$1"
work="$cache/work/fbclient"
unpack_source firebird3.0 "$work/fb"
unpack_source libtommath "$work/tommath"
fb="$work/fb"
gen="$work/gen"
mkdir -p "$gen/include" "$gen/obj" "$out/bin" "$out/lib" "$out/include"

# Host tools, built with the host compiler.
make -C "$fb/extern/btyacc" CC=gcc >"$work/btyacc.log" 2>&1
make -C "$fb/extern/cloop" TARGET=release WITH_FPC=0 CC=gcc CXX=g++ LD=g++ \
  BUILD_DIR="$gen/cloop-tmp" OUT_DIR="$gen/cloop" >"$work/cloop.log" 2>&1
cloop="$(find "$gen/cloop" -type f -name cloop | head -n1)"

# The parser's token numbers, which keywords.cpp reads.
(cd "$gen" &&
  sed -n '/%type .*/p' <"$fb/src/dsql/parse.y" >types.y &&
  sed 's/%type .*//' <"$fb/src/dsql/parse.y" >y.y &&
  "$fb/extern/btyacc/btyacc" -l -d -S "$fb/src/dsql/btyacc_fb.ske" y.y >"$work/btyacc-run.log" 2>&1 &&
  mv y_tab.h "$fb/src/include/gen/parse.h")
"$cloop" "$fb/src/include/firebird/FirebirdInterface.idl" c++ \
  "$fb/src/include/firebird/IdlFbInterfaces.h" IDL_FB_INTERFACES_H Firebird I

# The array and blob helpers are embedded SQL: gpre needs a database to read
# the system tables from; an empty one, opened embedded, is enough.
(cd "$gen" &&
  rm -f empty.fdb &&
  echo "create database '$gen/empty.fdb'; quit;" | ISC_USER=SYSDBA isql-fb -q >/dev/null &&
  ln -sf empty.fdb yachts.lnk &&
  for f in array blob; do
    ISC_USER=SYSDBA gpre -m -z -n -base "$gen/" "$fb/src/yvalve/$f.epp" "$gen/$f.cpp" >/dev/null
  done &&
  rm -f empty.fdb yachts.lnk)

# The Windows configuration header, told about gcc's names for the targets.
sed -e 's/defined(_M_IX86)/(defined(_M_IX86) || defined(__i386__))/' \
    -e 's/defined(_M_AMD64)/(defined(_M_AMD64) || defined(__x86_64__))/' \
    "$fb/src/include/gen/autoconfig_msvc.h" >"$fb/src/include/gen/autoconfig.h"
# Headers the sources name with Windows capitals; mingw's are lower case.
for h in Windows WinSock2 Winsock2 Ws2tcpip Wspiapi Security; do
  lower="$(echo "$h" | tr 'A-Z' 'a-z')"
  echo "#include <$lower.h>" >"$gen/include/$h.h"
done
# ICU is loaded at run time; only its headers are needed here.
ln -sfn /usr/include/unicode "$gen/include/unicode"

# Two places written for MSVC or for the server only.
perl -0pi -e 's/#ifdef WIN_NT\ninline bool isinf/#if defined(WIN_NT) \&\& !defined(MINGW)\ninline bool isinf/' \
  "$fb/src/common/classes/FpeControl.h"
perl -0pi -e 's/(\tchar \*parent_pid;\n\tif \(parent_pid = getenv\("FB_SIGNAL_PROCESS"\)\)\n\t\{\n\t\tkill\(atoi\(parent_pid\), SIGUSR1\);\n\t\}\n)/#ifndef WIN_NT\n$1#endif\n/' \
  "$fb/src/remote/inet.cpp"
grep -q 'defined(WIN_NT) && !defined(MINGW)' "$fb/src/common/classes/FpeControl.h"
grep -B1 -q 'char \*parent_pid' <(grep -B1 'char \*parent_pid' "$fb/src/remote/inet.cpp" | grep -A1 '#ifndef WIN_NT')

sources=()
for p in common remote yvalve; do
  while read -r f; do
    case "$f" in
      */gen/yvalve/*) sources+=("$gen/$(basename "$f")") ;;
      *) sources+=("$fb/builds/win32/msvc10/$f") ;;
    esac
  done < <(grep -o 'ClCompile Include="[^"]*"' "$fb/builds/win32/msvc10/$p.vcxproj" |
             sed -e 's/ClCompile Include="//' -e 's/"$//' -e 's|\\|/|g')
done

defs=(-DWIN_NT -DMINGW -DWIN32 -DNDEBUG -DSUPERSERVER -D_WIN32_WINNT=0x0600
      -DWIN32_LEAN_AND_MEAN -DNOMINMAX)
incs=(-I"$gen/include" -I"$fb/src/include" -I"$fb/src/include/gen" -I"$work/tommath")
cxxflags=(-O2 -std=gnu++11 -msse4 -mthreads -fno-delete-null-pointer-checks -w)

# One object per source, in parallel; the object's name keeps its folder.
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} sh -c '
  src="$1"; shift
  exec "$CXX" "$@" -c "$src" -o "$0/$(echo "$src" | sed "s|[/.]|_|g").o"' "$gen/obj" {} "${defs[@]}" "${incs[@]}" "${cxxflags[@]}" \
  >"$work/compile.log" 2>&1 || { tail -n 40 "$work/compile.log" >&2; exit 1; }
ls "$work"/tommath/bn_*.c | xargs -P "$jobs" -I{} sh -c '
  exec "$CC" -O2 -w -I"$1" -c "$2" -o "$0/tm_$(basename "$2" .c).o"' "$gen/obj" "$work/tommath" {} \
  >>"$work/compile.log" 2>&1 || { tail -n 40 "$work/compile.log" >&2; exit 1; }

"$CXX" -shared -o "$out/bin/fbclient.dll" "$gen"/obj/*.o "$fb/builds/win32/defs/firebird.def" \
  -static -Wl,--out-implib,"$out/lib/libfbclient.dll.a" \
  -lws2_32 -lmpr -ladvapi32 -luser32 -lshell32 -lpsapi -lole32 -lversion >"$work/link.log" 2>&1 ||
  { tail -n 40 "$work/link.log" >&2; exit 1; }
"$CROSS-strip" "$out/bin/fbclient.dll"
# The public headers, as firebird-dev ships them for the same version.
[ "$(dpkg-query -W -f='${Version}' firebird-dev)" = "$(source_version firebird3.0)" ] ||
  { echo "build-fbclient: firebird-dev is not the version of the source" >&2; exit 1; }
cp /usr/include/ibase.h /usr/include/iberror.h "$out/include/"
rm -rf "$work"
