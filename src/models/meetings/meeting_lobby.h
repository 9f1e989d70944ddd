#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// A join answer that puts the caller in the meeting's lobby: "status" "pending" with a text
// "request_id"; the title when the answer gives one.
struct MeetingLobbyWait
{
    QString requestId;
    std::optional<QString> meetingTitle;

    // None for any other answer (the caller is let in).
    static std::optional<MeetingLobbyWait> fromJoinAnswer(const Json& answer);
};

// The host's answer to a lobby request, from its event or a status read: "approved",
// "rejected", or none for anything else.
enum class MeetingLobbyDecision { approved, rejected };
std::optional<MeetingLobbyDecision> meetingLobbyDecisionOf(const QString& status);

} // namespace tolvik
