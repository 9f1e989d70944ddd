#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// How far an invitation to a meeting got; a queued one with a reason has failed once and retries.
enum class InviteState { queued, sent, bounced, failed };

struct MeetingInvite
{
    InviteState state = InviteState::queued;
    std::optional<QString> reason;
    bool operator==(const MeetingInvite&) const = default;
};

} // namespace tolvik
