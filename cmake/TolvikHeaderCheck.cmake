# Every header compiles on its own: one unit per header under src/ and devbackend/src that
# includes just that header, built without the product's precompiled header and without unity
# batches, so a header that leans on the precompiled header or on what its includer included
# first fails. The units include by the path relative to an include folder and go through the
# compiler cache like everything else, so a clone whose headers did not change builds it from
# the cache. Not part of the default build; scripts/test builds it for a whole run
# (ninja tolvik_header_check).
#
# Parsing Qt and the other third-party headers is nearly all of a unit's cost, so the units are
# written at build time by header_check.py: a unit first includes the richest tier below that
# its header brings in full anyway (through itself, its project headers and what those
# third-party headers include), precompiled once per tier; a few tiers also hold project headers
# that hundreds of headers include. A chain of headers each included by the next is checked in
# one unit, bottom first, so each sees before it only what it includes itself. Standard names used
# without their standard header become an #error in the unit.

# name:header,header,...; of the tiers whose headers a header brings in full, the one that brings
# the most (by size) is taken. A tier may name project headers that many headers include and that
# make many instantiations (the Json wrapper, the state holders, the task record): a header takes
# it only if it includes them itself, directly or through its project headers.
set(TOLVIK_HEADER_CHECK_TIERS
  "widgets_coro_json_state:QtWidgets/qwidget.h,qcoro/qcorotask.h,nlohmann/json.hpp,utils/json/json.h,providers/state/state_notifier.h"
  "widgets_coro_json_project:QtWidgets/qwidget.h,qcoro/qcorotask.h,nlohmann/json.hpp,utils/json/json.h"
  "widgets_json_project:QtWidgets/qwidget.h,nlohmann/json.hpp,utils/json/json.h"
  "coro_json_computed:qcoro/qcorotask.h,nlohmann/json.hpp,utils/json/json.h,providers/state/computed.h"
  "coro_json_state:qcoro/qcorotask.h,nlohmann/json.hpp,utils/json/json.h,providers/state/state_notifier.h"
  "coro_json_task:qcoro/qcorotask.h,nlohmann/json.hpp,utils/json/json.h,models/tasks/records/task.h"
  "coro_json_project:qcoro/qcorotask.h,nlohmann/json.hpp,utils/json/json.h"
  "json_project:nlohmann/json.hpp,utils/json/json.h"
  "widgets_coro_json:QtWidgets/qwidget.h,qcoro/qcorotask.h,nlohmann/json.hpp"
  "widgets_coro:QtWidgets/qwidget.h,qcoro/qcorotask.h"
  "widgets_json:QtWidgets/qwidget.h,nlohmann/json.hpp"
  "widgets:QtWidgets/qwidget.h"
  "coro_json:qcoro/qcorotask.h,nlohmann/json.hpp"
  "coro:qcoro/qcorotask.h"
  "object_json:QtCore/qobject.h,nlohmann/json.hpp"
  "json:nlohmann/json.hpp,QtCore/qstring.h"
  "gui_font:QtGui/qfont.h,QtGui/qcolor.h"
  "gui_object:QtGui/qcolor.h,QtCore/qobject.h"
  "gui:QtGui/qcolor.h"
  "object:QtCore/qobject.h"
  "core_json_fwd:QtCore/qstring.h,nlohmann/json_fwd.hpp"
  "core:QtCore/qstring.h"
  "global:QtCore/qglobal.h")

