#include "models/meetings/meeting_lobby.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<MeetingLobbyWait> MeetingLobbyWait::fromJoinAnswer(const Json& answer)
{
    if (JsonRead::text(answer, "status") != QStringLiteral("pending"))
        return std::nullopt;
    std::optional<QString> request = JsonRead::text(answer, "request_id");
    if (!request || request->isEmpty())
        return std::nullopt;
    MeetingLobbyWait wait;
    wait.requestId = *request;
    wait.meetingTitle = JsonRead::text(answer, "meeting_title");
    if (wait.meetingTitle && wait.meetingTitle->trimmed().isEmpty())
        wait.meetingTitle.reset();
    return wait;
}

std::optional<MeetingLobbyDecision> meetingLobbyDecisionOf(const QString& status)
{
    if (status == u"approved")
        return MeetingLobbyDecision::approved;
    if (status == u"rejected")
        return MeetingLobbyDecision::rejected;
    return std::nullopt;
}

} // namespace tolvik
