#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// A room title as one plain line: mention tokens read as "@" and their label,
// autolink brackets, HTML tags and Markdown marks are gone, white space is
// collapsed. The fallback when nothing is left.
QString roomTitleText(const std::optional<QString>& title, const QString& fallback);

} // namespace tolvik
