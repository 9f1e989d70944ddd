# Helpers that give every library and program the same flags and precompiled headers.

set(TOLVIK_PCH_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <string> <utility> <variant> <vector>
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QPointer> <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QUrl>
  <nlohmann/json.hpp> <qcoro/qcorotask.h> <utils/json/json_pch.h>)
set(TOLVIK_WIDGETS_PCH_HEADERS ${TOLVIK_PCH_HEADERS}
  <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QBoxLayout>)

# Project headers most units of a layer include anyway (measured from the include graph), in
# precompiled headers of their own for the layers at or above the one each list is named after.
# A list holds only headers of its layer or below, so a unit sees no name of a layer above its
# own. Each is precompiled after the third-party headers above; a change to any header a list
# brings in rebuilds that header and every unit on it. Keep to headers that change rarely.
set(TOLVIK_PCH_PROJECT_services
  <utils/async/completer.h> <utils/time/clock.h> <utils/prefs/preferences.h>
  <models/chat/messages/chat_message.h> <services/http/http_request.h>
  <services/backend/backend_api_exception.h> <services/backend/backend_json_client.h>
  <services/auth/auth_session.h>)
set(TOLVIK_PCH_PROJECT_providers ${TOLVIK_PCH_PROJECT_services}
  <utils/async/alive_token.h> <database/sql_value.h>
  <models/chat/rooms/chat_room.h> <models/chat/rooms/chat_participant.h> <models/user/user.h>
  <providers/state/state_notifier.h> <providers/state/provider.h> <providers/state/computed.h>
  <providers/state/state_container.h> <providers/state/state_hub.h>)
set(TOLVIK_PCH_PROJECT_widgets ${TOLVIK_PCH_PROJECT_providers}
  <core/theme/app_tokens.h> <core/theme/theme_controller.h> <core/theme/apple_theme.h>
  <core/features/feature_policy.h> <providers/features/workspace_source.h>
  <widgets/ui/controls/app_interaction.h> <widgets/ui/controls/app_button.h> <widgets/common/snack_bar_host.h>
  <widgets/common/layer_controller.h>)
# The layers that get such a header, from the bottom up.
set(TOLVIK_PCH_TIERS services providers widgets)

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
  # Batches are cut where a source's path hashes low (about one in TOLVIK_UNITY_BATCH), not
  # every N files, and named after their first source: adding or removing a file changes only
  # the batch it falls in, so the other batches keep their text and stay built (and cached).
  # Four hex digits of the hash, so the rate is one in TOLVIK_UNITY_BATCH for sizes that do not
  # divide 256.
  math(EXPR cut_below "65536 / ${TOLVIK_UNITY_BATCH}")
  math(EXPR max_batch "${TOLVIK_UNITY_BATCH} * 2")
  # A batch's fixed cost (headers, shared instantiations) is most of a small one's: with
  # TOLVIK_UNITY_MIN_BATCH set, no cut comes before that many sources.
  set(min_batch 1)
  if(TOLVIK_UNITY_MIN_BATCH)
    set(min_batch ${TOLVIK_UNITY_MIN_BATCH})
  endif()
  set(batch)
  set(count 0)
  set(first)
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
    # A source with flags of its own compiles on its own.
    get_source_file_property(own ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(own)
      continue()
    endif()
    file(RELATIVE_PATH rel ${unit_dir} ${src})
    if(count EQUAL 0)
      set(first ${rel})
    endif()
    string(APPEND batch "#include \"${rel}\"\n")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    string(MD5 digest "${rel}")
    string(SUBSTRING "${digest}" 0 4 head)
    math(EXPR head "0x${head}")
    if((head LESS cut_below AND NOT count LESS min_batch) OR count EQUAL max_batch)
      tolvik_unity_emit()
    endif()
  endforeach()
  if(count GREATER 0)
    tolvik_unity_emit()
  endif()
endfunction()

# One batch of tolvik_unity: its file is named after the batch's first source.
macro(tolvik_unity_emit)
  string(MD5 first_digest "${first}")
  string(SUBSTRING "${first_digest}" 0 10 first_digest)
  file(GENERATE OUTPUT ${unit_dir}/unity_${first_digest}.cpp CONTENT "${batch}")
  target_sources(${target} PRIVATE ${unit_dir}/unity_${first_digest}.cpp)
  set(batch)
  set(count 0)
endmacro()

# The flags every unit compiles with.
function(tolvik_compile_defaults target)
  target_compile_options(${target} PRIVATE ${TOLVIK_WARNINGS} -Winvalid-pch)
  set_target_properties(${target} PROPERTIES OPTIMIZE_DEPENDENCIES ON)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
    $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG QT_NO_DEBUG_OUTPUT QT_NO_INFO_OUTPUT>)
