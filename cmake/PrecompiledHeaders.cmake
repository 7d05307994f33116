# Precompiled headers: the standard C++ headers the project includes (and, for
# the test programs, Google Test and Google Mock) are parsed once per group of
# targets that compile with the same settings, instead of once per batch.
# A compiler refuses a precompiled header made with other settings (gcc: PIC
# against PIE, optimisation level, a definition the header sees; clang: the
# sanitizers, the optimisation level), so each group gets a small holder
# target of its own that builds the header with the group's settings, and
# every target of the group reuses it. gcc's -Winvalid-pch is on, so with
# -Werror a header the compiler would not use fails the build.
# Only the targets' own files see it: `./run check-alone` still compiles each
# file from its own includes, over a header of its own.

set(VORLANE_PCH_STD
  <algorithm> <array> <atomic> <bit> <cctype> <cerrno> <cfloat> <charconv> <chrono> <cinttypes>
  <climits> <cmath> <condition_variable> <csignal> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <ctime> <cwchar> <cwctype> <deque> <exception> <filesystem> <fstream> <functional>
  <future> <initializer_list> <iterator> <limits> <map> <memory> <mutex> <new> <numeric> <optional>
  <random> <regex> <set> <sstream> <stdexcept> <string> <string_view> <thread> <tuple> <type_traits>
  <unordered_map> <unordered_set> <utility> <vector>)
set(VORLANE_PCH_TEST ${VORLANE_PCH_STD} <gtest/gtest.h> <gmock/gmock.h>)
set(VORLANE_PCH_BENCH ${VORLANE_PCH_STD} <benchmark/benchmark.h>)

# The holder of one group: an object library for the libraries (position-
# independent code), a program for the test programs and one for the
# benchmarks (position-independent executables), with the group's coverage
# settings.
function(_vorlane_pch_holder holder kind coverage)
  set(_src ${CMAKE_BINARY_DIR}/pch/${holder}.cpp)
  if(kind STREQUAL "test" OR kind STREQUAL "bench")
    file(CONFIGURE OUTPUT ${_src} CONTENT "int main() { return 0; }\n")
    if(kind STREQUAL "test")
      find_package(GTest REQUIRED)
      add_executable(${holder} ${_src})
      target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(${holder} PRIVATE ${VORLANE_PCH_TEST})
    else()
      # Built only with the benchmarks, which the default build leaves out.
      find_package(benchmark REQUIRED)
      add_executable(${holder} EXCLUDE_FROM_ALL ${_src})
      target_link_libraries(${holder} PRIVATE benchmark::benchmark)
      target_precompile_headers(${holder} PRIVATE ${VORLANE_PCH_BENCH})
    endif()
    # The programs' optimisation, which a header must match.
    target_compile_options(${holder} PRIVATE ${VORLANE_PROGRAM_OPTIMISATION})
    set_target_properties(${holder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  else()
    file(CONFIGURE OUTPUT ${_src} CONTENT "// Holds the precompiled header of the libraries.\n")
    add_library(${holder} OBJECT ${_src})
    target_precompile_headers(${holder} PRIVATE ${VORLANE_PCH_STD})
  endif()
  target_link_libraries(${holder} PRIVATE vorlane_warnings)
  set_target_properties(${holder} PROPERTIES UNITY_BUILD OFF)
  if(coverage)
    vorlane_fuzz_coverage(${holder})
  endif()
endfunction()

function(_vorlane_pch_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _vorlane_pch_targets(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Every library with sources of its own, every test program (a program that
# links Google Test) and every benchmark reuses its group's header. The other
# programs (the host's main, the dumper's, fuzz targets) are a file each and
# are left as they are.
function(vorlane_precompile_headers)
  _vorlane_pch_targets(${PROJECT_SOURCE_DIR} _targets)
  set(_holders "")
  foreach(_t IN LISTS _targets)
    if(_t MATCHES "^vorlane_pch_")
      continue()
    endif()
    get_target_property(_type ${_t} TYPE)
    get_target_property(_links ${_t} LINK_LIBRARIES)
    if(_type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(_kind lib)
    elseif(_type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST _links)
      set(_kind test)
    elseif(_type STREQUAL "EXECUTABLE" AND "benchmark::benchmark" IN_LIST _links)
      set(_kind bench)
    else()
      continue()
    endif()
    get_target_property(_srcs ${_t} SOURCES)
    list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
    if(NOT _srcs)
      continue()
    endif()
    get_target_property(_options ${_t} COMPILE_OPTIONS)
    set(_coverage OFF)
    set(_holder vorlane_pch_${_kind})
    if(_options AND "-fsanitize=fuzzer-no-link" IN_LIST _options)
      set(_coverage ON)
      set(_holder ${_holder}_coverage)
    endif()
    if(NOT _holder IN_LIST _holders)
      _vorlane_pch_holder(${_holder} ${_kind} ${_coverage})
      list(APPEND _holders ${_holder})
    endif()
    target_precompile_headers(${_t} REUSE_FROM ${_holder})
  endforeach()
endfunction()
