#include "core/documents/document_import_rules.h"
#include "core/documents/document_url_open.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DocumentImportRules, SizesUseOneDecimalAndAPointWhateverTheLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},          {1023, "1023 B"},         {1024, "1.0 KB"},         {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},   {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"},
        {5LL * 1073741824 + 536870912, "5.5 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatImportFileSize(bytes), QString::fromLatin1(text)) << bytes;
    QLocale::setDefault(before);
}

TEST(DocumentImportRules, KindFollowsTheLowerCasedLastExtension)
{
    const std::pair<const char*, ImportFileKind> cases[] = {
        {"report.pdf", ImportFileKind::pdf},          {"a.DOCX", ImportFileKind::wordProcessing},
        {"sheet.xls", ImportFileKind::spreadsheet},   {"deck.Pptx", ImportFileKind::presentation},
        {"notes.md", ImportFileKind::plainText},      {"PHOTO.JPG", ImportFileKind::image},
        {"x.jpeg", ImportFileKind::image},            {"backup.tar.gz", ImportFileKind::generic},
        {"README", ImportFileKind::generic},          {"archive.pdf.zip", ImportFileKind::generic},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(importFileKindOf(QString::fromLatin1(name)), kind) << name;
}

TEST(DocumentImportRules, TitleDropsOnlyTheLastExtension)
{
    EXPECT_EQ(importTitleFromFileName(QStringLiteral("Q3 report.final.pdf")), QStringLiteral("Q3 report.final"));
    EXPECT_EQ(importTitleFromFileName(QStringLiteral("README")), QStringLiteral("README"));
}

TEST(DocumentImportRules, LinkFormRefusesEmptySchemelessAndPathlessAddresses)
{
    EXPECT_EQ(importUrlFormError(QString()), QStringLiteral("Please enter a URL"));
    EXPECT_EQ(importUrlFormError(QStringLiteral("example.com/a")), QStringLiteral("Please enter a valid URL"));
    EXPECT_EQ(importUrlFormError(QStringLiteral("https://notion.so")), QStringLiteral("Please enter a valid URL"));
    EXPECT_EQ(importUrlFormError(QStringLiteral("https://www.figma.com/file/abc")), std::nullopt);
}

TEST(DocumentUrlOpen, RequestedIdComesFromTheQueryElseATaskSegment)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"/documents?id=D1", QStringLiteral("D1")},
        {"/documents?id=a%20b%2Fc", QStringLiteral("a b/c")},
        {"/documents?id=task-T", QStringLiteral("task-T")},
        {"/documents/task-T", QStringLiteral("task-T")},
        {"/documents/task-T?id=D", QStringLiteral("D")},
        {"/documents/other", std::nullopt},
        {"/tasks/task-T", std::nullopt},
        {"/documents", std::nullopt},
    };
    for (const auto& [location, id] : cases)
        EXPECT_EQ(requestedDocumentIdOf(QString::fromLatin1(location)), id) << location;
}

TEST(DocumentUrlOpen, TrackerOpensEachAddressOnceAndForgetsItWhenLeft)
{
    DocumentUrlOpenTracker tracker;
    const std::optional<QString> d = QStringLiteral("D");
    const std::optional<QString> e = QStringLiteral("E");
    EXPECT_EQ(tracker.next(std::nullopt, d), d);
    // Rebuilds, and another page opened while the address still names D, reopen nothing.
    EXPECT_EQ(tracker.next(d, d), std::nullopt);
    EXPECT_EQ(tracker.next(e, d), std::nullopt);
    // Leaving the address forgets it; naming D again opens it again.
    EXPECT_EQ(tracker.next(e, std::nullopt), std::nullopt);
    EXPECT_EQ(tracker.next(e, d), d);
    // An address naming the document already shown asks for nothing.
    DocumentUrlOpenTracker fresh;
    EXPECT_EQ(fresh.next(d, d), std::nullopt);
    EXPECT_EQ(fresh.next(d, QString()), std::nullopt);
}

} // namespace
} // namespace tolvik
