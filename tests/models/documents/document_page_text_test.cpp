#include "models/documents/document_page_text.h"

#include "models/documents/document.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DocumentPageText, OnlyUuidIdsArePersisted)
{
    const struct
    {
        const char* id;
        bool persisted;
    } cases[] = {
        {"3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b", true},
        {"3F2B8C1E-9A4D-4E6F-8B7A-1C2D3E4F5A6B", true},
        {"local-1700000000", false},
        {"3f2b8c1e9a4d4e6f8b7a1c2d3e4f5a6b", false},
        {" 3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b", false},
        {"3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPersistedDocumentId(QString::fromLatin1(c.id)), c.persisted) << c.id;
}

TEST(DocumentPageText, BlockJsonBodiesBecomeMarkdownAndOthersStayAsTheyAre)
{
    Document document;
    EXPECT_EQ(editorMarkdownOf(document), QString());
    document.content = QStringLiteral("# Plan\n\n{\"blocks\": 1}");
    EXPECT_EQ(editorMarkdownOf(document), *document.content);
    document.content = QStringLiteral(
        R"({"time":1,"blocks":[{"type":"header","data":{"text":"Plan","level":2}},)"
        R"({"type":"paragraph","data":{"text":"Ship in May."}}],"version":"2.28.0"})");
    const QString markdown = editorMarkdownOf(document);
    EXPECT_TRUE(markdown.contains(QStringLiteral("Plan"))) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(QStringLiteral("Ship in May."))) << markdown.toStdString();
    EXPECT_FALSE(markdown.contains(QStringLiteral("blocks"))) << markdown.toStdString();
    EXPECT_EQ(documentEntityKey(QStringLiteral("d1")), QStringLiteral("DOC_d1"));
}

} // namespace
} // namespace tolvik
