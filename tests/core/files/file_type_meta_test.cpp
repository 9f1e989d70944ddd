#include "core/files/file_type_meta.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct FileTypeMetaCase
{
    const char* name;
    const char* label;
    const char* description;
    QRgb color;
    FileTypeIcon icon;
};

TEST(FileTypeMetaTest, LabelsDescriptionsColoursAndIconsByName)
{
    const FileTypeMetaCase cases[] = {
        {"Report.PDF", "PDF", "PDF", 0xFFE03E3E, FileTypeIcon::pdf},
        {"letter.docx", "DOC", "Document", 0xFF2A6CDF, FileTypeIcon::document},
        // Label groups are wider than icon groups.
        {"notes.odt", "DOC", "Document", 0xFF2A6CDF, FileTypeIcon::file},
        {"budget.CSV", "XLS", "Spreadsheet", 0xFF1F8E3D, FileTypeIcon::file},
        {"deck.pptx", "PPT", "Presentation", 0xFFE8650E, FileTypeIcon::presentation},
        {"talk.key", "PPT", "Presentation", 0xFFE8650E, FileTypeIcon::file},
        {"archive.TAR.GZ", "ZIP", "Archive", 0xFF6E59C9, FileTypeIcon::file},
        {"bundle.7z", "ZIP", "Archive", 0xFF6E59C9, FileTypeIcon::archive},
        {"readme.md", "TXT", "Text", 0xFF6B7280, FileTypeIcon::text},
        {"Makefile", "FILE", "File", 0xFF6B7280, FileTypeIcon::file},
        {"data.parquet", "PARQ", "File", 0xFF6B7280, FileTypeIcon::file},
        {"song.mp3", "MP3", "File", 0xFF6B7280, FileTypeIcon::audio},
        {"clip.MOV", "MOV", "File", 0xFF6B7280, FileTypeIcon::video},
        {"trailing.", "FILE", "File", 0xFF6B7280, FileTypeIcon::file},
    };
    for (const FileTypeMetaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTypeMeta meta = FileTypeMeta::ofName(QString::fromUtf8(c.name));
        EXPECT_EQ(meta.label, QString::fromUtf8(c.label));
        EXPECT_EQ(meta.description, QString::fromUtf8(c.description));
        EXPECT_EQ(meta.color.rgba(), c.color);
        EXPECT_EQ(fileTypeIcon(QString::fromUtf8(c.name)), c.icon);
    }
}

TEST(FileTypeMetaTest, IconOfANameWithoutDotIsTheWholeName)
{
    // A bare "pdf" is read as the extension for the icon, not for the label.
    EXPECT_EQ(fileTypeIcon(QStringLiteral("PDF")), FileTypeIcon::pdf);
    EXPECT_EQ(FileTypeMeta::ofName(QStringLiteral("PDF")).label, QStringLiteral("FILE"));
    EXPECT_EQ(FileTypeMeta::of(QStringLiteral("Pdf")).label, QStringLiteral("PDF"));
}

// A name that still carries a path or its encoding badges the file it names,
// never a piece of the path ("\\X", "%2FX").
TEST(FileTypeMetaTest, ANameWithAPathInItIsReadByItsLastSegment)
{
    const struct
    {
        const char* name;
        const char* label;
        FileTypeIcon icon;
        const char* segment;
    } cases[] = {
        {"..\\x", "FILE", FileTypeIcon::file, "x"},
        {"..%2Fx", "FILE", FileTypeIcon::file, "x"},
        {"a.b%2Fx", "FILE", FileTypeIcon::file, "x"},
        {"chat_uploads%2Froom.1%2Freport.pdf", "PDF", FileTypeIcon::pdf, "report.pdf"},
        {"C:\\Users\\ann.lee\\deck.pptx", "PPT", FileTypeIcon::presentation, "deck.pptx"},
        {"dir/notes.md", "TXT", FileTypeIcon::text, "notes.md"},
        {"100%.csv", "XLS", FileTypeIcon::file, "100%.csv"}, // a lone "%" is no encoding
        {"plain.zip", "ZIP", FileTypeIcon::archive, "plain.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(FileTypeMeta::ofName(name).label, QString::fromUtf8(c.label));
        EXPECT_EQ(fileTypeIcon(name), c.icon);
        EXPECT_EQ(fileNameLastSegment(name), QString::fromUtf8(c.segment));
    }
}

TEST(FileTypeMetaTest, FileSizeWordingAtTheUnitEdges)
{
    EXPECT_EQ(formatFileSize(0), QStringLiteral("0 B"));
    EXPECT_EQ(formatFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatFileSize(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatFileSize(2048), QStringLiteral("2.0 KB"));
    EXPECT_EQ(formatFileSize(1048575), QStringLiteral("1024.0 KB"));
    EXPECT_EQ(formatFileSize(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(formatFileSize(1572864), QStringLiteral("1.5 MB"));
}

} // namespace
} // namespace tolvik
