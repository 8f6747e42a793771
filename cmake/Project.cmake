# Warnings and sanitizers for the project's own targets.
add_library(vntr_options INTERFACE)
target_compile_options(vntr_options INTERFACE -Wall -Wextra -Wpedantic)
target_include_directories(vntr_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(VNTR_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(VNTR_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(VNTR_SANITIZE STREQUAL "fuzz")
  # Coverage for libFuzzer in every library; only the targets in fuzz/ link its driver.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VNTR_SANITIZE=fuzz needs clang++ (scripts/build fuzz sets it)")
  endif()
  set(_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(NOT VNTR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VNTR_SANITIZE must be empty, address, thread or fuzz")
endif()
if(_san)
  target_compile_options(vntr_options INTERFACE ${_san})
  target_link_options(vntr_options INTERFACE ${_san})
endif()

# One static library per source folder: every .cpp directly in it.
function(vntr_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC vntr_options ${ARGN})
endfunction()

# One test program per test folder, each test case its own ctest test.
function(vntr_test_suite name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE test_support shell_test_support ${ARGN} GTest::gmock GTest::gtest_main)
  # A skipped case is reported as skipped, not as passed. Parameterised cases keep their gtest
  # names: a printed parameter would put addresses into the test name.
  # The thread sanitizer runs the longest cases (the long run, whole sessions) several times
  # slower: they get twice the time there.
  set(_timeout 120)
  if(VNTR_SANITIZE STREQUAL "thread")
    set(_timeout 240)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${_timeout} ENVIRONMENT "VNTR_UI=headless" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
