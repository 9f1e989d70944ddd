#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// The signed-in user's own assistant: its actor, the name stored for the
// owner (chosen, or the owner-attributed default) and its agent type.
struct OwnAssistant
{
    QString actorId; // never empty
    std::optional<QString> displayName;
    QString agentType = QStringLiteral("wendo");

    // None without a usable "actor_id" (no assistant), or for a non-object.
    static std::optional<OwnAssistant> fromJson(const Json& json);
    // "actor_id", "display_name" when present, "agent_type".
    Json toJson() const;
    OwnAssistant copyWith(std::optional<QString> name) const
    {
        OwnAssistant copy = *this;
        if (name)
            copy.displayName = std::move(name);
        return copy;
    }

    bool operator==(const OwnAssistant&) const = default;
};

} // namespace tolvik
