# cmake -DSOURCE_DIR=<root> -DWORK_DIR=<scratch> -P nlohmann_header_test.cmake
# The copy of nlohmann/json.hpp without literals: only the literal block and the global
# declarations naming the literals go, and a header of another shape is refused, not half cut.
include(${SOURCE_DIR}/src/utils/json/nlohmann_header.cmake)

set(before "#include <string>\nNLOHMANN_JSON_NAMESPACE_BEGIN\nstd::string to_string(const json& j) { return j.dump(); }\n\n")
set(block "inline namespace literals\n{\ninline namespace json_literals\n{\n
/// @brief user-defined string literal for JSON values
JSON_HEDLEY_NON_NULL(1)
inline nlohmann::json operator \"\" _json(const char* s, std::size_t n)
{
    return nlohmann::json::parse(s, s + n);
}

JSON_HEDLEY_NON_NULL(1)
inline nlohmann::json::json_pointer operator \"\" _json_pointer(const char* s, std::size_t n)
{
    return nlohmann::json::json_pointer(std::string(s, n));
}

}  // namespace json_literals\n}  // namespace literals\n")
set(middle "NLOHMANN_JSON_NAMESPACE_END\nnamespace std { template<> struct hash<nlohmann::json>; }\n\n")
set(udls "#if JSON_USE_GLOBAL_UDLS
    using nlohmann::literals::json_literals::operator \"\" _json; // NOLINT(misc-unused-using-decls)
    using nlohmann::literals::json_literals::operator \"\" _json_pointer; //NOLINT(misc-unused-using-decls)
#endif\n")
set(after "\n#include <nlohmann/detail/macro_unscope.hpp>\n#endif  // INCLUDE_NLOHMANN_JSON_HPP_\n")

function(cut name text expect_ok)
  set(in ${WORK_DIR}/${name}/in.hpp)
  set(out ${WORK_DIR}/${name}/out/nlohmann/json.hpp)
  file(REMOVE_RECURSE ${WORK_DIR}/${name})
  file(WRITE ${in} "${text}")
  tolvik_write_nlohmann_without_literals(${in} ${out} ok)
  if(expect_ok AND NOT ok)
    message(SEND_ERROR "${name}: refused")
  elseif(NOT expect_ok AND ok)
    message(SEND_ERROR "${name}: cut a header of unknown shape")
  elseif(NOT expect_ok AND EXISTS ${out})
    message(SEND_ERROR "${name}: left a file behind")
  endif()
  set(out ${out} PARENT_SCOPE)
endfunction()

# The known shape: everything around the block stays byte for byte.
cut(known "${before}${block}${middle}${udls}${after}" TRUE)
file(READ ${out} written)
string(REGEX REPLACE "^//[^\n]*\n//[^\n]*\n" "" body "${written}")
# Then the throwing JSON_ASSERT the copy defines first.
string(FIND "${body}" "${tolvik_nlohmann_prefix}" prefix_at)
if(NOT prefix_at EQUAL 0)
  message(SEND_ERROR "known: the copy does not begin with the throwing JSON_ASSERT:\n${body}")
endif()
string(LENGTH "${tolvik_nlohmann_prefix}" prefix_length)
string(SUBSTRING "${body}" ${prefix_length} -1 body)
if(NOT body STREQUAL "${before}${middle}${after}")
  message(SEND_ERROR "known: the text around the literals changed:\n${body}")
endif()

# Shapes it must not guess at: a third literal or another function in the block, the block
# twice, a block without its global declarations, and a header without the block.
string(REPLACE "}  // namespace json_literals"
  "inline json operator \"\" _jsonc(const char* s, std::size_t n) { return json(); }\n}  // namespace json_literals"
  three "${block}")
cut(third_literal "${before}${three}${middle}${udls}${after}" FALSE)
string(REPLACE "}  // namespace json_literals"
  "inline int helper(int n)\n{\n    return n;\n}\n}  // namespace json_literals" helper "${block}")
cut(helper_in_block "${before}${helper}${middle}${udls}${after}" FALSE)
cut(block_twice "${before}${block}${block}${middle}${udls}${after}" FALSE)
cut(no_declarations "${before}${block}${middle}${after}" FALSE)
cut(no_block "${before}${middle}${after}" FALSE)
# A use of a literal outside the block would no longer compile.
cut(literal_used "${before}${block}${middle}${udls}inline json x = \"{}\"_json;\n${after}" FALSE)

# The header this machine has installed is of the known shape, so its units are spared the cost.
if(EXISTS /usr/include/nlohmann/json.hpp)
  file(READ /usr/include/nlohmann/json.hpp installed_text)
  cut(installed "${installed_text}" TRUE)
endif()
