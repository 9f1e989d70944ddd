#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The item shared into the app: "type" ("text", "url", "image", "video",
// "audio", "file", "multiple", "error"), "content", "filePath", "mimeType",
// "fileSize" and, for "multiple", "items" (one such map per part).

// The item's "type", "text" when absent.
QString sharedItemType(const Json& item);
// What a route gives when it brings no item: a "text" item with empty content.
Json emptySharedTextItem();

// One file given from outside ("Open with", --share, a drop): type by its
// MIME type, its base name as content, path, MIME type and size.
Json sharedItemForFile(const QString& path);
// What the command line or a drop hands over. Existing files become file
// items (several: a "multiple" item); http(s) addresses a "url" item; anything
// else is text, the arguments joined by spaces. None for nothing at all.
std::optional<Json> sharedItemFromArguments(const QStringList& arguments);
// Relative paths made absolute against `folder`, so another process can read them.
QStringList absoluteShareArguments(const QStringList& arguments, const QString& folder);

// The share compose screen: which items take a caption.
bool shareComposeSupportsCaption(const Json& item);
// "1023 B", "1.5 KB", "2.4 MB", "1.0 GB".
QString shareComposeHumanSize(qint64 bytes);
enum class SharedFileIcon { file, audio, pdf, document, spreadsheet, archive };
SharedFileIcon shareComposeFileIcon(const std::optional<QString>& mimeType);
// The file preview's second line: MIME type and size, those present, joined by " · ".
QString shareComposeFileDetail(const Json& item);
// A "multiple" item's image paths (parts of type "image" with a path), in order.
QStringList shareComposeImagePaths(const Json& item);

// The send-to screen's preview.
// Images shown: an "image" item's file, a "multiple" item's image parts; only files that exist.
QStringList sendToImagePaths(const Json& item);
QString sendToPreviewTitle(const Json& item);
QString sendToPreviewSubtitle(const Json& item);
// "fileSize" when it is an integer, else the length of "filePath"'s file.
std::optional<qint64> sendToFileSize(const Json& item);
// "999 B", "2 KB" (no decimals), "2.4 MB".
QString sendToSizeText(qint64 bytes);
// From "content" (else "filePath") when the part after the last "." has at
// most five characters, else the part of "mimeType" after "/"; upper-cased.
std::optional<QString> sendToExtension(const Json& item);
// "", "Ana", "Ana, Ben", "Ana + 2 more".
QString sendToSummary(const QStringList& names);

} // namespace tolvik
