# Helpers shared by every folder of the project.

# rx_no_undefined(<target>): a shared object must resolve every symbol it
# uses at link time. Not under clang's sanitizers: there the sanitizer and
# coverage runtimes are linked into the program only, and the shared objects
# find them in it when loaded.
function(rx_no_undefined target)
  if(RX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# The version the driver's own libraries carry in their version resource.
set(RX_DRIVER_VERSION 2.57.0.1)

# rx_deliverable(<target> FILE <file name> SOURCES ... [LIBS ...] [VERSION a.b.c.d])
# A deliverable of the driver package: an ELF shared object with the exact
# file name the package uses (no "lib" prefix), e.g. RUVA6G2.DLL. With
# VERSION, its resource table (the ".rxres" section) holds a version
# resource with that file and product version (GetFileVersionInfo).
function(rx_deliverable target)
  cmake_parse_arguments(A "" "FILE;VERSION" "SOURCES;LIBS" ${ARGN})
  if(A_VERSION)
    set(verres ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
    add_custom_command(OUTPUT ${verres}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:verresgen> ${A_VERSION} ${verres}
      DEPENDS verresgen
      COMMENT "Version resource ${A_VERSION} of ${A_FILE}")
    list(APPEND A_SOURCES ${verres})
  endif()
  add_library(${target} SHARED ${A_SOURCES})
  string(REGEX MATCH "\\.[^.]*$" ext "${A_FILE}")
  string(REGEX REPLACE "\\.[^.]*$" "" base "${A_FILE}")
  if(ext STREQUAL "")
    set(base "${A_FILE}")
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${base}" SUFFIX "${ext}")
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  rx_no_undefined(${target})
endfunction()

# rx_platform_library(<target> SOURCES ... [LIBS ...] [PUBLIC_INCLUDE dir])
# A shared library of the platform stand-in. Its functions are marked RXAPI.
function(rx_platform_library target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS;INCLUDE" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
  if(A_INCLUDE)
    target_include_directories(${target} PUBLIC ${A_INCLUDE})
  endif()
  rx_no_undefined(${target})
endfunction()

# rx_gtest(<name> SOURCES ... [LIBS ...] [SHARDS n])
# A GoogleTest program. CTest runs it whole, in SHARDS parts (1 unless
# given), each one process running its share of the tests: a process per
# test would spend more time starting than testing. The tests are dealt
# out by the time each took in a measured run (tests/support/shardmain.cpp,
# tests/test-costs.txt), so that no part draws several of the long ones.
# Each part writes what it ran into <build>/tests-ran (RX_TESTS_RAN), which
# scripts/tests-ran.py compares with what the program lists after a whole
# run (scripts/test.sh). `ctest -R <name>` runs a program; one test runs with
# `bin/<name> --gtest_filter=Suite.Test`. With RX_UNITY_TESTS (the test
# build's default) the program's sources are compiled in batches of 16.
option(RX_UNITY_TESTS "Compile each test program's sources in batches (unity build)" OFF)
function(rx_gtest name)
  if(NOT RX_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} rxtestsupport rxtestmain GTest::gtest GTest::gmock pthread)
  target_compile_definitions(${name} PRIVATE RX_BIN_DIR="${RX_BIN_DIR}" RX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(RX_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # Only the tests themselves are batched: the system's own sources that a
    # test program compiles in are compiled as they are in the system.
    foreach(src ${A_SOURCES})
      get_filename_component(abs ${src} ABSOLUTE)
      if(NOT abs MATCHES "/tests?/|_test\\.cpp$")
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  set(shards 1)
  if(A_SHARDS)
    set(shards ${A_SHARDS})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    if(shards EQUAL 1)
      set(test ${name})
    else()
      set(test ${name}/${i})
    endif()
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES TIMEOUT 1200
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};RX_TESTS_RAN=${CMAKE_BINARY_DIR}/tests-ran")
  endforeach()
endfunction()

# rx_pixel_code(TARGETS <target> ... SOURCES <source> ...): code that walks
# whole pages dot by dot (the graphics engine, the tests' page comparisons).
# In the test build (Debug, with the sanitizers) it is compiled with -O2, the
# sanitizers still on: at -O0 its loops under the sanitizers took most of
# the tests' time. A source of a test program is then compiled on its own,
# not in a unity batch.
function(rx_pixel_code)
  if(NOT RX_SANITIZE OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  cmake_parse_arguments(A "" "" "TARGETS;SOURCES" ${ARGN})
  foreach(t ${A_TARGETS})
    target_compile_options(${t} PRIVATE -O2)
  endforeach()
  if(A_SOURCES)
    set_source_files_properties(${A_SOURCES} PROPERTIES COMPILE_OPTIONS -O2 SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# rx_tests_apart(<source> ...): test sources of the calling folder that are
# compiled on their own, not batched with the program's other sources
# (names of their own that would clash in one batch).
function(rx_tests_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# rx_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDE dir ...] [DEFINES ...]
#                [CORPUS dir] [RUNS n])
# A fuzz target (LLVMFuzzerTestOneInput). Its sources are compiled once, into
# the object library fuzzobj_<name>, with the target's only include folders
# (INCLUDE) and definitions (DEFINES); both programs below are linked from
# those objects and the same LIBS, so the two cannot differ in what they
# compile:
# - fuzz_<name> (test builds): a bounded, deterministic smoke run registered
#   with CTest (fuzz/standalone.cpp feeds it the corpus, the generated seeds
#   of <build>/fuzz/seeds/<name> and RX_FUZZ_RUNS random and mutated inputs:
#   RUNS, 4000 unless given);
# - <name>_libfuzzer (clang): linked with libFuzzer (-fsanitize=fuzzer). In
#   the fuzz build (RX_FUZZ, scripts/fuzz.sh) every library is instrumented;
#   the clang test build links it too, uninstrumented and never run, so that
#   a target that no longer links with libFuzzer fails the test build.
# $<TARGET_OBJECTS:...> among the SOURCES are linked into both programs.
function(rx_fuzz_target name)
  cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;LIBS;INCLUDE;DEFINES" ${ARGN})
  set(smoke OFF)
  set(libfuzzer OFF)
  if(RX_TESTS)
    set(smoke ON)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (RX_FUZZ OR (RX_TESTS AND RX_SANITIZE)))
    set(libfuzzer ON)
  endif()
  set(compiled "")
  set(objects "")
  foreach(s ${A_SOURCES})
    if(s MATCHES "^\\$<TARGET_OBJECTS:")
      list(APPEND objects ${s})
    else()
      list(APPEND compiled ${s})
    endif()
  endforeach()
  if(smoke OR libfuzzer)
    add_library(fuzzobj_${name} OBJECT ${compiled})
    target_link_libraries(fuzzobj_${name} PRIVATE ${A_LIBS})
    if(A_INCLUDE)
      target_include_directories(fuzzobj_${name} PRIVATE ${A_INCLUDE})
    endif()
    if(A_DEFINES)
      target_compile_definitions(fuzzobj_${name} PRIVATE ${A_DEFINES})
    endif()
  endif()
  if(smoke)
    if(NOT TARGET rxfuzzstandalone)
      add_library(rxfuzzstandalone STATIC ${CMAKE_SOURCE_DIR}/fuzz/standalone.cpp)
    endif()
    add_executable(fuzz_${name} ${objects})
    target_link_libraries(fuzz_${name} PRIVATE fuzzobj_${name} ${A_LIBS} rxfuzzstandalone)
    set(corpus "")
    if(A_CORPUS)
      set(corpus ${A_CORPUS})
    endif()
    set(runs 4000)
    if(A_RUNS)
      set(runs ${A_RUNS})
    endif()
    # The test suite's run: the corpus, the seeds and RX_FUZZ_RUNS generated
    # inputs (scripts/fuzz.sh runs the instrumented targets long).
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} ${corpus} ${CMAKE_BINARY_DIR}/fuzz/seeds/${name})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "RX_FUZZ_RUNS=${runs}")
  endif()
  if(libfuzzer)
    add_executable(${name}_libfuzzer ${objects})
    target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_libfuzzer PRIVATE fuzzobj_${name} ${A_LIBS})
  endif()
  # scripts/fuzz.sh finds the targets and their corpus folders in
  # <build>/fuzz/targets.txt (written by fuzz/CMakeLists.txt).
  set_property(GLOBAL APPEND PROPERTY RX_FUZZ_TARGETS "${name}")
endfunction()

# rx_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark program.
function(rx_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${A_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# rx_kernel_code(<target>): a target whose code goes into an NT 4.0 kernel
# image, which imports nothing of the C++ run time: no exceptions, no
# run-time type information, no guarded initialisation of function-local
# statics (C++ only).
function(rx_kernel_code target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
endfunction()

# rx_kernel_image(<target>): an NT 4.0 kernel image (a deliverable built from
# kernel code): its own sources are kernel code, it carries its own C and C++
# run time (rxkimage, nt4/krt/image.cpp), and it exports DrvEnableDriver and
# nothing else (nt4/krt/kernelimage.map), so that every definition it holds,
# its run time and the template code of its sources included, stays its own.
# It links no C, maths or C++ library (-nodefaultlibs): a call of one that
# the image does not carry fails the link (shared objects resolve every
# symbol, rx_no_undefined), whatever the optimiser made of the sources; and
# it loads only the libraries it calls (the engine, the raster kit).
function(rx_kernel_image target)
  rx_kernel_code(${target})
  target_link_libraries(${target} PRIVATE rxkimage)
  target_link_options(${target} PRIVATE -nodefaultlibs -Wl,--as-needed)
  target_link_options(${target} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/nt4/krt/kernelimage.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/nt4/krt/kernelimage.map)
endfunction()

# rx_nt4_variant(<target> FROM <library> [KERNEL] [LIBS ...] [EXCLUDE ...])
# The NT 4.0 build of a static library: its sources compiled a second time
# with RX_BUILD_NT4 (settings/buildvariant.h), with the library's own include
# folders; LIBS replace its link libraries (the NT 4.0 builds of the ones it
# links). Static, position-independent, hidden symbols. KERNEL: the build for
# a kernel image: RX_NT4_KERNEL too, nt4/kcompat.h included first, which
# turns the sources' Win32 calls into their kernel forms (rxkcompat), and the
# options of kernel code (rx_kernel_code).
# EXCLUDE: sources of the library (paths from the project's root) that hold
# the 2000/XP side of a run-time seam the shared code declares; the NT 4.0
# build leaves them out and links nt4/'s side instead (one of its LIBS).
function(rx_nt4_variant target)
  cmake_parse_arguments(A "KERNEL" "FROM" "LIBS;EXCLUDE" ${ARGN})
  get_target_property(sources ${A_FROM} SOURCES)
  get_target_property(dir ${A_FROM} SOURCE_DIR)
  set(excluded "")
  foreach(e ${A_EXCLUDE})
    get_filename_component(p ${e} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    list(APPEND excluded ${p})
  endforeach()
  set(abs "")
  set(found "")
  foreach(s ${sources})
    get_filename_component(p ${s} ABSOLUTE BASE_DIR ${dir})
    if(p IN_LIST excluded)
      list(APPEND found ${p})
    else()
      list(APPEND abs ${p})
    endif()
  endforeach()
  foreach(e ${excluded})
    if(NOT e IN_LIST found)
      message(FATAL_ERROR "rx_nt4_variant(${target}): ${e} is not a source of ${A_FROM}")
    endif()
  endforeach()
  add_library(${target} STATIC ${abs})
  target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:${A_FROM},INTERFACE_INCLUDE_DIRECTORIES>
                                       PRIVATE $<TARGET_PROPERTY:${A_FROM},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PUBLIC RX_BUILD_NT4)
  target_link_libraries(${target} PUBLIC ${A_LIBS})
  if(A_KERNEL)
    target_compile_definitions(${target} PUBLIC RX_NT4_KERNEL)
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/nt4/kcompat/include/nt4/kcompat.h)
    target_link_libraries(${target} PUBLIC rxkcompat)
    rx_kernel_code(${target})
  endif()
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# rx_job_order(<target> <file>): the functions a print job runs, listed in
# <file> (one symbol a line), placed side by side at the start of the
# library's code. The kernel maps the 64 KB around every page of a library
# that is read, so a job's functions spread over the whole library make all
# of it resident; packed together they take a few of those blocks. Only in
# builds without sanitizers and where lld is installed (its symbol ordering);
# other builds link as before.
find_program(RX_LLD ld.lld)
function(rx_job_order target file)
  if(RX_SANITIZE OR NOT RX_LLD OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  target_compile_options(${target} PRIVATE -ffunction-sections -fno-plt)
  _rx_job_order_sections(${target})
  # The procedure linkage table and the legacy .init/.fini code lie at the
  # end of the code, past the job's functions: calls to other libraries go
  # through the GOT instead (-fno-plt; the libraries are bound at load), and
  # no DT_INIT/DT_FINI entry is made (the start files' _init/_fini do nothing
  # here: constructors and destructors run from .init_array/.fini_array), so
  # that loading and running a job no longer touches that end. Segments are
  # aligned to 64 KB, the blocks the kernel maps around a read (the loader
  # places such a library on a 64 KB boundary), and the code starts a block
  # of its own: the job's functions fill the fewest blocks wherever the
  # library is loaded.
  target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${file} -Wl,--no-warn-symbol-ordering
                      -Wl,-init=rx_no_legacy_init -Wl,-fini=rx_no_legacy_fini
                      -Wl,-z,max-page-size=65536 -Wl,-z,separate-code)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
endfunction()

# The project's static libraries linked into <target> (those made before
# the call) get a section for each function too, so that their functions
# can be placed as well.
function(_rx_job_order_sections target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    return()
  endif()
  foreach(lib ${libs})
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    get_target_property(imported ${lib} IMPORTED)
    get_property(done GLOBAL PROPERTY RX_JOB_ORDER_SECTIONED_${lib})
    if(type STREQUAL "STATIC_LIBRARY" AND NOT imported AND NOT done)
      set_property(GLOBAL PROPERTY RX_JOB_ORDER_SECTIONED_${lib} TRUE)
      target_compile_options(${lib} PRIVATE -ffunction-sections -fno-plt)
      _rx_job_order_sections(${lib})
    endif()
  endforeach()
endfunction()
