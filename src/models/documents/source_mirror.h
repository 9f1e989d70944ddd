#pragma once

#include "models/documents/document.h"

#include <QString>

#include <optional>

namespace tolvik {

// The outside sources whose pages the library keeps read-only copies of.
enum class SourceMirror { notion, googleDrive };

// The category text that marks a copy of the source ("Notion", "Google Drive").
QString sourceMirrorCategory(SourceMirror source);
// The name user texts give the source ("Notion", "Google").
QString sourceMirrorDisplayName(SourceMirror source);
// The key naming the source to the editor's source label ("notion", "google_drive").
QString sourceMirrorKey(SourceMirror source);
// "Refresh from " and the display name.
QString sourceMirrorRefreshLabel(SourceMirror source);

// The source whose category the document's equals exactly, or none.
std::optional<SourceMirror> sourceMirrorOf(const Document& document);
// The document's vendor page to write edits back to; never for a mirror.
std::optional<VendorPage> editablePageOf(const Document& document);
// Only the owner (the user id, else the creator) of a mirror may refresh it.
bool canRefreshFromSource(const Document& document, const std::optional<QString>& userId);

} // namespace tolvik
