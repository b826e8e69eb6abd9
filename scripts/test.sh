#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build/test
# The tests start python3 for their servers, fixtures and snapshots: the
# system's, which has the packages setup-deps.sh installs. A version
# manager's shim first on PATH would cost some two CPU-seconds at each
# start, more than most of what it starts.
if [ -x /usr/bin/python3 ]; then
  mkdir -p python && ln -sf /usr/bin/python3 python/python3
  export PATH="$PWD/python:$PATH"
fi
# Each test program's CTest entries write what they ran into tests-ran
# (tests/support/shardmain.cpp); after a whole run (no arguments: CI's),
# every test each program lists must have run exactly once across its
# shards (scripts/tests-ran.py). A chosen part (arguments given, such as
# -R NAME) runs only some shards, and is not checked so.
if [ $# -eq 0 ]; then rm -rf tests-ran; fi
# Several programs wait on network peers and timers more than they compute:
# two more at once than there are cores.
status=0
ctest -j "$(( $(nproc) + 2 ))" --output-on-failure "$@" || status=$?
if [ $# -eq 0 ]; then
  python3 ../../scripts/tests-ran.py --build . || status=1
else
  echo "test.sh: a chosen part of the tests ran: whether every test ran once is checked only in a whole run"
fi
exit "$status"
