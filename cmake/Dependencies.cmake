# Every library comes from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_path(GSL_INCLUDE_DIR gsl/narrow REQUIRED)
add_library(ms_gsl INTERFACE)
target_include_directories(ms_gsl SYSTEM INTERFACE ${GSL_INCLUDE_DIR})

# The fake peers in tools/ are built always (the demo runs them); tests link them too. Debian's
# libcpp-httplib is built with TLS, zlib and brotli: its pkg-config flags carry the matching
# defines, without which the classes of the header and of the library differ.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(cpp_httplib INTERFACE)
target_link_libraries(cpp_httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)
if(VNTR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VNTR_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()
