#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A member listed on a direct room ("direct_members").
struct DirectMember
{
    QString actorId;
    QString displayName;
    std::optional<QString> avatarUrl;

    // From an array, or JSON text of one; none otherwise. One member per object
    // element with a text "actor_id". Throws ChatFormatError when a member's
    // "display_name" or "avatar_url" is neither text nor absent.
    static std::optional<QList<DirectMember>> listFrom(const Json& value);

    bool operator==(const DirectMember&) const = default;
};

} // namespace tolvik
