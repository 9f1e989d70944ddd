# Build options shared by every target.
option(TOLVIK_WERROR "Treat warnings as errors (CI)" OFF)
option(TOLVIK_BUILD_TESTS "Build the test programs" ON)
option(TOLVIK_BUILD_BENCH "Build the benchmarks" ON)
option(TOLVIK_UNITY "Unity builds (batched translation units)" ON)
option(TOLVIK_DEBUG_INFO "Emit debug info in Debug builds" OFF)
option(TOLVIK_FUZZ "Build the libFuzzer harnesses of tests/fuzz, everything under ASan and UBSan (clang)" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

# The compiler cache is shared by every clone on a machine: paths under the source root are
# hashed relative to the build folder (base_dir), so a second clone of the same commit in another
# folder compiles from the cache, the precompiled header included (sloppiness). The build folder
# must sit at the same place inside each clone (scripts/build uses build/).
# Depend mode: on a miss ccache takes the files a unit read from the compiler's own dep file
# instead of running the preprocessor first, which cost a light unit as much as compiling it.
# Every compile goes through cmake/compile_launcher.sh, which gives each precompiled header a sum of
# its inputs for ccache to hash in place of the header's bytes (pch_external_checksum).
# A header changed while a unit compiles keeps that unit out of the cache (no include_file_mtime
# sloppiness): stored, its object would be handed out later for the header's new text.
find_program(TOLVIK_CCACHE ccache)
# Build steps written in Python start the system interpreter, not a version manager's shim, which
# can take ten times as long to start.
find_program(TOLVIK_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TOLVIK_PYTHON)
  find_program(TOLVIK_PYTHON NAMES python3)
endif()
if(TOLVIK_CCACHE)
  set(tolvik_pch_python)
  if(TOLVIK_PYTHON)
    set(tolvik_pch_python TOLVIK_PCH_PYTHON=${TOLVIK_PYTHON})
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER /usr/bin/env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_DEPEND=true
    CCACHE_INODECACHE=true
    CCACHE_PCH_EXTSUM=true
    CCACHE_SLOPPINESS=pch_defines,time_macros
    ${tolvik_pch_python}
    /bin/sh ${CMAKE_SOURCE_DIR}/cmake/compile_launcher.sh
    ${TOLVIK_CCACHE})
endif()

# Moc and rcc of a target need only its sources, not the archives of every layer below it; off,
# the layers' generators and compiles run side by side.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# Linking: mold where installed (scripts/setup installs it), else lld, else the compiler's default;
# optimised builds take lld first, which can order the hot functions.
set(TOLVIK_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, then lld, lld first in optimised builds, then the default)")
set(tolvik_linker "${TOLVIK_LINKER}")
if(tolvik_linker STREQUAL "")
  include(CheckLinkerFlag)
  set(tolvik_linker default)
  set(tolvik_linkers mold lld)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND EXISTS ${CMAKE_SOURCE_DIR}/cmake/hot-functions.txt)
    # lld can put the hot functions first (the packaged mold cannot), and optimised builds link rarely.
    set(tolvik_linkers lld mold)
  endif()
  foreach(linker ${tolvik_linkers})
    check_linker_flag(CXX -fuse-ld=${linker} TOLVIK_HAS_LINKER_${linker})
    if(TOLVIK_HAS_LINKER_${linker})
      set(tolvik_linker ${linker})
      break()
    endif()
  endforeach()
endif()
message(STATUS "Linker: ${tolvik_linker}")
if(NOT tolvik_linker STREQUAL "default")
  add_link_options(-fuse-ld=${tolvik_linker})