endfunction()

function(tolvik_apply_defaults target)
  tolvik_unity(${target})
  tolvik_compile_defaults(${target})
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
  # json_pch.h is a project header.
  target_include_directories(tolvik_pch_base PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(tolvik_pch_base PRIVATE -fPIC)
  tolvik_apply_defaults(tolvik_pch_base)
  target_precompile_headers(tolvik_pch_base PRIVATE ${TOLVIK_WIDGETS_PCH_HEADERS})
  # scripts/check-alone compiles a file without these, so a file that uses one must include it.
  list(JOIN TOLVIK_PCH_PROJECT_widgets "\n" own)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tolvik_pch_project_headers.txt CONTENT "${own}\n")
endfunction()

# The precompiled header of layer tolvik_<tier>: the third-party headers and the tier's project
# headers, compiled with the layer's own dependencies, so its macros are the layer's (every unit
# on it defines at least those; clang refuses a header that defined a macro the unit does not).
function(tolvik_make_pch_tier tier)
  set(holder tolvik_pch_${tier})
  set(holder_src ${CMAKE_BINARY_DIR}/empty/${holder}.cpp)
  file(CONFIGURE OUTPUT ${holder_src} CONTENT "// Carries the ${tier} layers' precompiled header.\n")
  add_library(${holder} STATIC ${holder_src})
  target_link_libraries(${holder} PRIVATE ${ARGN})
  target_include_directories(${holder} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${holder} PRIVATE -fPIC)
  tolvik_apply_defaults(${holder})
  target_precompile_headers(${holder} PRIVATE ${TOLVIK_WIDGETS_PCH_HEADERS} ${TOLVIK_PCH_PROJECT_${tier}})
endfunction()

# The precompiled header a target reuses: that of the highest tier layer it is or links, else
# the third-party one.
function(tolvik_pch target)
  tolvik_link_closure(${target} closure)
  set(holder tolvik_pch_base)
  foreach(tier ${TOLVIK_PCH_TIERS})
    if(tolvik_${tier} IN_LIST closure AND TARGET tolvik_pch_${tier})
      set(holder tolvik_pch_${tier})
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

