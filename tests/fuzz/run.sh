#!/usr/bin/env bash
# Builds the fuzzers with clang++ in build-fuzz/ and runs each for a bounded
# time (FUZZ_SECONDS, default 20: the four take under two minutes together)
# over the corpus kept in tests/fuzz/corpus. Fails when one finds a crash or
# a broken property; extra arguments go to ctest (e.g. -R arredondar).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DREDODERIVI_FUZZ=ON -DREDODERIVI_BUILD_APP=OFF -DREDODERIVI_BUILD_TESTS=OFF \
  -DRD_FUZZ_SECONDS="${FUZZ_SECONDS:-20}" >/dev/null
cmake --build "$build" --target fuzzers -j "${BUILD_JOBS:-$(nproc)}"
cd "$build/tests/fuzz"
ctest --output-on-failure -R '^fuzz_' "$@"
