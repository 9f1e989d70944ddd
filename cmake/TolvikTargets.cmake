# Helpers that give every library and program the same flags and precompiled headers.

set(TOLVIK_PCH_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <string> <utility> <variant> <vector>
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QPointer> <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QUrl>
  <nlohmann/json.hpp> <qcoro/qcorotask.h>)
set(TOLVIK_WIDGETS_PCH_HEADERS ${TOLVIK_PCH_HEADERS}
  <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QBoxLayout>)

# Batches a target's own .cpp files into unity units that include them by a path relative to the
# unit, so the unit's text is the same in every clone (the compiler cache shares it). The
# originals stay in the target as header-only sources, where the Qt code generators still see them.
function(tolvik_unity target)
  if(NOT TOLVIK_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  set(unit_dir ${CMAKE_BINARY_DIR}/unity/${target})
  set(batch)
  set(n 0)
  set(count 0)
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${src_dir}/${src})
    endif()
    # Only hand-written sources; generated ones compile as they are.
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${src} NORMALIZE under_source)
    if(NOT under_source)
      continue()
    endif()
    file(RELATIVE_PATH rel ${unit_dir} ${src})
    string(APPEND batch "#include \"${rel}\"\n")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL TOLVIK_UNITY_BATCH)
      file(GENERATE OUTPUT ${unit_dir}/unity_${n}.cpp CONTENT "${batch}")
      target_sources(${target} PRIVATE ${unit_dir}/unity_${n}.cpp)
      math(EXPR n "${n} + 1")
      set(batch)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(GENERATE OUTPUT ${unit_dir}/unity_${n}.cpp CONTENT "${batch}")
    target_sources(${target} PRIVATE ${unit_dir}/unity_${n}.cpp)
  endif()
endfunction()

function(tolvik_apply_defaults target)
  tolvik_unity(${target})
  target_compile_options(${target} PRIVATE ${TOLVIK_WARNINGS} -Winvalid-pch)
  set_target_properties(${target} PROPERTIES OPTIMIZE_DEPENDENCIES ON)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
    $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG QT_NO_DEBUG_OUTPUT QT_NO_INFO_OUTPUT>)
endfunction()

# One precompiled header for the whole tree, built once and reused by every target.
# Every target compiles with the same flags (tolvik_apply_defaults), which the reuse needs.
function(tolvik_make_pch_base)
  set(base_src ${CMAKE_BINARY_DIR}/empty/tolvik_pch_base.cpp)
  file(WRITE ${base_src} "// Carries the shared precompiled header.\n")
  add_library(tolvik_pch_base STATIC ${base_src})
  # Include paths only: the header must not depend on a module's QT_*_LIB macro, so
  # targets that link fewer Qt modules can still use it.
  foreach(dep Qt6::Widgets Qt6::Gui Qt6::Core Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
    target_include_directories(tolvik_pch_base SYSTEM PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_options(tolvik_pch_base PRIVATE -fPIC)
  tolvik_apply_defaults(tolvik_pch_base)
  target_precompile_headers(tolvik_pch_base PRIVATE ${TOLVIK_WIDGETS_PCH_HEADERS})
endfunction()

function(tolvik_pch target)
  target_precompile_headers(${target} REUSE_FROM tolvik_pch_base)
endfunction()

# tolvik_add_layer(<name> <dir> [WIDGETS] DEPS <libs...>)
# A static library from every .cpp under src/<dir>.
function(tolvik_add_layer name dir)
  cmake_parse_arguments(L "WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
  if(NOT srcs)
    # A layer with no code yet still links: give it one empty unit.
    set(empty ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${empty} "// A layer with no code yet.\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  tolvik_apply_defaults(${name})
  if(L_WIDGETS)
    tolvik_pch(${name})
  else()
    tolvik_pch(${name})
  endif()
endfunction()

# tolvik_add_test_program(<name> DIRS <dirs under tests/> LIBS <libs...>)
function(tolvik_add_test_program name)
  cmake_parse_arguments(T "" "" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${d}/*.cpp ${CMAKE_SOURCE_DIR}/tests/${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tolvik_test_support ${T_LIBS})
  tolvik_apply_defaults(${name})
  tolvik_pch(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
