#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// A group's own assistant as the group's record carries it.
struct GroupWendo
{
    QString actorId;
    QString name;
    std::optional<QString> brief; // none when empty
    bool canConfigure = false;

    // None when the value is not an object or its "actor_id" is not text.
    static std::optional<GroupWendo> fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const GroupWendo&) const = default;
};

// What the group's record says about its assistant.
struct GroupWendoInfo
{
    std::optional<GroupWendo> wendo;
    bool canAddWendo = false;

    // Reads the two keys of any value (a non-object reads as neither); never throws.
    static GroupWendoInfo fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const GroupWendoInfo&) const = default;
};

} // namespace tolvik