endif()
# A start touches less of the program's file, so the first window is resident in less memory:
# the static initialisers sit together (one page of code instead of one for every unity batch),
# and relative relocations are packed (DT_RELR) instead of 24 bytes read at load for each.
include(CheckLinkerFlag)
if(NOT tolvik_linker STREQUAL "default")
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${tolvik_linker})
endif()
foreach(tolvik_start_flag -Wl,-z,keep-text-section-prefix)
  string(MAKE_C_IDENTIFIER "TOLVIK_LINKS${tolvik_start_flag}" tolvik_start_flag_ok)
  check_linker_flag(CXX ${tolvik_start_flag} ${tolvik_start_flag_ok})
  if(${tolvik_start_flag_ok})
    add_link_options(${tolvik_start_flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_LINK_OPTIONS)

# Unity batches are written by tolvik_unity (TolvikTargets.cmake), not by CMake: CMake 3.25 puts
# absolute paths into its batch files, which no other clone can share through the cache.
# About one cut in 40 sources, none before 16, at most 80. Every batch compiles again the inline
# code and instantiations its sources share, so fewer batches cost less: two batches of 20
# services sources took 7% more CPU than the one batch of both. A changed file rebuilds a batch
# of about 40 sources instead of 24 (one in 24 from 8 up to 48 before; docs/building.md).
set(TOLVIK_UNITY_BATCH 40)
set(TOLVIK_UNITY_MIN_BATCH 16)

# Debug builds compile fast: no optimisation and, unless asked, no debug info.
if(NOT TOLVIK_DEBUG_INFO)
  set(CMAKE_CXX_FLAGS_DEBUG "-O0")
endif()

# Every build with mold or lld drops the code nothing reaches. A unity batch is one object, so
# without this a test or bench program that calls one function of a batch carries all of them
# and, through their references, most of the program: 180 such programs took 16 GB of a Debug
# build folder and the sanitizer build another 17 GB, more than a fresh CI machine may have free.
if(NOT tolvik_linker STREQUAL "default")
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()
# Optimised builds also fold identical functions whose address no one takes: the program's text
# is about a sixth smaller, and a signed-in window keeps less of it resident.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT tolvik_linker STREQUAL "default")
  # The linker of the build, or the check asks the system's, which lacks the option.
  set(CMAKE_REQUIRED_FLAGS -fuse-ld=${tolvik_linker})
  check_linker_flag(CXX -Wl,--icf=safe TOLVIK_LINKS_ICF_SAFE_${tolvik_linker})
  unset(CMAKE_REQUIRED_FLAGS)
  if(TOLVIK_LINKS_ICF_SAFE_${tolvik_linker})
    add_link_options(-Wl,--icf=safe)
  endif()
  # The functions a start, a signed-in chat list and room switches run (scripts/hot-functions
  # lists them) sit together at the front of the text, so the pages a window touches are few and
  # the rest of the program stays on disk instead of in its resident memory.
  set(tolvik_hot_functions ${CMAKE_SOURCE_DIR}/cmake/hot-functions.txt)
  if(EXISTS ${tolvik_hot_functions} AND tolvik_linker STREQUAL "lld")
    # A name the build no longer has is skipped without a word: the list only orders.
    add_link_options(-Wl,--symbol-ordering-file=${tolvik_hot_functions} -Wl,--no-warn-symbol-ordering)
    # The list names lambdas by their number in their unity batch, which every lambda added before
    # them changes: each link matches the list to the names its inputs hold (cmake/link_order.py).
    string(REGEX MATCH "[0-9]+$" tolvik_llvm_version "${CMAKE_CXX_COMPILER}")
    find_program(TOLVIK_LLVM_NM NAMES llvm-nm-${tolvik_llvm_version} llvm-nm)
    if(TOLVIK_LLVM_NM AND TOLVIK_PYTHON)
      set(CMAKE_CXX_LINKER_LAUNCHER ${TOLVIK_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/link_order.py ${TOLVIK_LLVM_NM})
    endif()
  endif()
endif()

set(TOLVIK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 names a coroutine's frame as a type without linkage, so a lambda or local type held
  # across a co_await "has no linkage" in every unit that defines such a coroutine.
  list(APPEND TOLVIK_WARNINGS -Wno-subobject-linkage)
endif()
if(TOLVIK_WERROR)
  list(APPEND TOLVIK_WARNINGS -Werror)
endif()

# ---- Compiler: clang (GCC needs nothing here) ----
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang stamps a precompiled header with its inputs' times and refuses it when they differ, so
  # one taken from the compiler cache (or another clone) would never load.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  # Clang reads a precompiled header's inputs again when it loads it, and refuses it if one is
  # gone: the compiler cache hands a clone the header check tier another clone compiled, naming
  # that clone's files. With the inputs' text inside the header, it loads wherever it was made.
  # (The product's and tests' headers are compiled in each folder: cmake/compile_launcher.sh.)
  add_compile_options("SHELL:-Xclang -fmodules-embed-all-files")
  # Templates the precompiled headers name (utils/json/json_pch.h lists the Json members) are
  # instantiated once there instead of in every unit: a cold build without it took 13% more CPU.
  # CMake turns it on by default; set here so that stays a decision, not an accident.
  set(CMAKE_PCH_INSTANTIATE_TEMPLATES ON)
endif()
# ---- end of compiler block ----
