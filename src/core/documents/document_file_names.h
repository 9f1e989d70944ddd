#pragma once

#include <QString>

namespace tolvik {

// The name a file is looked up by among documents: the part before the last
// "." (when there is one), trimmed and lower-cased; empty for an empty name.
QString normalizeFileName(const QString& name);

// Whether a document's file name (or title) names the same file as a chat
// file: equal ignoring case and surrounding spaces, or one equals the other
// without its extension ("Report.Final.PDF" and "report.final"). Different
// extensions never match ("notes.txt" is not "notes.md"); empty names never do.
bool documentFileNamesMatch(const QString& a, const QString& b);

// The MIME type an imported file is registered with, by its extension (the
// text after the last ".", lower-cased; a name without "." is its own
// extension); "application/octet-stream" for the rest.
QString guessDocumentMimeType(const QString& fileName);

} // namespace tolvik
