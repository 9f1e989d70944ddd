#pragma once

#include <QString>

namespace tolvik {

struct Document;

// A server document's id has UUID form (any case); any other id is a local page with no saving
// session, rights, comments, sharing or history.
bool isPersistedDocumentId(const QString& id);
// The Markdown a document shows in the editor and exports: its content ("" without), an older
// block-JSON body converted first.
QString editorMarkdownOf(const Document& document);
// The key of a document's drafts and version history.
QString documentEntityKey(const QString& documentId);

} // namespace tolvik
