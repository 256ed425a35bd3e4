# What makes a clean build cheaper on a small machine: a faster linker, line
# tables instead of full debug info, later garbage collection in the compiler,
# two shared precompiled headers.

# mold, else lld, else the compiler's own linker. Every test suite and benchmark
# links the whole static client; GNU ld takes two to three times as long.
option(BOARDCORE_FAST_LINKER "Link with mold or lld when one is installed" ON)
if(BOARDCORE_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(ld mold lld)
    check_linker_flag(CXX -fuse-ld=${ld} BOARDCORE_HAVE_LD_${ld})
    if(BOARDCORE_HAVE_LD_${ld})
      add_link_options(-fuse-ld=${ld})
      message(STATUS "Linking with ${ld}")
      break()
    endif()
  endforeach()
endif()

# Full -g costs a fifth of every compile; line tables (-g1) still give
# backtraces, sanitizer reports and perf their file:line. Tests and benchmarks
# get line tables either way.
option(BOARDCORE_FULL_DEBUG_INFO "Full debug info (-g: variables, types) for the program and its libraries" OFF)
if(NOT BOARDCORE_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endif()
function(boardcore_light_debug_info target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endfunction()

# GCC starts collecting its garbage at 128 MiB of heap; the Lua binding files
# need several times that, and collecting from 1 GiB on saves a tenth of their
# compile for about 300 MiB more per compiler process.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-heapsize=1048576)
endif()

# Unity builds: a library's sources compiled eight to a unit, so the heavy
# headers (asio, protobuf, nlohmann json, spdlog, the binding templates) are
# read and their templates instantiated once per eight files. Not with ccache,
# where a one-file edit would recompile its seven neighbours.
set(boardcore_unity_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(boardcore_unity_default OFF)
endif()
option(BOARDCORE_UNITY "Compile the libraries and the program eight sources to a unit" ${boardcore_unity_default})
function(boardcore_unity target)
  if(BOARDCORE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# GCC only: it accepts a precompiled header where the using target defines
# macros the header never looks at, which lets every target share one. Not with
# ccache: it cannot cache a compile that reads one unless its sloppiness is
# relaxed, so every compile would miss; the warm cache does better anyway.
set(boardcore_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(boardcore_pch_default ON)
endif()
option(BOARDCORE_PCH "Precompile the standard library, fmt and GoogleTest headers" ${boardcore_pch_default})

# Only headers of Debian's packages and the standard library, so no edit of ours
# rebuilds them. The standard headers and fmt save a fifth of a library's
# compile; with nlohmann json, protobuf, glm and Lua as well the header took
# longer to load than it saved, and GoogleMock gained the suites nothing.
set(BOARDCORE_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <thread> <vector> <fmt/format.h>)

if(BOARDCORE_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/empty.cpp CONTENT "")
  # Built with the macros every library has (fmt's) and no more: GCC refuses the
  # header where a macro it was built with is missing.
  add_library(bc_pch OBJECT ${CMAKE_BINARY_DIR}/pch/empty.cpp)
  target_link_libraries(bc_pch PRIVATE fmt::fmt)
  target_precompile_headers(bc_pch PRIVATE ${BOARDCORE_PCH_HEADERS})
  if(BOARDCORE_TESTS)
    add_library(bc_test_pch OBJECT ${CMAKE_BINARY_DIR}/pch/empty.cpp)
    target_link_libraries(bc_test_pch PRIVATE fmt::fmt GTest::gtest)
    target_precompile_headers(bc_test_pch PRIVATE ${BOARDCORE_PCH_HEADERS} <gtest/gtest.h>)
    boardcore_light_debug_info(bc_test_pch)
  endif()
endif()

function(boardcore_precompile target)
  if(BOARDCORE_PCH)
    target_precompile_headers(${target} REUSE_FROM bc_pch)
  endif()
endfunction()

function(boardcore_precompile_test target)
  if(BOARDCORE_PCH)
    target_precompile_headers(${target} REUSE_FROM bc_test_pch)
  endif()
endfunction()
