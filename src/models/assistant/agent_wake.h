#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

namespace tolvik {

// The two texts that tell the user's assistant when to join a conversation
// unasked and when to stay out. The backend interprets them; the client only
// edits and saves them.
struct AgentWake
{
    static constexpr int kMaxLength = 500;

    QString when;
    QString notWhen;

    // Both texts empty for a non-object; a key counts only when its value is text.
    static AgentWake fromJson(const Json& json);
    // {"when", "not_when"}, both always.
    Json toJson() const;

    AgentWake trimmed() const { return AgentWake{when.trimmed(), notWhen.trimmed()}; }
    // Each trimmed text is at most kMaxLength UTF-16 units.
    bool isValid() const;
    // Equal once both sides are trimmed.
    bool sameAs(const AgentWake& other) const;
    // Whether one text, trimmed, is past the limit.
    static bool isTooLong(const QString& text) { return text.trimmed().size() > kMaxLength; }

    bool operator==(const AgentWake&) const = default;
};

} // namespace tolvik
