# One static library per source folder; the .cpp files in it are picked up as
# they are added, so modules grow without touching this file.
function(boardcore_module name dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    boardcore_precompile(${name})
    boardcore_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One GoogleTest executable per tests/ folder and the folders below it, registered
# with CTest.
function(boardcore_test_suite name)
  cmake_parse_arguments(T "NEEDS_PROGRAM" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A suite's own fixtures resolve from its top folder, shared ones as "support/...".
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${CMAKE_CURRENT_SOURCE_DIR})
  boardcore_precompile_test(test_${name})
  boardcore_light_debug_info(test_${name})
  target_compile_definitions(test_${name} PRIVATE
    BOARDCORE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BOARDCORE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    BOARDCORE_EXE="$<TARGET_FILE:boardcore>"
    BOARDCORE_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
  # Suites that start the program itself build it first.
  if(T_NEEDS_PROGRAM)
    add_dependencies(test_${name} boardcore)
  endif()
  include(GoogleTest)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()
