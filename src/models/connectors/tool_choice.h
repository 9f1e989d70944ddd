#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// How a connector tool may run: on its own, or after the user approves.
enum class ToolChoice { Auto, Ask };

// The member name as written to the cache: "auto" or "ask".
QString toolChoiceName(ToolChoice choice);
// The member whose name equals the text exactly, or none.
std::optional<ToolChoice> toolChoiceTryParse(const QString& text);

} // namespace tolvik
