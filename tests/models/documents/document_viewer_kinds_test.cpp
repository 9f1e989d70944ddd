#include "models/documents/detected_task.h"
#include "models/documents/document.h"
#include "models/documents/document_viewer_kinds.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Document documentOf(DocumentType type, std::optional<QString> fileName, std::optional<QString> content = std::nullopt,
                    std::optional<QString> category = std::nullopt)
{
    Document document;
    document.id = QStringLiteral("d1");
    document.type = type;
    document.fileName = std::move(fileName);
    document.content = std::move(content);
    document.category = std::move(category);
    return document;
}

TEST(DocumentViewerKinds, WhichDocumentsOpenInTheDocumentPage)
{
    const struct
    {
        Document document;
        bool pane;
        bool viewer;
    } cases[] = {
        {documentOf(DocumentType::markdown, std::nullopt), true, true},
        {documentOf(DocumentType::linked, std::nullopt, QStringLiteral("# text")), false, false},
        {documentOf(DocumentType::imported, QStringLiteral("notes.md"), QStringLiteral("# Notes")), true, true},
        {documentOf(DocumentType::imported, QStringLiteral("Tool.PY"), QStringLiteral("print(1)")), true, true},
        {documentOf(DocumentType::imported, QStringLiteral("tool.py"), QString()), false, false},
        {documentOf(DocumentType::imported, QStringLiteral("tool.py")), false, false},
        {documentOf(DocumentType::imported, QStringLiteral("report.pdf"), QStringLiteral("text")), false, false},
        {documentOf(DocumentType::imported, QStringLiteral("Makefile"), QStringLiteral("all:")), false, false},
        // A mirror of an outside source always opens in the page full screen, never by that in a pane.
        {documentOf(DocumentType::imported, QStringLiteral("page.pdf"), std::nullopt, QStringLiteral("Notion")), false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.fileName.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(opensInDocumentEditor(c.document), c.pane);
        EXPECT_EQ(viewerOpensInDocumentEditor(c.document), c.viewer);
    }
}

TEST(DocumentViewerKinds, ExtensionSetsKeepTheirMembersApart)
{
    // toml is code text (edited in place with content) but neither a code page nor previewable.
    EXPECT_TRUE(isCodeTextExtension(u"toml"));
    EXPECT_FALSE(isCodeViewExtension(u"toml"));
    EXPECT_FALSE(isPreviewableExtension(u"toml"));
    // md is a code page when it has no content; html is previewable but not a code page.
    EXPECT_TRUE(isCodeViewExtension(u"md"));
    EXPECT_FALSE(isCodeViewExtension(u"html"));
    EXPECT_TRUE(isPreviewableExtension(u"html"));
    EXPECT_TRUE(isPreviewableExtension(u"svg"));
    EXPECT_TRUE(isPreviewableExtension(u"docx"));
    EXPECT_FALSE(isPreviewableExtension(u"zip"));
    EXPECT_FALSE(isPreviewableExtension(u""));
    EXPECT_FALSE(isOfficeExtension(u"DOCX")) << "the sets hold lower-case extensions";
}

TEST(DocumentViewerKinds, KindIconsAndOfficeCards)
{
    EXPECT_EQ(documentKindIcon(documentOf(DocumentType::linked, std::nullopt)), DocumentKindIcon::link);
    EXPECT_EQ(documentKindIcon(documentOf(DocumentType::imported, QStringLiteral("a.webp"))), DocumentKindIcon::file);
    EXPECT_EQ(documentKindIcon(documentOf(DocumentType::imported, QStringLiteral("a.svg"))), DocumentKindIcon::file);
    EXPECT_EQ(documentKindIcon(documentOf(DocumentType::imported, QStringLiteral("a.JPG"))), DocumentKindIcon::image);
    EXPECT_EQ(documentKindIcon(documentOf(DocumentType::imported, QStringLiteral("a.pptx"))),
              DocumentKindIcon::presentation);

    const OfficeCardLook docx = officeCardLook(QStringLiteral("docx"));
    EXPECT_EQ(docx.label, QStringLiteral("DOCX"));
    EXPECT_EQ(docx.accent, std::optional<QRgb>(0xFF2A6CDF));
    EXPECT_EQ(officeCardLook(QStringLiteral("xls")).accent, std::optional<QRgb>(0xFF1F8E3D));
    const OfficeCardLook none = officeCardLook(QString());
    EXPECT_EQ(none.label, QStringLiteral("FILE"));
    EXPECT_FALSE(none.accent.has_value());
}

TEST(DocumentViewerKinds, FileSizeText)
{
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentFileSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(DocumentViewerKinds, OfficeFilesReachAViewerServiceOnlyWhenOneIsConfigured)
{
    const QString file = QStringLiteral("https://files.example.com/a b.docx?sig=x&y=1");
    EXPECT_FALSE(officeViewerAddress(file, QString(), {}).has_value());
    EXPECT_FALSE(officeViewerAddress(file, QStringLiteral("ftp://viewer.example.org"), {}).has_value());
    EXPECT_EQ(officeViewerAddress(file, QStringLiteral("https://viewer.example.org/"), {}),
              QStringLiteral("https://viewer.example.org/viewer?url=https%3A%2F%2Ffiles.example.com%2Fa%20b.docx%3Fsig%3Dx%26y%3D1"
                             "&embedded=true"));
    // Already on the service, or on a suite's own viewer: loaded unchanged.
    const QString own = QStringLiteral("https://view.office.example.net/op/view?src=x");
    EXPECT_EQ(officeViewerAddress(own, QStringLiteral("https://viewer.example.org"), {QStringLiteral("office.example.net")}),
              own);
    // A host that only contains a known name is not that host.
    const QString lookalike = QStringLiteral("https://office.example.net.evil.test/a.docx");
    EXPECT_NE(officeViewerAddress(lookalike, QStringLiteral("https://viewer.example.org"),
                                  {QStringLiteral("office.example.net")}),
              lookalike);
}

TEST(DocumentViewerKinds, DetectedTaskListsCompareByTitleAndDescription)
{
    DetectedTask a{QStringLiteral("Ship"), QStringLiteral("v1"), QStringLiteral("high"), std::nullopt, std::nullopt};
    DetectedTask b{QStringLiteral("Test"), QString(), QStringLiteral("low"), std::nullopt, std::nullopt};
    DetectedTask aOtherPriority = a;
    aOtherPriority.priority = QStringLiteral("low");
    EXPECT_TRUE(sameDetectedTasks({a, b}, {aOtherPriority, b}));
    EXPECT_FALSE(sameDetectedTasks({a, b}, {b, a}));
    EXPECT_FALSE(sameDetectedTasks({a}, {a, b}));
    DetectedTask aOtherText = a;
    aOtherText.description = QStringLiteral("v2");
    EXPECT_FALSE(sameDetectedTasks({a}, {aOtherText}));
}

} // namespace
} // namespace tolvik