# tolvik_add_layer(<name> <dir> [WIDGETS] [EXCLUDE <dirs under src/...>] DEPS <libs...>)
# A static library from every .cpp under src/<dir>, but those under an EXCLUDE folder (a library of
# its own that needs packages the layer must not link).
function(tolvik_add_layer name dir)
  cmake_parse_arguments(L "WIDGETS" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
  foreach(excluded ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${excluded}/")
  endforeach()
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
  string(REGEX REPLACE "^tolvik_" "" tier ${name})
  if(tier IN_LIST TOLVIK_PCH_TIERS)
    tolvik_make_pch_tier(${tier} ${L_DEPS})
  endif()
  tolvik_pch(${name})
endfunction()

# What every test unit shares on top of the product's precompiled header: the test frameworks
# and the support helpers that depend on nothing that changes often.
set(TOLVIK_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <QtTest/QTest> <QtTest/QSignalSpy>
  <QtCore/QCoreApplication> <QtCore/QTemporaryDir>
  <support/wait_for_task.h> <support/pump_until.h> <support/fakes/fake_clock.h>
  <support/common_comparisons.h>)
set(TOLVIK_TEST_UI_PCH_HEADERS ${TOLVIK_TEST_PCH_HEADERS}
  <QtWidgets/QApplication> <QtWidgets/QLineEdit> <QtGui/QImage>)

# Every target <target> links, directly or through other targets of this build.
function(tolvik_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(libs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(l ${libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      list(APPEND todo ${l})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Test entries for ctest. By default one entry per test (found by asking the program), so
# `ctest -R <test>` runs one test. With TOLVIK_TEST_SHARDED=1 in ctest's environment
# (scripts/test does this for a whole run), each program instead runs as <shards> entries that
# split its tests with GoogleTest's sharding: a few processes per program instead of one per test.
# A third argument labels every entry (ctest -L).
function(tolvik_add_test_entries name shards)
  set(labels "")
  set(shard_labels "")
  if(ARGC GREATER 2)
    set(labels LABELS ${ARGV2})
    set(shard_labels " LABELS ${ARGV2}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 ${labels})
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes per_test)
  math(EXPR last "${shards} - 1")
  # A program may bound its shards tighter (SHARD_TIMEOUT of tolvik_add_test_program).
  set(shard_timeout 900)
  if(TOLVIK_ENTRY_SHARD_TIMEOUT)
    set(shard_timeout ${TOLVIK_ENTRY_SHARD_TIMEOUT})
  endif()
  # Programs whose timing is real (media over the network stack) run with nothing beside them.
  # They carry the label "alone" too, so a whole run can take them first, beside the header check.
  set(serial "")
  if(name IN_LIST TOLVIK_SERIAL_TEST_PROGRAMS)
    set(serial " RUN_SERIAL TRUE")
    if(ARGC GREATER 2)
      set(shard_labels " LABELS \"${ARGV2};alone\"")
    else()
      set(shard_labels " LABELS alone")
    endif()
  endif()
  set(select ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake)
  file(GENERATE OUTPUT ${select} CONTENT "\
if(NOT \"\$ENV{TOLVIK_TEST_SHARDED}\")
  include(\"${per_test}\")
elseif(NOT EXISTS \"$<TARGET_FILE:${name}>\")
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
else()
  foreach(i RANGE ${last})
    add_test(${name}/shard-\${i}-of-${shards} \"$<TARGET_FILE:${name}>\")
    set_tests_properties(${name}/shard-\${i}-of-${shards} PROPERTIES
      WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" TIMEOUT ${shard_timeout}${serial}${shard_labels}
      ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=\${i}\")
  endforeach()
endif()
")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes} ${select})
endfunction()

# The product's libraries from the bottom up, for the test tiers' link checks.
set(TOLVIK_LAYER_ORDER tolvik_utils tolvik_terminal_emulator tolvik_core tolvik_models tolvik_database tolvik_platform
  tolvik_services tolvik_providers tolvik_devbackend_lib tolvik_widgets tolvik_screens tolvik_app
  tolvik_galleries)

# tolvik_add_test_program(<name> [TIER <tier>] [SHARDS <n>] [LABEL <label>] DIRS <dirs under tests/> LIBS <libs...>)
# TIER picks the lowest test support that serves the program's tests (tests/CMakeLists.txt):
#   base      utils, core and models (no database)
#   database  up to the database
#   platform  up to the platform, with its fakes
#   services  up to the providers and the stand-in (the default)
#   ui        the widgets, screens and app, with a QApplication (UI is the same as TIER ui)
# Configuring fails when a program's link closure reaches a layer above its tier.
# SHARDS (default 2): entries the program runs as in a whole run; more for heavier programs.
# SHARD_TIMEOUT (default 900): seconds a shard may take before ctest stops it.
function(tolvik_add_test_program name)
  cmake_parse_arguments(T "UI" "SHARDS;TIER;LABEL;SHARD_TIMEOUT" "DIRS;LIBS" ${ARGN})
  if(NOT T_SHARDS)
    set(T_SHARDS 2)
  endif()
  if(T_UI)
    set(T_TIER ui)
  elseif(NOT T_TIER)
    set(T_TIER services)
  endif()
  set(pch_holder tolvik_test_base)
  if(T_TIER STREQUAL "base")
    set(support tolvik_test_main_base tolvik_test_base)
    set(top tolvik_models)
  elseif(T_TIER STREQUAL "database")
    set(support tolvik_test_main_database tolvik_test_base)
    set(top tolvik_database)
  elseif(T_TIER STREQUAL "platform")
    set(support tolvik_test_main_database tolvik_test_platform)
    set(top tolvik_platform)
  elseif(T_TIER STREQUAL "services")
    set(support tolvik_test_main tolvik_test_support)
    set(top tolvik_devbackend_lib)
  elseif(T_TIER STREQUAL "ui")
    set(support tolvik_test_support_ui)
    set(pch_holder tolvik_test_support_ui)
    set(top tolvik_galleries)
  else()
    message(FATAL_ERROR "${name}: unknown test tier '${T_TIER}'")
  endif()
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${d}/*.cpp ${CMAKE_SOURCE_DIR}/tests/${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${support} ${T_LIBS})
  tolvik_apply_defaults(${name})
  # The support target of the same tier has the same flags, so its header is reused.
  target_precompile_headers(${name} REUSE_FROM ${pch_holder})
  set(TOLVIK_ENTRY_SHARD_TIMEOUT ${T_SHARD_TIMEOUT})
  tolvik_add_test_entries(${name} ${T_SHARDS} ${T_LABEL})
  list(FIND TOLVIK_LAYER_ORDER ${top} top_index)
  list(SUBLIST TOLVIK_LAYER_ORDER ${top_index} -1 above)
  list(POP_FRONT above)
  if(above)
    tolvik_link_closure(${name} closure)
    foreach(layer ${above})
      if(layer IN_LIST closure)
        message(FATAL_ERROR "${name} is a ${T_TIER}-tier test program but links ${layer}; "
          "move the tests that need it into a program of a higher tier")
      endif()
    endforeach()
  endif()
endfunction()
