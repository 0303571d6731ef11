# How the test suites are compiled. CI builds every suite three times on two cores (Windows,
# address and thread sanitizers), and most of a test file's compile time went to the headers every
# one of them reads: a precompiled set of those headers is made once and read by every suite.
# (Test code keeps the program's optimisation level: with the tests at -O1 and the program at -O3,
# a test crashed inside a std::shuffle instance that the two share.)
# The first target compiled this way makes the precompiled header; every later one reads that
# same header instead of making its own (each took as long as a large test file). A reused header
# needs the same macros on every command line, so the suites' definitions (QM_TEST_DEFINITIONS,
# set by the caller) go to every target alike.
function(qm_test_compile_settings target)
  get_property(owner GLOBAL PROPERTY QM_TEST_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <fmt/format.h>
      <algorithm> <chrono> <filesystem> <functional> <map> <optional> <string> <vector>)
    set_property(GLOBAL PROPERTY QM_TEST_PCH_OWNER ${target})
  endif()
  target_compile_definitions(${target} PRIVATE ${QM_TEST_DEFINITIONS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Through a precompiled header GCC 12 reports its known false positives inside libstdc++'s
    # inlined string code, which it keeps quiet in system headers otherwise (as -Wrestrict, in
    # the top-level CMakeLists.txt). The tests' own bounds are checked for real by the address
    # sanitizer build.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()
