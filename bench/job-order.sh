#!/usr/bin/env bash
# job-order.sh [BUILD_DIR]: writes the job.order lists of the libraries that
# rx_job_order places (cmake/rx.cmake): the functions a print job runs in
# each, from callgrind over bench_job (the four sample jobs) and over the
# print command (its set-up, then PCL 5e and PCL XL in both modes).
# BUILD_DIR (default build/release) is a Release build with the benchmarks
# and rxprint built. Rebuild it afterwards for the new lists to take effect.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${1:-build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cg() { valgrind --tool=callgrind --demangle=no --compress-strings=no --callgrind-out-file="$tmp/cg.$1" "${@:2}" >/dev/null 2>&1; }
cg bench "$build/bin/bench_job" --benchmark_filter=SampleJob --benchmark_min_time=0.01
root=$(mktemp -d "$tmp/root.XXXXXX")
RX_ROOT="$root" cg setup "$build/bin/rxprint" --output "$root/o.prn"
n=0
for args in "--mode raster" "--mode vector" "--pdl pclxl --mode vector" "--pdl pclxl --mode raster"; do
  # shellcheck disable=SC2086
  RX_ROOT="$root" cg job$((n += 1)) "$build/bin/rxprint" --output "$root/o.prn" $args
done
# "object<TAB>function" for every function that ran.
awk '/^ob=/ { ob = substr($0, 4) } /^fn=/ { print ob "\t" substr($0, 4) }' "$tmp"/cg.* | sort -u >"$tmp/ran"
write() {  # write LIBRARY-FILE-NAME LIST-FILE DESCRIPTION
  {
    echo "# The functions a print job runs in $3 (set-up, both modes, PCL 5e and"
    echo "# PCL XL: callgrind over bench_job and rxprint, bench/job-order.sh), one"
    echo "# symbol a line. The release link places them side by side at the start of"
    echo "# the library's code (cmake/rx.cmake, rx_job_order), so that a job maps the"
    echo "# few pages that hold them; a name missing here costs only memory."
    awk -F'\t' -v lib="/$1" 'substr($1, length($1) - length(lib) + 1) == lib && $2 ~ /^[A-Za-z_][A-Za-z0-9_.$]*$/ { print $2 }' "$tmp/ran" | sort -u
  } >"$2"
  echo "$2: $(grep -vc '^#' "$2") functions"
}
write librxbase.so platform/base/job.order librxbase.so
write librxregistry.so platform/registry/job.order librxregistry.so
write librxspooler.so platform/spooler/job.order librxspooler.so
write librxgdi.so platform/gdi/job.order librxgdi.so
write RUVA6U2.DLL ui/entry/job.order "the printer-interface library (RUVA6U2.DLL)"
write RUVA6G2.DLL customnt/rvddigfx/job.order "the graphics library (RUVA6G2.DLL)"
write RUVA5G2.DLL pcl5e/job.order "the PCL 5e renderer (RUVA5G2.DLL)"
write RUVAXG2.DLL pclxl/job.order "the PCL XL renderer (RUVAXG2.DLL)"
