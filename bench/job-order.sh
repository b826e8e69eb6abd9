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
# "object<TAB>function" for every function that ran; "plain" those of the
# prints on a state root already set up alone.
ran() { awk '/^ob=/ { ob = substr($0, 4) } /^fn=/ { print ob "\t" substr($0, 4) }' "$@" | sort -u; }
ran "$tmp"/cg.* >"$tmp/ran"
ran "$tmp"/cg.job* >"$tmp/plain"
names() {  # names OBJECT-FILE-NAME RAN-LIST: the functions of that object in the list
  awk -F'\t' -v lib="/$1" 'substr($1, length($1) - length(lib) + 1) == lib && $2 ~ /^[A-Za-z_][A-Za-z0-9_.$]*$/ { print $2 }' "$2" | sort -u
}
write() {  # write LIBRARY-FILE-NAME LIST-FILE DESCRIPTION
  {
    echo "# The functions a print job runs in $3 (set-up, both modes, PCL 5e and"
    echo "# PCL XL: callgrind over bench_job and rxprint, bench/job-order.sh), one"
    echo "# symbol a line. The release link places them side by side at the start of"
    echo "# the library's code (cmake/rx.cmake, rx_job_order), so that a job maps the"
    echo "# few pages that hold them; a name missing here costs only memory."
    names "$1" "$tmp/ran"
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
write librxui.so platform/ui/job.order "the dialog library (librxui.so)"
write librxsetupapi.so platform/setupapi/job.order "the INF library (librxsetupapi.so)"
# The print command: what a print on a state root set up runs first, then
# what its set-up adds (a first run installs the driver), so that a plain
# print maps the fewest blocks of the program.
{
  echo "# The functions the print command runs (bench/job-order.sh: callgrind over"
  echo "# rxprint): first those of prints on a state root set up (PCL 5e and PCL XL,"
  echo "# both modes), then those its first run's set-up adds, one symbol a line. The"
  echo "# release link places them in this order at the start of the program's code"
  echo "# (cmake/rx.cmake, rx_job_order); a name missing here costs only memory."
  names rxprint "$tmp/plain"
  comm -13 <(names rxprint "$tmp/plain") <(names rxprint "$tmp/ran")
} >tools/rxprint/job.order
echo "tools/rxprint/job.order: $(grep -vc '^#' tools/rxprint/job.order) functions"
