#!/usr/bin/env bash
# compare-gs.sh [BUILD_DIR]: the sample document's job beside Ghostscript's.
#
# Prints, from one run, the milliseconds per page and the peak memory of
# our whole job (bench_job: the sample document printed in-process, PCL 5e
# at 600 dpi on Letter, raster and vector mode, and PCL XL in vector mode,
# the language `pxlmono` writes) and of Ghostscript writing
# the comparable pages (bench/sample.ps, the same drawing) with its `ljet4`
# (raster PCL 5e) and `pxlmono` (PCL XL) devices at 600 dpi, and the ratios.
# Ghostscript is only a yardstick: Debian's `ghostscript` package, run as a
# program and installed here when missing; nothing links it.
#
# BUILD_DIR (default build/bench) is a Release build with the benchmarks;
# it is configured when missing and built whole, up to date, before the
# runs (BENCH_BUILD_JOBS: the build's parallel jobs). RUNS
# (default 5): runs of each side; the best of them counts. The print
# command's own peak memory is reported too, and its whole run (rxprint on a
# state root a first run set up: start, driver check, job, end) beside a
# whole Ghostscript ljet4 run of the two pages.
#
# Our peak memory is the job process's (bench_job's job_peak_MB: a process
# of its own that sets up the printer and prints as many jobs as the timed
# run, without the benchmark library's work); the peak of bench_job's own
# process, with the benchmark library's start-up, run loop and reports, is
# printed beside it.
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
# rxprint loads the platform's system modules and installs the media's
# driver when it runs: the whole build, not the two programs alone (without
# them its first run fails and its figures would be left out), brought up
# to date before every measurement.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_SANITIZE=OFF -DRX_TESTS=OFF -DRX_BENCH=ON >/dev/null
fi
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-$(nproc)}" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty.ps"   # no page: Ghostscript's start-up and shut-down alone

# best_gs DEVICE FILE...: the best of RUNS runs, as "wall-ms cpu-ms peak-KB"
# (CPU time: user + system; the machine may be shared, so CPU time is
# the steadier figure).
best_gs() {
  local device=$1 wall="" cpu="" kb=0 s e w c
  shift
  for _ in $(seq "$runs"); do
    s=$(date +%s%N)
    /usr/bin/time -f "%U %S %M" -o "$tmp/rss" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE="$device" -r600 \
      -sPAPERSIZE=letter -dFIXEDMEDIA -sOutputFile="$tmp/gs.prn" "$@"
    e=$(date +%s%N)
    w=$(awk -v ns=$((e - s)) 'BEGIN { printf "%.1f", ns / 1e6 }')
    c=$(tail -1 "$tmp/rss" | awk '{ printf "%.1f", ($1 + $2) * 1000 }')
    kb=$(tail -1 "$tmp/rss" | awk '{ print $3 }')
    wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$c" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$wall $cpu $kb"
}

# ours MODE [PDL] (MODE 0 raster, 1 vector; PDL 1 PCL 5e, the default, 3
# PCL XL): the best of RUNS runs of bench_job, each in its own process (so
# that the peak memory is this mode's own), as
# "wall-ms-per-page cpu-ms-per-page job-process-peak-MB bench-process-peak-MB".
ours() {
  local wall="" cpu="" mb=0 jmb=0 w c m
  for _ in $(seq "$runs"); do
    "$build/bin/bench_job" --benchmark_filter="SampleJob/$1/${2:-1}/" --benchmark_format=json >"$tmp/job.json" 2>/dev/null
    w=$(grep -o '"ms_per_page": [0-9.e+-]*' "$tmp/job.json" | awk '{ printf "%.3f", $2 }')
    c=$(grep -o '"cpu_time": [0-9.e+-]*' "$tmp/job.json" | awk '{ printf "%.3f", $2 / 2 }')
    m=$(grep -o '"peak_MB": [0-9.e+-]*' "$tmp/job.json" | awk '{ printf "%.1f", $2 }')
    jmb=$(grep -o '"job_peak_MB": [0-9.e+-]*' "$tmp/job.json" | awk '{ printf "%.1f", $2 }')
    wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$c" 'BEGIN { print (a == "" || b < a) ? b : a }')
    mb=$m
  done
  echo "$wall $cpu $jmb $mb"
}

