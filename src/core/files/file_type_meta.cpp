#include "core/files/file_type_meta.h"

#include <QStringList>

#include <algorithm>
#include <cctype>

namespace tolvik {

namespace {

struct FileTypeMetaRow
{
    QStringList extensions;
    const char* label;
    const char* description;
    QRgb color;
};

const QList<FileTypeMetaRow>& fileTypeMetaRows()
{
    static const QList<FileTypeMetaRow> rows = {
        {{QStringLiteral("pdf")}, "PDF", "PDF", 0xFFE03E3E},
        {{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("rtf")},
         "DOC",
         "Document",
         0xFF2A6CDF},
        {{QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("csv"), QStringLiteral("ods")},
         "XLS",
         "Spreadsheet",
         0xFF1F8E3D},
        {{QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("odp"), QStringLiteral("key")},
         "PPT",
         "Presentation",
         0xFFE8650E},
        {{QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("7z"), QStringLiteral("tar"),
          QStringLiteral("gz")},
         "ZIP",
         "Archive",
         0xFF6E59C9},
        {{QStringLiteral("txt"), QStringLiteral("md")}, "TXT", "Text", 0xFF6B7280},
    };
    return rows;
}

constexpr QRgb kFileTypeMetaOtherColor = 0xFF6B7280;

} // namespace

FileTypeMeta FileTypeMeta::of(const QString& extension)
{
    const QString lower = extension.toLower();
    for (const FileTypeMetaRow& row : fileTypeMetaRows()) {
        if (row.extensions.contains(lower))
            return {QString::fromLatin1(row.label), QString::fromLatin1(row.description), QColor::fromRgba(row.color)};
    }
    const QColor other = QColor::fromRgba(kFileTypeMetaOtherColor);
    if (lower.isEmpty())
        return {QStringLiteral("FILE"), QStringLiteral("File"), other};
    return {lower.left(4).toUpper(), QStringLiteral("File"), other};
}

QString fileNameLastSegment(const QString& fileName)
{
    // A name that still carries its address ("a%2F..%2Fb.pdf", "..\\b.pdf") is
    // read as the file it names; a "%" not followed by two hex digits stays.
    const QByteArray bytes = fileName.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && std::isxdigit(uchar(bytes[i + 1]))
            && std::isxdigit(uchar(bytes[i + 2]))) {
            decoded.append(char(QByteArray(bytes.constData() + i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            decoded.append(bytes[i]);
        }
    }
    const QString name = QString::fromUtf8(decoded);
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? name : name.mid(slash + 1);
}

FileTypeMeta FileTypeMeta::ofName(const QString& fileName)
{
    const QString name = fileNameLastSegment(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return of(dot < 0 ? QString() : name.mid(dot + 1));
}

FileTypeIcon fileTypeIcon(const QString& fileName)
{
    const QString name = fileNameLastSegment(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    const auto in = [&ext](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (ext == QLatin1String(name))
                return true;
        }
        return false;
    };
    if (in({"pdf"}))
        return FileTypeIcon::pdf;
    if (in({"doc", "docx"}))
        return FileTypeIcon::document;
    if (in({"xls", "xlsx"}))
        return FileTypeIcon::spreadsheet;
    if (in({"ppt", "pptx"}))
        return FileTypeIcon::presentation;
    if (in({"txt", "md"}))
        return FileTypeIcon::text;
    if (in({"zip", "rar", "7z"}))
        return FileTypeIcon::archive;
    if (in({"mp3", "wav", "ogg"}))
        return FileTypeIcon::audio;
    if (in({"mp4", "avi", "mov"}))
        return FileTypeIcon::video;
    return FileTypeIcon::file;
}

char32_t fileTypeIconGlyph(FileTypeIcon icon)
{
    switch (icon) {
    case FileTypeIcon::pdf: return 0xE329;          // file-type
    case FileTypeIcon::document: return 0xE0CC;     // file-text
    case FileTypeIcon::spreadsheet: return 0xE326;  // file-spreadsheet
    case FileTypeIcon::presentation: return 0xE4AE; // presentation
    case FileTypeIcon::text: return 0xE36D;         // file-type-2
    case FileTypeIcon::archive: return 0xE30D;      // file-archive
    case FileTypeIcon::audio: return 0xE55E;        // file-music
    case FileTypeIcon::video: return 0xE32B;        // file-video-2
    case FileTypeIcon::file: return 0xE0C0;         // file
    }
    return 0xE0C0;
}

QString formatFileSize(qint64 bytes)
{
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    if (bytes < kKilo)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= kMega)
        return QString::number(static_cast<double>(bytes) / kMega, 'f', 1) + QStringLiteral(" MB");
    return QString::number(static_cast<double>(bytes) / kKilo, 'f', 1) + QStringLiteral(" KB");
}

} // namespace tolvik
