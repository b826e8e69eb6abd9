#!/usr/bin/env bash
# fuzz.sh TARGET[,TARGET...]|all SECONDS [libFuzzer options...]
# Builds the fuzz targets into build/fuzz (clang, libFuzzer, every library
# instrumented, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# TARGET, or every target one after another ("all"), for SECONDS each with
# its corpus. New inputs go to build/fuzz/corpus/<target>; the kept corpus
# fuzz/corpus/<target> and the generated seeds are only read. A finding
# stops the target and leaves crash-*/leak-*/timeout-* in build/fuzz/findings.
# FUZZ_JOBS=N runs N targets at once (default 1); FUZZ_MAX_LEN sets the
# largest input (default: the largest seed); fuzz/<target>.dict, when there
# is one, is the target's dictionary. FUZZ_BUILD=0 runs the programs as
# they are built (no configure, no build: for runs beside a build of others).
# "fuzz.sh list" lists the targets; "fuzz.sh report" prints the figures of
# the last runs (fuzz/figures.py) as a Markdown table.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
target=${1:-}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : $# ))
if [ -z "$target" ]; then
  echo "usage: scripts/fuzz.sh TARGET[,TARGET...]|all SECONDS [libFuzzer options...] | list | report" >&2
  exit 2
fi

if [ "$target" = report ]; then
  exec python3 fuzz/figures.py build/fuzz/logs
fi
build=build/fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
if [ "${FUZZ_BUILD:-1}" = 0 ]; then
  :
elif [ ! -f "$build/build.ninja" ]; then
  scripts/setup-deps.sh fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_FLAGS="-O1 -g" -DCMAKE_CXX_FLAGS="-O1 -g" \
    -DRX_FUZZ=ON -DRX_TESTS=OFF -DRX_BENCH=OFF >/dev/null
else
  scripts/setup-deps.sh fuzz
  cmake "$build" >/dev/null
fi
mapfile -t all < <(grep -v '^$' "$build/fuzz/targets.txt")
if [ "$target" = list ]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi
if [ "$target" = all ]; then
  targets=("${all[@]}")
else
  IFS=, read -r -a targets <<<"$target"
  for t in "${targets[@]}"; do
    if ! printf '%s\n' "${all[@]}" | grep -qx "$t"; then
      echo "fuzz.sh: no fuzz target '$t' (fuzz.sh list)" >&2
      exit 2
    fi
  done
fi
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/%/_libfuzzer}"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/findings" "$build/logs"

run_one() {
  local t=$1 work="$build/corpus/$1" seeds=()
  shift
  mkdir -p "$work"
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  [ -d "$build/fuzz/seeds/$t" ] && seeds+=("$build/fuzz/seeds/$t")
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "fuzz: $t for ${seconds}s (log $build/logs/$t.log)"
  local rc=0
  local maxlen=()
  [ -n "${FUZZ_MAX_LEN:-}" ] && maxlen=(-max_len="$FUZZ_MAX_LEN")
  "$build/bin/${t}_libfuzzer" "$work" "${seeds[@]}" -max_total_time="$seconds" "${maxlen[@]}" \
    -timeout="${FUZZ_TIMEOUT:-25}" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$root/$build/findings/$t-" "${dict[@]}" "$@" \
    >"$build/logs/$t.log" 2>&1 || rc=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+[[:space:]]+DONE' "$build/logs/$t.log" | sed "s/^/  $t: /" || true
  echo $rc >"$build/logs/$t.rc"
  if [ $rc -ne 0 ]; then
    echo "fuzz: $t FOUND A FAULT (exit $rc), see $build/logs/$t.log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$build/logs/$t.log" | head -5 >&2 || true
  fi
  return $rc
}

jobs_max=${FUZZ_JOBS:-1}
for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.rc"
  if [ "$jobs_max" -le 1 ]; then
    run_one "$t" "$@" || true
  else
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
    run_one "$t" "$@" &
  fi
done
wait
status=0
for t in "${targets[@]}"; do
  [ "$(cat "$build/logs/$t.rc" 2>/dev/null)" = 0 ] || status=1
done
exit $status
