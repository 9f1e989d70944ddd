#include "core/documents/document_file_names.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DocumentFileNamesTest, NormalisedNameDropsTheLastExtensionThenTrimsAndLowers)
{
    EXPECT_EQ(normalizeFileName(QString()), QString());
    EXPECT_EQ(normalizeFileName(QStringLiteral(" Report.Final.PDF")), QStringLiteral("report.final"));
    EXPECT_EQ(normalizeFileName(QStringLiteral("Makefile ")), QStringLiteral("makefile"));
    EXPECT_EQ(normalizeFileName(QStringLiteral(".pdf")), QString());
}

TEST(DocumentFileNamesTest, NamesMatchOnlyWhenEqualOrOneLacksTheOthersExtension)
{
    struct Case
    {
        const char* document;
        const char* file;
        bool match;
    };
    const Case cases[] = {
        {"  report.final ", "Report.Final.PDF", true},
        {"Report.Final.PDF", "report.final.pdf", true},
        {"notes", "notes.txt", true},
        {"notes.txt", "Notes", true},
        {"notes.md", "notes.txt", false},
        {"notes.txt", "notes.txt.bak", true},
        {"budget.xlsx", "budget-2027.xlsx", false},
        {"", "File", false},
        {"File", "", false},
        {"   ", "   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " / " + c.file);
        EXPECT_EQ(documentFileNamesMatch(QString::fromUtf8(c.document), QString::fromUtf8(c.file)), c.match);
        EXPECT_EQ(documentFileNamesMatch(QString::fromUtf8(c.file), QString::fromUtf8(c.document)), c.match);
    }
}

TEST(DocumentFileNamesTest, MimeTypeFollowsTheLastExtension)
{
    struct Case
    {
        const char* name;
        const char* mime;
    };
    const Case cases[] = {
        {"a.pdf", "application/pdf"},
        {"PHOTO.JPEG", "image/jpeg"},
        {"archive.tar.gz", "application/octet-stream"},
        {"slides.PPTX", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"notes.md", "text/markdown"},
        {"txt", "text/plain"},
        {"Makefile", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guessDocumentMimeType(QString::fromUtf8(c.name)), QString::fromUtf8(c.mime));
    }
}

} // namespace
} // namespace tolvik
