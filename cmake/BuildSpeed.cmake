# What makes a clean build cheaper on a small machine: a faster linker,
# precompiled third-party headers, lighter debug info for tests and benchmarks.

# mold, else lld, else the compiler's own linker. Every test suite and benchmark
# links the whole static client with its debug info; GNU ld spends seconds on each.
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

# ccache cannot cache a compile that reads a precompiled header unless its
# sloppiness is relaxed, so with ccache as the launcher every compile would miss:
# there precompiled headers are off, and the warm cache does better anyway.
set(boardcore_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(boardcore_pch_default OFF)
endif()
option(BOARDCORE_PCH "Precompile the heavy third-party headers per target" ${boardcore_pch_default})

# Only headers of Debian's packages and the standard library: they change when a
# package does, never when a source file of ours does, so no edit of ours
# rebuilds every precompiled header. asio stays out: it needs ASIO_STANDALONE,
# which the lower layers do not set.
set(BOARDCORE_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
  <string_view> <thread> <unordered_map> <vector>
  <fmt/format.h> <nlohmann/json.hpp> <glm/mat4x4.hpp> <glm/gtc/quaternion.hpp>
  <lua.hpp> <google/protobuf/message.h> <google/protobuf/descriptor.h>)

# A target with few sources gains less than its precompiled header costs.
set(BOARDCORE_PCH_MIN_SOURCES 4)

function(boardcore_precompile target)
  cmake_parse_arguments(P "" "" "HEADERS" ${ARGN})
  if(NOT BOARDCORE_PCH)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|cc)$")
  list(LENGTH srcs n)
  if(n LESS BOARDCORE_PCH_MIN_SOURCES)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${BOARDCORE_PCH_HEADERS} ${P_HEADERS})
endfunction()

# Tests and benchmarks need line tables for sanitizer reports and backtraces, not
# the full -g that makes their objects several times larger and slower to build.
function(boardcore_light_debug_info target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endfunction()
