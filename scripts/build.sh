#!/usr/bin/env bash
# build.sh <release|test>: configures and builds into build/<kind>.
set -euo pipefail
kind=${1:-release}
cd "$(dirname "$0")/.."
# ccache: paths relative to the checkout, so that a build in another clone
# (CI) finds what an earlier build compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_SANITIZE=OFF -DRX_TESTS=OFF) ;;
  # The test build compiles the benchmarks too (they are run by hand, in
  # a release build: docs/performance.md), so that they keep building.
  # clang builds the tests, as it builds the fuzz targets (scripts/fuzz.sh),
  # so that code one of them refuses cannot land; line tables are all the
  # sanitizers' reports need.
  test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DRX_SANITIZE=ON -DRX_TESTS=ON -DRX_BENCH=ON -DRX_UNITY_TESTS=ON
                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only) ;;
  *) echo "build.sh: unknown kind '$kind' (release or test)" >&2; exit 2 ;;
esac
# A build folder configured with another compiler is made anew.
if [ "$kind" = test ] && [ -f build/test/CMakeCache.txt ] &&
   ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' build/test/CMakeCache.txt; then
  rm -rf build/test
fi
# The Python tests run on the system's python3, which has the packages
# setup-deps.sh installs; a version manager's shim found first on PATH
# would cost some two CPU-seconds at each start.
if [ -x /usr/bin/python3 ]; then
  flags+=(-DPython3_EXECUTABLE=/usr/bin/python3)
fi
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$kind" -j "$(nproc)"
