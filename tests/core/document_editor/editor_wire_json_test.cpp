#include "core/document_editor/editor_wire_json.h"

#include <gtest/gtest.h>

#include <QList>

#include <string>

namespace tolvik {
namespace {

TEST(EditorWireJson, ReadsWhatTheLibraryReadsAndRefusesWhatItRefuses)
{
    const QList<std::string> texts = {
        R"({"v":1,"type":"change","payload":{"markdown":"# Hi\n\n- a \"b\" \\ c \/ é 😀"}})",
        R"({"a":1,"b":-2.5e3,"c":18446744073709551615,"d":-9223372036854775808,"e":0.1,"f":1E2})",
        R"([true,false,null,"",[],{}, [ 1 , 2 ] ])",
        R"({"k":1,"j":2,"k":3})",
        R"("\u0041\u00e9\u20ac\ud83d\ude00\u0000")",
        "  {\"x\" :\t\"y\"}\r\n",
        R"(7)",
        std::string("\"a plain run longer than eight bytes, then \\\"quoted\\\" and more plain text\""),
        // Refused by both.
        R"({"a":01})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"("\ud83d")",
        R"("\udc00")",
        R"("\x")",
        "\"tab\there\"",
        R"([1 2])",
        R"(tru)",
        R"({"a":1}x)",
        "",
        R"(-)",
        R"(1.)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Json expected = Json::parse(text, nullptr, false);
        const std::optional<Json> read = readEditorWireJson(text);
        if (expected.is_discarded()) {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->dump(), expected.dump());
        EXPECT_EQ(read->type(), expected.type());
    }
    std::string deep(600, '[');
    deep += std::string(600, ']');
    EXPECT_EQ(readEditorWireJson(deep)->dump(), Json::parse(deep).dump()) << "the library reads deep nesting";
}

TEST(EditorWireJson, WritesStringsAsTheLibraryDoes)
{
    std::string all;
    for (int c = 1; c < 0x80; ++c)
        all += char(c);
    all += "é — 😀 and a long plain run to cross the eight-byte steps";
    for (const std::string& text : {std::string(), std::string("plain"), all, std::string("\0nul", 4)}) {
        std::string out = "x";
        appendEditorJsonString(out, text);
        EXPECT_EQ(out, "x" + Json(text).dump());
    }
}

} // namespace
} // namespace tolvik