function(tolvik_add_header_check)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(unit_root ${CMAKE_BINARY_DIR}/header_check)
  set(tier_dir ${unit_root}/pch)
  set(roots src devbackend/src)
  set(units)
  set(headers_all)
  foreach(root ${roots})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${root}
      ${CMAKE_SOURCE_DIR}/${root}/*.h)
    foreach(header ${headers})
      list(APPEND units ${unit_root}/${root}/${header}.cpp)
      list(APPEND headers_all ${CMAKE_SOURCE_DIR}/${root}/${header})
    endforeach()
  endforeach()
  # Units of headers that are gone.
  file(GLOB_RECURSE old_units ${unit_root}/src/*.cpp ${unit_root}/devbackend/*.cpp)
  foreach(old ${old_units})
    if(NOT old IN_LIST units)
      file(REMOVE ${old})
    endif()
  endforeach()

  # Each tier: <name>.h, which units include, and <name>.pch.cpp of the same text, compiled as a
  # header into the precompiled form. The compiler finds that through <name>.h.gch/, which
  # links to the object file, so it is built with exactly the units' flags.
  set(tier_sources)
  set(tier_objects)
  set(tiers_json "")
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/tolvik_header_check.dir)
  # Its text goes into the tier itself (no path of this clone in the tier).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/header_check_json_tier.inc
    ${CMAKE_SOURCE_DIR}/cmake/header_check_common_tier.inc)
  file(READ ${CMAKE_SOURCE_DIR}/cmake/header_check_json_tier.inc json_tier_text)
  file(READ ${CMAKE_SOURCE_DIR}/cmake/header_check_common_tier.inc common_tier_text)
  foreach(tier ${TOLVIK_HEADER_CHECK_TIERS})
    string(REPLACE ":" ";" parts "${tier}")
    list(GET parts 0 name)
    list(GET parts 1 tier_headers)
    string(REPLACE "," ";" tier_headers "${tier_headers}")
    set(text "")
    set(spellings "")
    foreach(h ${tier_headers})
      string(APPEND text "#include <${h}>\n")
      string(APPEND spellings "\"${h}\", ")
    endforeach()
    if("nlohmann/json.hpp" IN_LIST tier_headers)
      string(APPEND text "${json_tier_text}")
    endif()
    string(APPEND text "${common_tier_text}")
    string(REGEX REPLACE ", $" "" spellings "${spellings}")
    string(APPEND tiers_json "[\"${name}\", [${spellings}]], ")
    file(CONFIGURE OUTPUT ${tier_dir}/${name}.h CONTENT "${text}" @ONLY)
    file(CONFIGURE OUTPUT ${tier_dir}/${name}.pch.cpp CONTENT "${text}" @ONLY)
    set(object ${object_dir}/header_check/pch/${name}.pch.cpp.o)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      file(MAKE_DIRECTORY ${tier_dir}/${name}.h.gch)
      file(RELATIVE_PATH link_target ${tier_dir}/${name}.h.gch ${object})
      file(CREATE_LINK ${link_target} ${tier_dir}/${name}.h.gch/tier SYMBOLIC)
    endif()
    list(APPEND tier_sources ${tier_dir}/${name}.pch.cpp)
    list(APPEND tier_objects ${object})
  endforeach()
  string(REGEX REPLACE ", $" "" tiers_json "${tiers_json}")
  file(CONFIGURE OUTPUT ${unit_root}/tiers.json CONTENT "[${tiers_json}]\n" @ONLY)

  add_library(tolvik_header_check OBJECT EXCLUDE_FROM_ALL ${tier_sources} ${units})
  target_link_libraries(tolvik_header_check PRIVATE tolvik_app tolvik_devbackend_lib)
  set_target_properties(tolvik_header_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  tolvik_compile_defaults(tolvik_header_check)
  # Clang takes a precompiled header only from a flag, never through an #include, so each unit
  # reads its tier's -include-pch from a response file the writer keeps beside it.
  set(pch_args)
  set(unit_flag_files)
  set(tier_options -x c++-header)
  # A unit is only parsed and checked: no code is made or written (about a tenth of its time).
  # The compile launcher leaves an empty object behind for the build to find; without it (no
  # ccache) the units are compiled in full, or the build would run them again every time.
  set(unit_options)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "compile_launcher")
    set(unit_options -fsyntax-only)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang leaves the templates a header's inline code uses for every unit that loads it to
    # instantiate (0.3 s a unit for the widgets tier), unless the tier instantiates them itself.
    list(APPEND tier_options -fpch-instantiate-templates)
    file(RELATIVE_PATH tier_object_dir ${CMAKE_BINARY_DIR} ${object_dir}/header_check/pch)
    set(pch_args --clang-tier-objects ${tier_object_dir})
    foreach(unit ${units})
      list(APPEND unit_flag_files ${unit}.flags)
      set_source_files_properties(${unit} TARGET_DIRECTORY tolvik_header_check
        PROPERTIES COMPILE_OPTIONS "${unit_options};@${unit}.flags")
    endforeach()
  else()
    # The compiler cache needs this to take a precompiled header named by an #include.
    target_compile_options(tolvik_header_check PRIVATE -fpch-preprocess)
    set_source_files_properties(${units} TARGET_DIRECTORY tolvik_header_check
      PROPERTIES COMPILE_OPTIONS "${unit_options}")
  endif()
  set_source_files_properties(${tier_sources} TARGET_DIRECTORY tolvik_header_check
    PROPERTIES COMPILE_OPTIONS "${tier_options}")
  set_source_files_properties(${units} TARGET_DIRECTORY tolvik_header_check
    PROPERTIES OBJECT_DEPENDS "${tier_objects}")

  # What the writer asks the compiler for which files a third-party header brings along.
  set(flags ${unit_root}/flags.txt)
  set(defs "$<TARGET_PROPERTY:tolvik_header_check,COMPILE_DEFINITIONS>")
  set(dirs "$<TARGET_PROPERTY:tolvik_header_check,INCLUDE_DIRECTORIES>")
  file(GENERATE OUTPUT ${flags} CONTENT "${CMAKE_CXX_COMPILER}
-std=c++${CMAKE_CXX_STANDARD}
$<$<BOOL:${defs}>:-D$<JOIN:${defs},\n-D>>
$<$<BOOL:${dirs}>:-I$<JOIN:${dirs},\n-I>>
")
  # In a target of its own: a custom command of tolvik_header_check would wait for every library
  # that target links, not just for their generated headers.
  # What the compiler said third-party headers bring in is kept in the user's cache, so a fresh
  # clone does not ask again.
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(deps_cache $ENV{XDG_CACHE_HOME}/tolvik-build)
  elseif(DEFINED ENV{HOME})
    set(deps_cache $ENV{HOME}/.cache/tolvik-build)
  else()
    set(deps_cache ${unit_root})
  endif()
  set(python ${Python3_EXECUTABLE})
  if(TOLVIK_PYTHON)
    set(python ${TOLVIK_PYTHON})
  endif()
  add_custom_command(OUTPUT ${units}
    BYPRODUCTS ${unit_flag_files}
    COMMAND ${python} ${CMAKE_SOURCE_DIR}/cmake/header_check.py
      --source-dir ${CMAKE_SOURCE_DIR} --unit-dir ${unit_root} --roots ${roots}
      --deps-cache-dir ${deps_cache}
      --tiers ${unit_root}/tiers.json --tier-dir ${tier_dir} --flags ${flags} ${pch_args}
    DEPENDS ${headers_all} ${CMAKE_SOURCE_DIR}/cmake/header_check.py ${unit_root}/tiers.json ${flags}
    COMMENT "Writing the header check's units"
    VERBATIM)
  add_custom_target(tolvik_header_check_units DEPENDS ${units})
  add_dependencies(tolvik_header_check tolvik_header_check_units)
endfunction()
