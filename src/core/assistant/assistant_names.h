#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// "Wendo" for the general assistant (empty or "wendo"); otherwise the type's
// "_"-separated words, each with its first letter raised ("sales_ops" gives
// "Sales Ops").
QString agentKindLabel(const QString& agentType);

// Whether a name is one the user did not really choose: empty, the kind label,
// or any "<owner>'s <kind label>", ignoring letter case, runs of white space
// and a typographic apostrophe.
bool isDefaultAssistantName(const std::optional<QString>& name, const QString& agentType);

// The name the owner sees: "My <kind label>" for a default name, else the
// name trimmed.
QString assistantNameForViewer(const QString& agentType, const std::optional<QString>& name);

// The name everyone else sees: "<owner>'s <kind label>", or the kind label
// alone without an owner name.
QString ownerAttributedAssistantName(const std::optional<QString>& ownerName, const QString& agentType);

inline constexpr int kAssistantNameMaxLength = 60;

// "Give it a name" for a blank name, "Keep it to 60 characters" past the
// limit; none when the name may be saved.
std::optional<QString> validateAssistantName(const QString& name);

} // namespace tolvik
