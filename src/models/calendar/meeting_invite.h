#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// How far an invitation to a meeting got; a queued one with a reason has failed once and retries.
enum class InviteState { queued, sent, bounced, failed };

// One invitation of a scheduled meeting and its e-mail delivery.
struct MeetingInvite
{
    InviteState state = InviteState::queued;
    std::optional<QString> reason; // trimmed; none when blank
    QString email;
    std::optional<QString> userId;
    QString method = QStringLiteral("request");
    std::optional<Instant> updatedAt;

    static MeetingInvite fromJson(const Json& json);
    // None unless `value` is a list; one invite per object element, other elements skipped.
    static std::optional<QList<MeetingInvite>> listFromJson(const Json& value);
    bool operator==(const MeetingInvite&) const = default;
};

} // namespace tolvik
