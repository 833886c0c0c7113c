# Warnings for our own targets; third-party headers come in as SYSTEM includes.
function(tomelet_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Image arithmetic must come out identical on every machine and build type.
function(tomelet_exact_float target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

# The build's own programs (tests, benchmarks, fuzz targets) find the decode helper
# where the build put it (imaging/PicloIsolate.h).
function(tomelet_find_decode_helper target)
  if(TARGET tomelet_decode_helper_build_path)
    target_link_libraries(${target} PRIVATE tomelet_decode_helper_build_path)
  endif()
endfunction()

# A GoogleTest executable registered with CTest, one per test folder. SERIAL: its
# tests measure how fast something answers, so they run with nothing else beside them.
function(tomelet_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tomelet_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tomelet_find_decode_helper(${name})
  target_compile_definitions(${name} PRIVATE
    TOMELET_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TOMELET_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 RUN_SERIAL ${serial})
endfunction()
