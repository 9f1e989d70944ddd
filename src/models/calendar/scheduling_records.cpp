#include "models/calendar/scheduling_records.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <climits>

namespace tolvik {
namespace {

QStringList schedulingTextList(const Json& value, std::string_view key)
{
    QStringList out;
    const Json* list = JsonRead::field(value, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& element : *list)
        out.append(element.is_string() ? element.get<QString>() : displayText(element));
    return out;
}

QList<AvailabilitySlot> schedulingOpenSlots(const Json& answer, std::string_view key)
{
    QList<AvailabilitySlot> slots;
    const Json* list = JsonRead::field(answer, key);
    if (!list || !list->is_array())
        return slots;
    for (const Json& element : *list) {
        if (!element.is_object() || JsonRead::boolean(element, "open") != true)
            continue;
        const std::optional<QString> start = JsonRead::text(element, "start");
        const std::optional<QString> end = JsonRead::text(element, "end");
        const std::optional<Instant> from = start ? parseIsoLenient(*start) : std::nullopt;
        const std::optional<Instant> to = end ? parseIsoLenient(*end) : std::nullopt;
        if (!from || !to)
            continue;
        AvailabilitySlot slot;
        slot.start = *from;
        slot.end = *to;
        slot.state = SlotState::open;
        slots.append(slot);
    }
    return slots;
}

int schedulingMinutes(const Json& value, std::string_view key, int fallback)
{
    const std::optional<qint64> read = JsonRead::truncatedInteger(value, key);
    return read ? int(std::clamp<qint64>(*read, INT_MIN, INT_MAX)) : fallback;
}

} // namespace

std::optional<GuestLinksSent> GuestLinksSent::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return GuestLinksSent{schedulingTextList(value, "sent"), schedulingTextList(value, "failed")};
}

std::optional<GuestLinkState> GuestLinkState::fromJson(const Json& value)
{
    const std::optional<QString> email = value.is_object() ? JsonRead::text(value, "email") : std::nullopt;
    if (!email || email->isEmpty())
        return std::nullopt;
    GuestLinkState link;
    link.email = *email;
    const QString status = JsonRead::text(value, "status").value_or(QString());
    if (status == QLatin1String("sent"))
        link.status = GuestLinkStatus::sent;
    else if (status == QLatin1String("claimed"))
        link.status = GuestLinkStatus::claimed;
    else if (status == QLatin1String("revoked"))
        link.status = GuestLinkStatus::revoked;
    else if (status == QLatin1String("expired"))
        link.status = GuestLinkStatus::expired;
    return link;
}

GuestLinkChange GuestLinkChange::fromJson(const Json& answer)
{
    GuestLinkChange change;
    if (const Json* link = JsonRead::field(answer, "link"))
        change.link = GuestLinkState::fromJson(*link);
    if (const Json* sent = JsonRead::field(answer, "sent"))
        change.sent = GuestLinksSent::fromJson(*sent);
    change.removedUserIds = JsonRead::stringList(answer, "removed_user_ids");
    return change;
}

Json ProposalChange::toJson() const
{
    Json body = Json::object();
    if (title)
        body["title"] = *title;
    if (participantIds)
        body["participant_ids"] = *participantIds;
    if (inviteEmails)
        body["invite_emails"] = *inviteEmails;
    if (durationMinutes)
        body["duration_minutes"] = *durationMinutes;
    return body;
}

ProposalChange ProposalChange::merge(const ProposalChange& later) const
{
    ProposalChange merged = *this;
    if (later.title)
        merged.title = later.title;
    if (later.participantIds)
        merged.participantIds = later.participantIds;
    if (later.inviteEmails)
        merged.inviteEmails = later.inviteEmails;
    if (later.durationMinutes)
        merged.durationMinutes = later.durationMinutes;
    return merged;
}

ProposalOpenTimes proposalOpenTimesFromJson(const Json& answer)
{
    return ProposalOpenTimes{schedulingOpenSlots(answer, "best"), schedulingOpenSlots(answer, "other_times")};
}

BookingPageSettings BookingPageSettings::fromJson(const Json& value)
{
    BookingPageSettings page;
    page.slug = JsonRead::text(value, "slug");
    page.url = JsonRead::text(value, "url");
    page.enabled = JsonRead::boolean(value, "enabled") == true;
    if (const Json* durations = JsonRead::field(value, "durations")) {
        page.durations.clear();
        if (durations->is_array()) {
            for (const Json& minutes : *durations) {
                if (const std::optional<qint64> read = JsonRead::truncatedInteger(minutes))
                    page.durations.append(int(std::clamp<qint64>(*read, INT_MIN, INT_MAX)));
            }
        }
    }
    page.horizonDays = schedulingMinutes(value, "horizon_days", 14);
    page.bufferMinutes = schedulingMinutes(value, "buffer_minutes", 0);
    page.minNoticeMinutes = schedulingMinutes(value, "min_notice_minutes", 60);
    return page;
}

HiddenBusyPage HiddenBusyPage::fromJson(const Json& answer)
{
    HiddenBusyPage page;
    for (const Json& item : JsonRead::objectList(answer, "items")) {
        const std::optional<QString> source = JsonRead::text(item, "source");
        const std::optional<QString> eventId = JsonRead::text(item, "event_id");
        if (source && eventId)
            page.items.append(HiddenBusyBlock{*eventId, *source});
    }
    page.nextCursor = JsonRead::text(answer, "next_cursor");
    return page;
}

} // namespace tolvik
