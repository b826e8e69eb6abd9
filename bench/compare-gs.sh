#!/usr/bin/env bash
# compare-gs.sh [BUILD_DIR]: the sample document's job beside Ghostscript's.
#
# Prints, from one run, the milliseconds per page and the peak memory of
# our whole job (bench_job: the sample document printed in-process, PCL 5e
# at 600 dpi on Letter, raster and vector mode) and of Ghostscript writing
# the comparable pages (bench/sample.ps, the same drawing) with its `ljet4`
# (raster PCL 5e) and `pxlmono` (PCL XL) devices at 600 dpi, and the ratios.
# Ghostscript is only a yardstick: Debian's `ghostscript` package, run as a
# program and installed here when missing; nothing links it.
#
# BUILD_DIR (default build/bench) is a Release build with the benchmarks;
# it is configured and bench_job built when missing. RUNS (default 5): runs
# of each side; the best of them counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${RUNS:-5}

if ! command -v gs >/dev/null 2>&1; then
  echo "compare-gs.sh: installing Debian's ghostscript (the yardstick)" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q ghostscript >/dev/null
fi
if [ ! -x /usr/bin/time ]; then
  echo "compare-gs.sh: installing time (peak memory of Ghostscript)" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q time >/dev/null
fi
if [ ! -x "$build/bin/bench_job" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_SANITIZE=OFF -DRX_TESTS=OFF -DRX_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_job
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty.ps"   # no page: Ghostscript's start-up and shut-down alone

# best_gs DEVICE FILE: best wall time (ms) of RUNS runs and the peak
# resident memory (KB) of the last one.
best_gs() {
  local device=$1 file=$2 best="" kb=0 s e ms
  for _ in $(seq "$runs"); do
    s=$(date +%s%N)
    /usr/bin/time -f %M -o "$tmp/rss" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE="$device" -r600 \
      -sPAPERSIZE=letter -dFIXEDMEDIA -sOutputFile="$tmp/gs.prn" "$file"
    e=$(date +%s%N)
    ms=$(( (e - s) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    kb=$(tail -1 "$tmp/rss")
  done
  echo "$(awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }') $kb"
}

# ours MODE (0 raster, 1 vector): ms per page and peak memory (MB), each
# mode in its own process so that its peak is its own.
ours() {
  "$build/bin/bench_job" --benchmark_filter="SampleJob/$1/" --benchmark_repetitions="$runs" \
    --benchmark_format=json >"$tmp/job$1.json" 2>/dev/null
  local ms mb
  ms=$(grep -o '"ms_per_page": [0-9.e+-]*' "$tmp/job$1.json" | awk '{ print $2 }' | sort -g | head -1)
  mb=$(grep -o '"peak_MB": [0-9.e+-]*' "$tmp/job$1.json" | awk '{ print $2 }' | sort -g | tail -1)
  awk -v ms="$ms" -v mb="$mb" 'BEGIN { printf "%.2f %.1f", ms, mb }'
}

read -r gs0 _ < <(best_gs ljet4 "$tmp/empty.ps")
read -r ljet4 ljet4kb < <(best_gs ljet4 bench/sample.ps)
read -r pxl pxlkb < <(best_gs pxlmono bench/sample.ps)
read -r rms rmb < <(ours 0)
read -r vms vmb < <(ours 1)

awk -v gs0="$gs0" -v lj="$ljet4" -v ljkb="$ljet4kb" -v px="$pxl" -v pxkb="$pxlkb" \
    -v rms="$rms" -v rmb="$rmb" -v vms="$vms" -v vmb="$vmb" 'BEGIN {
  ljp = (lj - gs0) / 2; pxp = (px - gs0) / 2
  printf "Ghostscript %s, %d runs each, best run; two Letter pages at 600 dpi\n", "'"$(gs --version)"'", '"$runs"'
  printf "%-34s %10s %10s\n", "", "ms/page", "peak MB"
  printf "%-34s %10.1f %10.1f\n", "ours, raster (PCL 5e)", rms, rmb
  printf "%-34s %10.1f %10.1f\n", "gs ljet4 (start-up taken out)", ljp, ljkb / 1024
  printf "%-34s %10.1f %10.1f\n", "ours, vector (PCL 5e HP-GL/2)", vms, vmb
  printf "%-34s %10.1f %10.1f\n", "gs pxlmono (start-up taken out)", pxp, pxkb / 1024
  printf "gs start-up and shut-down alone: %.1f ms; whole gs jobs: ljet4 %.1f ms, pxlmono %.1f ms\n", gs0, lj, px
  printf "ratios (target at most 0.5):\n"
  printf "  raster page / ljet4 page     %.2f\n", rms / ljp
  printf "  vector page / pxlmono page   %.2f\n", vms / pxp
  printf "  raster peak / ljet4 peak     %.2f\n", rmb / (ljkb / 1024)
  printf "  vector peak / pxlmono peak   %.2f\n", vmb / (pxkb / 1024)
}'
