#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// FNV-1a, 32 bits, over the UTF-8 bytes of the text; a small stable hash for
// picking one of a fixed set of choices (the empty text gives 2166136261).
quint32 fnv1a32(const QString& text);

// SHA-256 of the UTF-8 bytes as 64 lower-case hex digits; none counts as "".
QString contentSha256(const std::optional<QString>& text);

} // namespace tolvik
