# Units see nlohmann/json.hpp without its _json and _json_pointer literals.
#
# The installed header defines both as inline functions whose bodies parse with the std::map
# nlohmann::json. Both compilers instantiate what an inline function's body names, used or not,
# so every unit that includes the header instantiated that json's whole parser: about 0.7 s a
# unit with GCC, also behind a precompiled header (GCC redoes pending instantiations in every
# unit), and the same with clang outside a precompiled header that instantiates its templates.
# An `extern template` does not stop it: both compilers still instantiate inline members under
# one. Nothing here uses the literals (Json is nlohmann::ordered_json), so the build includes a
# copy of the installed header with them cut out, written at configure time and found ahead of
# the installed one. A header whose text no longer has the known shape is used as installed.

# What the copy adds before the header's text: a broken precondition of a JSON read (a key read
# from a const object that lacks it, an end iterator dereferenced) throws std::logic_error instead
# of aborting, in every build, so the caller's error path reports it (a route of the stand-in
# answers a 500) and a release build never reads past the end. The throw sits in a lambda so the
# header's noexcept members hold no visible throw. Every unit includes this copy, so the members the
# header defines are the same in all of them; one that included a detail header first had its
# default already, hence the #undef.
set(tolvik_nlohmann_prefix "#include <stdexcept>\n#undef JSON_ASSERT\n#define JSON_ASSERT(x) ((x) ? static_cast<void>(0) : [] { throw ::std::logic_error(\"json precondition failed: \" #x); }())\n")

# Writes <out> from <installed> without the literals, or sets <ok> false and writes nothing when
# the text is not of the known shape. Kept apart for tests (cmake -P).
function(tolvik_write_nlohmann_without_literals installed out ok)
  set(${ok} FALSE PARENT_SCOPE)
  file(READ ${installed} text)
  set(block_begin "inline namespace literals\n{\ninline namespace json_literals\n{\n")
  set(block_end "}  // namespace json_literals\n}  // namespace literals\n")
  string(FIND "${text}" "${block_begin}" begin)
  string(FIND "${text}" "${block_begin}" begin_last REVERSE)
  string(FIND "${text}" "${block_end}" end)
  string(FIND "${text}" "${block_end}" end_last REVERSE)
  if(begin LESS 0 OR end LESS begin OR NOT begin EQUAL begin_last OR NOT end EQUAL end_last)
    return()
  endif()
  string(LENGTH "${block_begin}" begin_length)
  string(LENGTH "${block_end}" end_length)
  math(EXPR inner_at "${begin} + ${begin_length}")
  math(EXPR inner_length "${end} - ${inner_at}")
  math(EXPR after "${end} + ${end_length}")
  string(SUBSTRING "${text}" ${inner_at} ${inner_length} inner)
  # Exactly the two literals in the block: each definition starts a line with "inline".
  string(REGEX MATCHALL "\ninline [^\n]*" definitions "${inner}")
  string(REGEX MATCHALL "operator \"\" _json[a-z_]*\\(" named "${inner}")
  list(LENGTH definitions definition_count)
  if(NOT definition_count EQUAL 2 OR NOT named STREQUAL "operator \"\" _json(;operator \"\" _json_pointer(")
    return()
  endif()
  string(SUBSTRING "${text}" 0 ${begin} head)
  string(SUBSTRING "${text}" ${after} -1 tail)
  # The global using-declarations name the literals, so they go too; nothing else may.
  set(udls_pattern
    "#if JSON_USE_GLOBAL_UDLS\n[^#\n]*operator \"\" _json;[^\n]*\n[^#\n]*operator \"\" _json_pointer;[^\n]*\n#endif\n")
  string(REGEX REPLACE "${udls_pattern}" "" stripped "${tail}")
  if(stripped STREQUAL tail OR "${head}${stripped}" MATCHES "[^a-zA-Z0-9_]_json(_pointer)?[^a-zA-Z0-9_]")
    return()
  endif()

  set(written "// Written by src/utils/json/nlohmann_header.cmake from ${installed}: the same text\n// without the _json and _json_pointer literals.\n${tolvik_nlohmann_prefix}${head}${stripped}")
  set(current "")
  if(EXISTS ${out})
    file(READ ${out} current)
  endif()
  # Rewritten only when its text changes, so units are not recompiled for nothing.
  if(NOT current STREQUAL written)
    file(WRITE ${out} "${written}")
  endif()
  set(${ok} TRUE PARENT_SCOPE)
endfunction()

function(tolvik_nlohmann_without_literals)
  get_target_property(dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  set(installed "")
  foreach(dir ${dirs})
    if(EXISTS ${dir}/nlohmann/json.hpp)
      set(installed ${dir}/nlohmann/json.hpp)
      break()
    endif()
  endforeach()
  if(NOT installed)
    message(STATUS "nlohmann/json.hpp is not in nlohmann_json's include folders; units use it as installed")
    return()
  endif()
  # An upgrade of the installed header writes the copy again.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${installed})
  set(out_dir ${CMAKE_BINARY_DIR}/nlohmann_without_literals)
  tolvik_write_nlohmann_without_literals(${installed} ${out_dir}/nlohmann/json.hpp ok)
  if(NOT ok)
    file(REMOVE ${out_dir}/nlohmann/json.hpp)
    message(STATUS "${installed} is not of the known shape; units use it as installed, literals and all")
    return()
  endif()
  set_property(TARGET nlohmann_json::nlohmann_json PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${out_dir} ${dirs})
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  tolvik_nlohmann_without_literals()
  if(TOLVIK_BUILD_TESTS)
    get_filename_component(tolvik_json_root ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
    add_test(NAME nlohmann_header_script COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tolvik_json_root}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/nlohmann_header_test -P ${tolvik_json_root}/tests/scripts/nlohmann_header_test.cmake)
  endif()
endif()
