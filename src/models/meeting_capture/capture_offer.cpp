#include "models/meeting_capture/capture_offer.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<CaptureOffer> CaptureOffer::fromNative(const Json& arguments, const std::optional<QString>& activeWorkspaceId)
{
    const std::optional<QString> id = JsonRead::text(arguments, "offerId");
    if (!id || id->isEmpty())
        return std::nullopt;
    CaptureOffer offer;
    offer.offerId = *id;
    offer.appName = JsonRead::text(arguments, "appName").value_or(QStringLiteral("Call"));
    offer.bundleId = JsonRead::text(arguments, "bundleId").value_or(QString());
    offer.neverRecordKey = JsonRead::text(arguments, "neverRecordKey").value_or(QString());
    offer.meetingUrl = JsonRead::text(arguments, "meetingUrl");
    offer.browser = JsonRead::text(arguments, "callType") == QStringLiteral("web_meeting");
    offer.workspaceId = activeWorkspaceId;
    return offer;
}

CaptureOffer CaptureOffer::copyWith(const Changes& changes) const
{
    CaptureOffer next = *this;
    if (changes.workspaceId)
        next.workspaceId = *changes.workspaceId;
    if (changes.options)
        next.options = *changes.options;
    if (changes.chosen)
        next.chosen = *changes.chosen;
    if (changes.roomId)
        next.roomId = *changes.roomId;
    if (changes.calendar)
        next.calendar = *changes.calendar;
    if (changes.decidedRoomId)
        next.decidedRoomId = *changes.decidedRoomId;
    if (changes.meetingId)
        next.meetingId = *changes.meetingId;
    return next;
}

} // namespace tolvik