read -r gs0w gs0c _ < <(best_gs ljet4 "$tmp/empty.ps")
read -r pg0w pg0c _ < <(best_gs pxlmono "$tmp/empty.ps")
# The two pages COPIES times in one Ghostscript run (so that its start-up
# weighs less in the difference).
copies=${COPIES:-5}
docs=()
for _ in $(seq "$copies"); do docs+=(bench/sample.ps); done
read -r ljw ljc ljkb < <(best_gs ljet4 "${docs[@]}")
read -r pxw pxc pxkb < <(best_gs pxlmono "${docs[@]}")
read -r rw rc rmb rbmb < <(ours 0)
read -r vw vc vmb vbmb < <(ours 1)
read -r xw xc xmb xbmb < <(ours 1 3)

# command MODE [PDL]: the peak memory (MB) of the print command itself
# printing the sample document in that mode (and language, pcl5e by
# default), on a state root set up by a first run (so that the set-up finds
# the driver files in place); "-" when it is not built.
command_peak() {
  local root kb
  if [ ! -x "$build/bin/rxprint" ]; then echo "-"; return; fi
  root=$(mktemp -d "$tmp/root.XXXXXX")
  RX_ROOT=$root "$build/bin/rxprint" --output "$root/o.prn" --pdl "${2:-pcl5e}" --mode "$1" >"$tmp/first" 2>&1 ||
    { echo "compare-gs.sh: rxprint's first run failed, its peak is left out:" >&2; cat "$tmp/first" >&2; echo "-"; return; }
  RX_ROOT=$root /usr/bin/time -f "%M" -o "$tmp/cmd" "$build/bin/rxprint" --output "$root/o.prn" --pdl "${2:-pcl5e}" --mode "$1" >/dev/null 2>&1
  kb=$(tail -1 "$tmp/cmd")
  awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }'
}
crmb=$(command_peak raster)
cvmb=$(command_peak vector)
cxmb=$(command_peak vector pclxl)

# The print command's whole run (rxprint printing the sample document, raster
# PCL 5e, on a state root a first run set up: its start, the check of the
# installed driver, the job and its end) beside a whole Ghostscript ljet4
# run of the same two pages (its start-up included): the best of RUNS runs
# each, as "wall-ms cpu-ms", CPU time to the millisecond (the shell's own
# timing: /usr/bin/time counts in hundredths); "- -" when rxprint is not
# built.
TIMEFORMAT='%3R %3U %3S'
best_whole() {
  local wall="" cpu="" w c
  for _ in $(seq "$runs"); do
    { time "$@" >/dev/null 2>&1; } 2>"$tmp/whole"
    w=$(tail -1 "$tmp/whole" | awk '{ printf "%.1f", $1 * 1000 }')
    c=$(tail -1 "$tmp/whole" | awk '{ printf "%.1f", ($2 + $3) * 1000 }')
    wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$c" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$wall $cpu"
}
command_run() {
  local root
  if [ ! -x "$build/bin/rxprint" ]; then echo "- -"; return; fi
  root=$(mktemp -d "$tmp/root.XXXXXX")
  RX_ROOT=$root "$build/bin/rxprint" --output "$root/o.prn" >"$tmp/first" 2>&1 ||
    { echo "compare-gs.sh: rxprint's first run failed, its whole run is left out:" >&2; cat "$tmp/first" >&2; echo "- -"; return; }
  export RX_ROOT=$root  # in the process substitution's own shell
  best_whole "$build/bin/rxprint" --output "$root/o.prn"
}
read -r cw cc < <(command_run)
read -r gw gc < <(best_whole gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ljet4 -r600 -sPAPERSIZE=letter -dFIXEDMEDIA \
                  -sOutputFile="$tmp/gs.prn" bench/sample.ps)

