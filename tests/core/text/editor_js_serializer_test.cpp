#include "core/text/editor_js_serializer.h"

#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QString editorJsDoc(const char* blocksJson)
{
    return QStringLiteral(R"({"time": 1, "blocks": %1, "version": "2.30.0"})").arg(QString::fromUtf8(blocksJson));
}

} // namespace

TEST(EditorJSSerializer, RecognisesBlockDocuments)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {R"({"blocks": []})", true},
        {R"({"type": "editor_js_document"})", true},
        {R"({"type": "other", "blocks": []})", true},
        {R"({"blocks": {}})", false},
        {R"({"type": "markdown"})", false},
        {R"([{"blocks": []}])", false},
        {"# Just markdown", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorJSSerializer::isValidDocumentJson(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(EditorJSSerializer, NormalisesTheDocument)
{
    test::FakeClock clock(Instant::fromMillis(1700000000123));
    const Json filled = EditorJSSerializer::documentFromJson(QStringLiteral(R"({"type": "editor_js_document"})"));
    EXPECT_EQ(toJsonString(filled), QStringLiteral(R"({"time":1700000000123,"blocks":[],"version":"2.28.0"})"));

    const Json kept = EditorJSSerializer::documentFromJson(
        QStringLiteral(R"({"version": "2.1", "extra": true, "blocks": [{"type": "delimiter"}], "time": 5})"));
    EXPECT_EQ(toJsonString(kept), QStringLiteral(R"({"time":5,"blocks":[{"type":"delimiter"}],"version":"2.1"})"));

    const auto messageOf = [](const QString& text) -> std::string {
        try {
            EditorJSSerializer::documentFromJson(text);
        } catch (const EditorJSDocumentError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(messageOf(QStringLiteral(R"({"type": "doc_v2"})")),
              "Failed to deserialize Editor.js document: Invalid document type: doc_v2");
    EXPECT_EQ(messageOf(QStringLiteral(R"({"type": 3})")),
              "Failed to deserialize Editor.js document: Invalid document type: 3");
    EXPECT_EQ(messageOf(QStringLiteral("[1]")).rfind("Failed to deserialize Editor.js document: ", 0), 0u);
    EXPECT_EQ(messageOf(QStringLiteral("not json")).rfind("Failed to deserialize Editor.js document: ", 0), 0u);
    EXPECT_EQ(messageOf(QStringLiteral(R"({"type": null})")), "no error");
}

TEST(EditorJSSerializer, ConvertsEachKindOfBlock)
{
    struct Case
    {
        const char* blocks;
        const char* markdown;
    };
    const Case cases[] = {
        {R"([{"type": "paragraph", "data": {"text": "Hello"}}])", "Hello"},
        {R"([{"type": "header", "data": {"text": "Title", "level": 3}}])", "### Title"},
        {R"([{"type": "header", "data": {"text": "Title"}}])", "# Title"},
        // Levels from someone else's document stay within Markdown's six.
        {R"([{"type": "header", "data": {"text": "Deep", "level": 1000000000}}])", "###### Deep"},
        {R"([{"type": "header", "data": {"text": "Low", "level": -4}}])", "# Low"},
        {R"([{"type": "header", "data": {"text": "Odd", "level": "3"}}])", "# Odd"},
        {R"([{"type": "list", "data": {"style": "ordered", "items": ["a", "b", "c"]}},
             {"type": "list", "data": {"style": "ordered", "items": ["x"]}}])",
         "1. a\n2. b\n3. c\n\n1. x"},
        {R"([{"type": "list", "data": {"items": ["a", 2, "**b**"]}}])", "- a\n- 2\n- **b**"},
        {R"([{"type": "checklist", "data": {"items": [{"text": "done", "checked": true},
             {"text": "todo", "checked": false}, {"text": "bare"}, "plain"]}}])",
         "- [x] done\n- [ ] todo\n- [ ] bare\n- [ ] plain"},
        {R"([{"type": "quote", "data": {"text": "Be brief"}}])", "> Be brief"},
        {R"([{"type": "quote", "data": {"text": "Be brief", "caption": "Ada"}}])", "> Be brief\n> \n> \u2014 Ada"},
        {R"([{"type": "code", "data": {"code": "int x;"}}])", "```\nint x;\n```"},
        {R"([{"type": "delimiter", "data": {}}])", "---"},
        {R"([{"type": "image", "data": {"caption": "Cat", "file": {"url": "https://a.com/c.png"}}}])",
         "![Cat](https://a.com/c.png)"},
        {R"([{"type": "image"}])", "![]()"},
        {R"([{"type": "warning", "data": {"text": "Careful"}}, {"type": "embed", "data": {}}])", "Careful"},
        // Empty blocks add nothing, not even an empty line; non-objects are skipped.
        {R"([{"type": "paragraph", "data": {"text": ""}}, "junk", 4, {"type": "paragraph", "data": {"text": "A"}},
             {"type": "paragraph"}, {"type": "paragraph", "data": {"text": "B"}}])",
         "A\n\nB"},
        {R"([{"type": "paragraph", "data": {"text": "  padded  "}}])", "padded"},
        {R"([])", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditorJSSerializer::extractMarkdownFromJson(editorJsDoc(c.blocks)), QString::fromUtf8(c.markdown))
            << c.blocks;
    }
}

TEST(EditorJSSerializer, ExtractingNeverThrows)
{
    EXPECT_EQ(EditorJSSerializer::extractMarkdownFromJson(QStringLiteral("not json")), QString());
    EXPECT_EQ(EditorJSSerializer::extractMarkdownFromJson(QStringLiteral("[1, 2]")), QString());
    EXPECT_EQ(EditorJSSerializer::extractMarkdownFromJson(QStringLiteral(R"({"type": "x", "blocks": []})")), QString());
    EXPECT_EQ(EditorJSSerializer::extractMarkdownFromJson(QStringLiteral(R"({"type": "editor_js_document"})")),
              QString());
    EXPECT_EQ(EditorJSSerializer::extractMarkdown(Json::parse(R"({"blocks": 3})")), QString());
}

} // namespace tolvik
