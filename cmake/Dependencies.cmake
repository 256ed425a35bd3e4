find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(Protobuf REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Lua built as C++: Lua errors unwind C++ frames instead of longjmp-ing over them.
# Linked statically (the API is called on every script call); programs export
# its symbols so C modules loaded by require find them.
find_path(LUA_INCLUDE_DIR lua.hpp PATH_SUFFIXES lua5.4 REQUIRED)
find_library(LUA_STATIC_LIBRARY NAMES liblua5.4-c++.a REQUIRED)
add_library(lua_cxx STATIC IMPORTED)
set_target_properties(lua_cxx PROPERTIES
  IMPORTED_LOCATION ${LUA_STATIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LUA_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS};m")
set(CMAKE_ENABLE_EXPORTS ON)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The console's line editing and history (BSD licensed).
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(httplib INTERFACE)
target_include_directories(httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
# Debian ships cpp-httplib compiled: link it, with the options it was built with.
find_library(HTTPLIB_LIBRARY NAMES cpp-httplib REQUIRED)
target_link_libraries(httplib INTERFACE ${HTTPLIB_LIBRARY} Threads::Threads OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
target_compile_definitions(httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
