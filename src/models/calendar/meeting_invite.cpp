#include "models/calendar/meeting_invite.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"

namespace tolvik {

MeetingInvite MeetingInvite::fromJson(const Json& json)
{
    MeetingInvite invite;
    if (const Json* email = JsonRead::field(json, "email"))
        invite.email = email->is_string() ? email->get<QString>() : displayText(*email);
    invite.userId = JsonRead::text(json, "user_id");
    const QString state = JsonRead::text(json, "state").value_or(QString());
    if (state == QLatin1String("sent"))
        invite.state = InviteState::sent;
    else if (state == QLatin1String("bounced"))
        invite.state = InviteState::bounced;
    else if (state == QLatin1String("failed"))
        invite.state = InviteState::failed;
    if (const Json* method = JsonRead::field(json, "method"))
        invite.method = method->is_string() ? method->get<QString>() : displayText(*method);
    invite.updatedAt = readServerUtc(json, "updated_at");
    const QString reason = JsonRead::text(json, "reason").value_or(QString()).trimmed();
    if (!reason.isEmpty())
        invite.reason = reason;
    return invite;
}

std::optional<QList<MeetingInvite>> MeetingInvite::listFromJson(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<MeetingInvite> invites;
    for (const Json& element : value) {
        if (element.is_object())
            invites.append(fromJson(element));
    }
    return invites;
}

} // namespace tolvik
