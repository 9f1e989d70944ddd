#include "models/meetings/scheduled_call.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik {

ScheduledCallStatus scheduledCallStatusFromString(const QString& text)
{
    if (text == QLatin1String("scheduled"))
        return ScheduledCallStatus::scheduled;
    if (text == QLatin1String("cancelled"))
        return ScheduledCallStatus::cancelled;
    if (text == QLatin1String("started"))
        return ScheduledCallStatus::started;
    if (text == QLatin1String("completed"))
        return ScheduledCallStatus::completed;
    if (text == QLatin1String("missed"))
        return ScheduledCallStatus::missed;
    return ScheduledCallStatus::unknown;
}

ScheduledCall ScheduledCall::fromJson(const Json& json)
{
    const std::optional<QString> id = JsonRead::text(json, "id");
    if (!id)
        throw std::invalid_argument("a scheduled call needs an id");
    ScheduledCall call;
    call.id = *id;
    call.chatRoomId = JsonRead::text(json, "chat_room_id");
    call.title = JsonRead::text(json, "title").value_or(QString());
    const std::optional<QString> updated = JsonRead::text(json, "updated_at");
    std::optional<Instant> at = updated ? parseIsoLenient(*updated, ZonelessAs::Local) : std::nullopt;
    call.updatedAt = at.value_or(Clock::instance().now());
    if (const std::optional<QString> start = JsonRead::text(json, "scheduled_start_at")) {
        const std::optional<Instant> startAt = parseIsoLenient(*start);
        if (!startAt)
            throw std::invalid_argument("a scheduled call's start is not a date-time");
        call.scheduledStart = *startAt;
    } else {
        call.scheduledStart = call.updatedAt;
    }
    if (const std::optional<QString> status = JsonRead::text(json, "status"))
        call.status = scheduledCallStatusFromString(*status);
    if (const Json* people = JsonRead::field(json, "people"))
        call.people = CalendarPerson::listFromJson(*people);
    if (const Json* emails = JsonRead::field(json, "invited_emails")) {
        if (!emails->is_array())
            throw std::invalid_argument("a scheduled call's invited e-mails are not a list");
        call.invitedEmails = JsonRead::stringList(*emails);
    }
    call.invitedEmailCount = JsonRead::integer(json, "invited_email_count").value_or(call.invitedEmails.size());
    if (const Json* invites = JsonRead::field(json, "invites"); invites && invites->is_array())
        call.invites = toJsonBytes(*invites);
    return call;
}

ScheduledCall ScheduledCall::withKnownInvites(const std::optional<ScheduledCall>& known) const
{
    if (!known)
        return *this;
    ScheduledCall merged = *this;
    if (merged.invitedEmails.isEmpty())
        merged.invitedEmails = known->invitedEmails;
    if (merged.invitedEmailCount < 1)
        merged.invitedEmailCount = known->invitedEmailCount;
    if (!merged.invites)
        merged.invites = known->invites;
    return merged;
}

Instant meetingHideAt(const ScheduledCall& meeting)
{
    if (meeting.status == ScheduledCallStatus::started)
        return meeting.updatedAt.plusMillis(60'000);
    return meeting.scheduledStart.plusMillis(600'000);
}

bool isMeetingBannerVisible(const ScheduledCall& meeting, Instant now)
{
    if (meeting.status != ScheduledCallStatus::scheduled && meeting.status != ScheduledCallStatus::started)
        return false;
    return now < meetingHideAt(meeting);
}

QList<ScheduledCall> upsertMeetingSorted(const QList<ScheduledCall>& list, const ScheduledCall& meeting, bool keep)
{
    QList<ScheduledCall> next;
    for (const ScheduledCall& entry : list) {
        if (entry.id != meeting.id)
            next.append(entry);
    }
    if (keep)
        next.append(meeting);
    std::stable_sort(next.begin(), next.end(), [](const ScheduledCall& a, const ScheduledCall& b) {
        return a.scheduledStart < b.scheduledStart;
    });
    return next;
}

} // namespace tolvik
