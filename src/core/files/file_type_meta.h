#pragma once

#include <QColor>
#include <QString>

namespace tolvik {

// What a file card says about a kind of file: the short badge label, the
// wording of the kind and the header colour.
struct FileTypeMeta
{
    QString label;
    QString description;
    QColor color;

    // By extension, ignoring case.
    static FileTypeMeta of(const QString& extension);
    // By file name: the text after the last "." of its last segment (none when
    // that has no ".").
    static FileTypeMeta ofName(const QString& fileName);

    bool operator==(const FileTypeMeta&) const = default;
};

// The icon groups are narrower than the label groups: odt, csv, tar and the
// like keep their group's colour but show the generic file icon.
enum class FileTypeIcon { pdf, document, spreadsheet, presentation, text, archive, audio, video, file };

// The icon of a file name: by the text after the last "." of its last segment
// (the whole segment when it has none).
FileTypeIcon fileTypeIcon(const QString& fileName);

// The icon font's code point of an icon.
char32_t fileTypeIconGlyph(FileTypeIcon icon);

// The file a name stands for: percent-decoded, after its last "/" or backslash.
// A name is taken as given elsewhere; only its kind is read from this.
QString fileNameLastSegment(const QString& fileName);

// The shared size wording: "512 B", "2.0 KB", "1.5 MB".
QString formatFileSize(qint64 bytes);

} // namespace tolvik
