#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The icon group of a file picked for upload, by its lower-cased extension.
enum class ImportFileKind { pdf, wordProcessing, spreadsheet, presentation, plainText, image, generic };

ImportFileKind importFileKindOf(const QString& fileName);

// "1023 B", "1.5 KB", "1.0 MB", "1.0 GB": always a decimal point, whatever the locale.
QString formatImportFileSize(qint64 bytes);

// A picked file's name as a title: the part before the last "." (the whole name without one).
QString importTitleFromFileName(const QString& fileName);

// Why a link's address cannot be imported: empty, not a URI, or a path that is not absolute.
std::optional<QString> importUrlFormError(const QString& text);

} // namespace tolvik
