#include "models/documents/document_insert_picker.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Document insertPickerDoc(const char* id, const char* title, DocumentType type = DocumentType::markdown)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.type = type;
    return document;
}

QStringList insertPickerIds(const QList<Document>& documents)
{
    QStringList ids;
    for (const Document& document : documents)
        ids << document.id;
    return ids;
}

TEST(DocumentsForInsertPicker, OffersMarkdownByTitleWithTheCurrentFirst)
{
    const QList<Document> all = {
        insertPickerDoc("a", "Launch plan"),
        insertPickerDoc("pdf", "Plan.pdf", DocumentType::imported),
        insertPickerDoc("link", "Plan in Figma", DocumentType::linked),
        insertPickerDoc("b", "Budget"),
        insertPickerDoc("c", "PLANNING notes"),
        insertPickerDoc("blank", ""),
    };
    const std::optional<QString> current = QStringLiteral("c");
    const struct
    {
        const char* query;
        QStringList ids;
    } cases[] = {
        // Spaces only offer every Markdown document; the current one leads.
        {"   ", {"c", "a", "b", "blank"}},
        {"plan", {"c", "a"}},
        {" PLAN ", {"c", "a"}},
        // A search that leaves the current document out does not bring it back.
        {"budg", {"b"}},
        {"zzz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insertPickerIds(documentsForInsertPicker(all, QString::fromLatin1(c.query), current)), c.ids)
            << c.query;
    EXPECT_EQ(insertPickerIds(documentsForInsertPicker(all, QString(), std::nullopt)),
              (QStringList{"a", "b", "c", "blank"}));
}

} // namespace
} // namespace tolvik
