#include "core/calendar/meeting_proposal.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik {
namespace {

std::optional<QString> proposalFilledText(const Json& metadata, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(metadata, key);
    if (text && text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// Absent is fine; present but unreadable spoils the whole card.
bool proposalTime(const Json& metadata, std::string_view key, std::optional<Instant>* out)
{
    const Json* value = JsonRead::field(metadata, key);
    if (!value)
        return true;
    const std::optional<QString> text = JsonRead::text(*value);
    if (!text)
        return false;
    *out = parseIsoLenient(*text);
    return out->has_value();
}

} // namespace

std::optional<MeetingProposalCardData> MeetingProposalCardData::fromMetadata(const Json& metadata, bool deleted)
{
    if (deleted || !metadata.is_object() || JsonRead::text(metadata, "system_event") != QStringLiteral("meeting_proposal"))
        return std::nullopt;
    MeetingProposalCardData card;
    const std::optional<QString> id = JsonRead::text(metadata, "proposal_id");
    if (!id || id->isEmpty())
        return std::nullopt;
    card.proposalId = *id;
    std::optional<Instant> windowStart;
    std::optional<Instant> windowEnd;
    if (!JsonRead::has(metadata, "window_start") || !JsonRead::has(metadata, "window_end")
        || !proposalTime(metadata, "window_start", &windowStart) || !proposalTime(metadata, "window_end", &windowEnd))
        return std::nullopt;
    card.windowStart = *windowStart;
    card.windowEnd = *windowEnd;
    if (!proposalTime(metadata, "booked_start_at", &card.bookedStart)
        || !proposalTime(metadata, "booked_end_at", &card.bookedEnd))
        return std::nullopt;
    // Kept as written; only a blank title falls back.
    const QString title = JsonRead::text(metadata, "title").value_or(QString());
    card.title = title.trimmed().isEmpty() ? QStringLiteral("Meeting") : title;
    card.participantIds = JsonRead::stringList(metadata, "participant_ids");
    card.inviteEmailCount = int(JsonRead::count(metadata, "invite_email_count").value_or(0));
    const qint64 minutes = JsonRead::count(metadata, "duration_minutes").value_or(30);
    card.durationMinutes = minutes > 0 ? int(std::min<qint64>(minutes, 24 * 60)) : 30;
    card.spotted = JsonRead::boolean(metadata, "spotted").value_or(false);
    card.rescheduleMeetingId = proposalFilledText(metadata, "reschedule_meeting_id");
    card.guestsPick = JsonRead::text(metadata, "picker") == QStringLiteral("guests");
    const QString status = JsonRead::text(metadata, "status").value_or(QString());
    card.status = status == u"booked"      ? ProposalStatus::booked
                  : status == u"dismissed" ? ProposalStatus::dismissed
                                           : ProposalStatus::open;
    card.bookedBy = proposalFilledText(metadata, "booked_by");
    card.bookedByName = JsonRead::text(metadata, "booked_by_name");
    card.replaced = JsonRead::text(metadata, "close_reason") == QStringLiteral("replaced");
    card.closedByName = JsonRead::text(metadata, "closed_by_name");
    return card;
}

QString MeetingProposalCardData::editBasis() const
{
    return title + QLatin1Char('|') + participantIds.join(QLatin1Char(',')) + QLatin1Char('|')
           + QString::number(inviteEmailCount) + QLatin1Char('|') + QString::number(durationMinutes);
}

} // namespace tolvik
