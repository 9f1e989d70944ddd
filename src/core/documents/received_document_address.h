#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// A web URL with a host, or a stored document path ("documents/..." or
// "chat_uploads/..." with at least three segments, none empty, "." or ".."),
// unchanged; anything else none.
std::optional<QString> receivedDocumentAddress(const QString& text);

} // namespace tolvik