awk -v gs0w="$gs0w" -v gs0c="$gs0c" -v pg0w="$pg0w" -v pg0c="$pg0c" -v ljw="$ljw" -v ljc="$ljc" -v ljkb="$ljkb" \
    -v pxw="$pxw" -v pxc="$pxc" -v pxkb="$pxkb" -v rw="$rw" -v rc="$rc" -v rmb="$rmb" -v vw="$vw" -v vc="$vc" \
    -v vmb="$vmb" -v crmb="$crmb" -v cvmb="$cvmb" -v xw="$xw" -v xc="$xc" -v xmb="$xmb" -v cxmb="$cxmb" -v rbmb="$rbmb" -v vbmb="$vbmb" -v xbmb="$xbmb" -v cw="$cw" -v cc="$cc" -v gw="$gw" -v gc="$gc" -v runs="$runs" -v copies="$copies" -v ver="$(gs --version)" 'BEGIN {
  # Ghostscript per page: the whole run less its start-up and shut-down,
  # divided by its pages.
  n = 2 * copies
  ljpw = (ljw - gs0w) / n; ljpc = (ljc - gs0c) / n; pxpw = (pxw - pg0w) / n; pxpc = (pxc - pg0c) / n
  printf "Ghostscript %s; best of %d runs each; Ghostscript prints the two Letter pages %d times a run, 600 dpi\n", ver, runs, copies
  printf "%-36s %12s %12s %10s\n", "", "wall ms/page", "CPU ms/page", "peak MB"
  printf "(our peak: the job process; Ghostscript'"'"'s: its whole run)\n"
  printf "%-36s %12.1f %12.1f %10.1f\n", "ours, raster (PCL 5e)", rw, rc, rmb
  printf "%-36s %12.1f %12.1f %10.1f\n", "gs ljet4 (start-up taken out)", ljpw, ljpc, ljkb / 1024
  printf "%-36s %12.1f %12.1f %10.1f\n", "ours, vector (PCL 5e, HP-GL/2)", vw, vc, vmb
  printf "%-36s %12.1f %12.1f %10.1f\n", "ours, vector (PCL XL)", xw, xc, xmb
  printf "%-36s %12.1f %12.1f %10.1f\n", "gs pxlmono (start-up taken out)", pxpw, pxpc, pxkb / 1024
  printf "ours: peak MB of the job process; of bench_job'"'"'s own process (with the benchmark library): raster %.1f, vector %.1f, PCL XL vector %.1f\n", rbmb, vbmb, xbmb
  printf "gs start-up and shut-down alone: ljet4 %.1f ms (CPU %.1f), pxlmono %.1f ms (CPU %.1f)\n", gs0w, gs0c, pg0w, pg0c
  printf "whole gs runs (%d pages): ljet4 %.1f ms (CPU %.1f), pxlmono %.1f ms (CPU %.1f)\n", n, ljw, ljc, pxw, pxc
  printf "ratios, ours / Ghostscript (targets: at most 0.5)\n"
  printf "  raster page / ljet4 page      wall %.2f   CPU %.2f\n", rw / ljpw, rc / ljpc
  printf "  vector page / pxlmono page    wall %.2f   CPU %.2f\n", vw / pxpw, vc / pxpc
  printf "  raster peak / ljet4 peak      %.2f   (bench_job'"'"'s own process %.2f)\n", rmb / (ljkb / 1024), rbmb / (ljkb / 1024)
  printf "  vector peak / pxlmono peak    %.2f   (bench_job'"'"'s own process %.2f)\n", vmb / (pxkb / 1024), vbmb / (pxkb / 1024)
  printf "  PCL XL vector peak / pxlmono  %.2f   (bench_job'"'"'s own process %.2f)\n", xmb / (pxkb / 1024), xbmb / (pxkb / 1024)
  if (crmb != "-" && cvmb != "-") {
    printf "the print command (rxprint) itself: peak %.1f MB raster, %.1f MB vector\n", crmb, cvmb
    printf "  its raster peak / ljet4 peak  %.2f\n", crmb / (ljkb / 1024)
    printf "  its vector peak / pxlmono peak %.2f\n", cvmb / (pxkb / 1024)
  }
  if (cw != "-")
    printf "the print command'"'"'s whole run (raster PCL 5e, a set-up root) %.1f ms (CPU %.1f); a whole gs ljet4 run of the two pages %.1f ms (CPU %.1f): wall %.2f, CPU %.2f\n", cw, cc, gw, gc, cw / gw, cc / gc
  if (cxmb != "-")
    printf "the print command in PCL XL vector mode (--pdl pclxl --mode vector): peak %.1f MB, / pxlmono peak %.2f\n", cxmb, cxmb / (pxkb / 1024)
}'
