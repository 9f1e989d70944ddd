# Build options shared by every target.
option(TOLVIK_WERROR "Treat warnings as errors (CI)" OFF)
option(TOLVIK_BUILD_TESTS "Build the test programs" ON)
option(TOLVIK_BUILD_BENCH "Build the benchmarks" ON)
option(TOLVIK_UNITY "Unity builds (batched translation units)" ON)
option(TOLVIK_DEBUG_INFO "Emit debug info in Debug builds" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

find_program(TOLVIK_CCACHE ccache)
if(TOLVIK_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TOLVIK_CCACHE})
endif()

if(TOLVIK_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# Debug builds compile fast: no optimisation and, unless asked, no debug info.
if(NOT TOLVIK_DEBUG_INFO)
  set(CMAKE_CXX_FLAGS_DEBUG "-O0")
endif()

set(TOLVIK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(TOLVIK_WERROR)
  list(APPEND TOLVIK_WARNINGS -Werror)
endif()
