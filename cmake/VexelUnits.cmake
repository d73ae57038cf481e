# Short declarations for the units of the project.
#
#   vexel_unit(NEEDS platform/framework ...)            first line of a unit's CMakeLists.txt: the units
#                                                       whose targets it links (configured first, on demand)
#   vexel_library(NAME SOURCES a.cc ... LINKS lib ...)   shared library unit, in lib/
#   vexel_plugin(NAME SOURCES a.cc ... LINKS lib ...)    plug-in unit, in plugins/, loaded by the job runner
#   vexel_gpu_unit(NAME SOURCES a.cu ... LINKS lib ...)  device-code unit: compiled as host code here
#   vexel_test(NAME SOURCES a.cc ... LINKS lib ...)      GoogleTest executable run by CTest (with the shared
#                                                       test layer of platform/testing)
#   vexel_benchmark(NAME SOURCES a.cc ... LINKS lib ...) Google Benchmark executable, run once by CTest
#   vexel_add_subfolders()                              adds every subfolder with a CMakeLists.txt, by name
#
# A unit is one folder of VEXEL_ALL_UNITS (platform/framework, trigger/frontend, ...). A build
# restricted with -DVEXEL_UNITS pulls in the units those need. When configuration ends, every
# LINKS entry must be a target of a configured unit that its own unit needs (or an imported
# target, or an existing library file); anything else stops the configure with an error naming
# both, instead of a bare -l at link time.
#
# Every unit sees the repository root as include root, so headers are included by their path
# from the root ("platform/framework/ParameterSet.h").

set(VEXEL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(VEXEL_SOURCE_ROOT ${VEXEL_SOURCE_ROOT} ABSOLUTE)

include(${CMAKE_CURRENT_LIST_DIR}/VexelUnitGraph.cmake)

# A unit made of one folder per deliverable: every child folder that has a CMakeLists.txt, in name
# order (targets may link siblings declared later: links resolve once everything is configured).
function(vexel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(_vexel_unit_common name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  target_include_directories(${name} PUBLIC ${VEXEL_SOURCE_ROOT})
  if(U_LINKS)
    target_link_libraries(${name} PUBLIC ${U_LINKS})
  endif()
  _vexel_record_links(${name} ${U_LINKS})
endfunction()

function(vexel_library name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${U_SOURCES})
  _vexel_unit_common(${name} ${ARGN})
endfunction()

# Plug-in units are shared libraries too: tests link them directly (their static initialisers
# register the makers on load) and the job runner loads them from the plug-in folder.
function(vexel_plugin name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${U_SOURCES})
  _vexel_unit_common(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VEXEL_PLUGIN_DIR})
  set_property(GLOBAL APPEND PROPERTY VEXEL_PLUGINS ${name})
endfunction()

# Kernel sources are written to compile both under nvcc and as host C++ (the host emulation of
# platform/gpu runs every block and thread in a loop); without nvcc they build as C++.
function(vexel_gpu_unit name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  set_source_files_properties(${U_SOURCES} PROPERTIES LANGUAGE CXX)
  foreach(src IN LISTS U_SOURCES)
    if(src MATCHES "\\.cu$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-xc++")
    endif()
  endforeach()
  add_library(${name} SHARED ${U_SOURCES})
  _vexel_unit_common(${name} ${ARGN})
endfunction()

function(vexel_test name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${U_SOURCES})
  target_include_directories(${name} PRIVATE ${VEXEL_SOURCE_ROOT})
  # Keep every linked plug-in library even when no symbol of it is referenced: its static
  # initialisers are what registers the makers the test creates by name.
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  target_link_libraries(${name} PRIVATE ${U_LINKS} platform-testing GTest::gtest GTest::gmock GTest::gtest_main)
  _vexel_record_links(${name} ${U_LINKS} platform-testing)
  target_compile_definitions(${name} PRIVATE VEXEL_SOURCE_DIR="${VEXEL_SOURCE_ROOT}"
                                             VEXEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

function(vexel_benchmark name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${U_SOURCES})
  target_include_directories(${name} PRIVATE ${VEXEL_SOURCE_ROOT})
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  target_link_libraries(${name} PRIVATE ${U_LINKS} benchmark::benchmark benchmark::benchmark_main)
  _vexel_record_links(${name} ${U_LINKS})
  target_compile_definitions(${name} PRIVATE VEXEL_SOURCE_DIR="${VEXEL_SOURCE_ROOT}"
                                             VEXEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_property(GLOBAL APPEND PROPERTY VEXEL_BENCHMARKS ${name})
  # CI runs each benchmark once, briefly, so that they keep working.
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS benchmark)
endfunction()

# libFuzzer target (with -DVEXEL_FUZZ=ON and clang; nothing otherwise), seeded from a committed
# corpus folder, which CTest runs for VEXEL_FUZZ_SECONDS (label "fuzz"). New inputs go to a
# scratch corpus in the build tree; an input that crashes is written there as crash-*, and
# becomes a corpus entry and a test once mended.
#   vexel_fuzz_target(NAME SOURCES a.cc LINKS lib ... CORPUS dir)
set(VEXEL_FUZZ_SECONDS 25 CACHE STRING "How long CTest runs each fuzz target")
function(vexel_fuzz_target name)
  cmake_parse_arguments(U "" "CORPUS" "SOURCES;LINKS" ${ARGN})
  if(NOT VEXEL_FUZZ)
    return()
  endif()
  add_executable(${name} ${U_SOURCES})
  target_include_directories(${name} PRIVATE ${VEXEL_SOURCE_ROOT})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer -Wl,--no-as-needed)
  target_link_libraries(${name} PRIVATE ${U_LINKS})
  target_compile_definitions(${name} PRIVATE VEXEL_SOURCE_DIR="${VEXEL_SOURCE_ROOT}")
  set_property(GLOBAL APPEND PROPERTY VEXEL_FUZZ_TARGETS ${name})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${VEXEL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=4096
                   -artifact_prefix=${scratch}/ -print_final_stats=1 ${scratch} ${U_CORPUS}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()
