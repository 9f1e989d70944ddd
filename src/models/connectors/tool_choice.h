#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// How a connector tool may run: on its own, or after the user approves.
enum class ToolChoice { Auto, Ask };

// The member name as written to the cache: "auto" or "ask".
QString toolChoiceName(ToolChoice choice);
// The member whose name equals the text exactly, or none.
std::optional<ToolChoice> toolChoiceTryParse(const QString& text);
// The same for a JSON value: only a text can name a member.
std::optional<ToolChoice> toolChoiceTryParse(const Json& value);
// What pickers show: "Always allow" or "Needs approval".
QString toolChoiceLabel(ToolChoice choice);
// Every member, in picker order (auto first).
const QList<ToolChoice>& toolChoices();

} // namespace tolvik
