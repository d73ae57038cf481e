# Short declarations for the units of the project.
#
#   vexel_unit(NEEDS platform/framework ...)            first line of a unit's CMakeLists.txt: the units
#                                                       whose targets it links (configured first, on demand)
#   vexel_library(NAME SOURCES a.cc ... LINKS lib ...)   shared library unit, in lib/
#   vexel_plugin(NAME SOURCES a.cc ... LINKS lib ...)    plug-in unit, in plugins/, loaded by the job runner
#   vexel_gpu_unit(NAME SOURCES a.cu ... LINKS lib ...)  device-code unit: host build, plus nvcc build (see below)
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

# GPU device code. Kernel sources compile both under nvcc and as host C++ (the host emulation of
# platform/gpu runs every block and thread in a loop), and the host build is what every target
# links and every test runs. With VEXEL_CUDA (on by default when nvcc is found, on the path or in
# /usr/local/cuda) each GPU unit is also compiled for the device by nvcc into NAME-cuda, linked
# against the CUDA runtime, so that the build proves the device code compiles and links.
find_program(VEXEL_NVCC nvcc HINTS /usr/local/cuda/bin ENV CUDA_PATH PATH_SUFFIXES bin)
if(VEXEL_NVCC AND NOT VEXEL_FUZZ)
  set(_vexel_cuda_default ON)
else()
  set(_vexel_cuda_default OFF)
endif()
option(VEXEL_CUDA "Also compile and link the GPU units' device code with nvcc" ${_vexel_cuda_default})
if(VEXEL_CUDA)
  if(NOT VEXEL_NVCC)
    message(FATAL_ERROR "VEXEL_CUDA is on but no nvcc was found (install the CUDA toolkit or set VEXEL_CUDA=OFF)")
  endif()
  set(CMAKE_CUDA_COMPILER ${VEXEL_NVCC})
  set(CMAKE_CUDA_ARCHITECTURES 75 CACHE STRING "Device architectures of the nvcc build")
  enable_language(CUDA)
  # CMake 3.25 does not know nvcc 13's C++20 flag.
  set(CMAKE_CUDA20_STANDARD_COMPILE_OPTION "-std=c++20")
  set(CMAKE_CUDA20_EXTENSION_COMPILE_OPTION "-std=c++20")
  list(APPEND CMAKE_CUDA_COMPILE_FEATURES cuda_std_20)
  set(CMAKE_CUDA_STANDARD 20)
  set(CMAKE_CUDA_EXTENSIONS OFF)
  find_package(CUDAToolkit REQUIRED)
  message(STATUS "GPU units: device code compiled with ${VEXEL_NVCC}")
else()
  message(STATUS "GPU units: host emulation only (VEXEL_CUDA is off or no nvcc was found)")
endif()

# The nvcc flavour of a target: the project's host-compiler options (warnings, sanitizers)
# are not nvcc options, so they are replaced by nvcc's own.
function(_vexel_cuda_flavour name)
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS "")
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-Wall,-Wextra>)
  if(VEXEL_WERROR)
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:-Werror=all-warnings -Xcompiler=-Werror>)
  endif()
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX CUDA_RUNTIME_LIBRARY Shared)
  target_compile_definitions(${name} PUBLIC VYR_CUDA_RUNTIME)
  target_link_libraries(${name} PUBLIC CUDA::cudart)
endfunction()

#   vexel_gpu_unit(NAME SOURCES a.cu ... LINKS lib ... [CUDA_LINKS lib-cuda ...])
# NAME: the host build (each .cu compiled as C++ through a generated wrapper); NAME-cuda (with
# VEXEL_CUDA): the same sources compiled by nvcc, linked with CUDA_LINKS and the CUDA runtime.
function(vexel_gpu_unit name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS;CUDA_LINKS" ${ARGN})
  set(host_sources)
  foreach(src IN LISTS U_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    if(src MATCHES "\\.cu$")
      get_filename_component(stem ${src} NAME_WE)
      set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/host/${stem}.cc)
      file(WRITE ${wrapper}.in "// Host build of ${src}.\n#include \"${abs}\"\n")
      configure_file(${wrapper}.in ${wrapper} COPYONLY)
      list(APPEND host_sources ${wrapper})
    else()
      list(APPEND host_sources ${abs})
    endif()
  endforeach()
  add_library(${name} SHARED ${host_sources})
  _vexel_unit_common(${name} SOURCES ${host_sources} LINKS ${U_LINKS})
  if(VEXEL_CUDA)
    add_library(${name}-cuda SHARED ${U_SOURCES})
    target_include_directories(${name}-cuda PUBLIC ${VEXEL_SOURCE_ROOT})
    _vexel_cuda_flavour(${name}-cuda)
    if(U_CUDA_LINKS)
      target_link_libraries(${name}-cuda PUBLIC ${U_CUDA_LINKS})
    endif()
    _vexel_record_links(${name}-cuda ${U_CUDA_LINKS})
  endif()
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

# With -DVEXEL_BENCHMARKS=OFF (the sanitizer build of CI, which runs no benchmark) none is built.
option(VEXEL_BENCHMARKS "Build the Google Benchmarks and run each once in CTest" ON)
function(vexel_benchmark name)
  cmake_parse_arguments(U "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT VEXEL_BENCHMARKS)
    return()
  endif()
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
