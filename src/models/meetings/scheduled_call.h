#pragma once

#include "models/calendar/calendar_person.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

enum class ScheduledCallStatus { scheduled, cancelled, started, completed, missed, unknown };

ScheduledCallStatus scheduledCallStatusFromString(const QString& text);

// A scheduled meeting; only the fields read so far.
struct ScheduledCall
{
    QString id;
    Instant updatedAt;
    QList<CalendarPerson> people;
    std::optional<QString> chatRoomId;
    QString title;
    Instant scheduledStart;
    ScheduledCallStatus status = ScheduledCallStatus::unknown;
    QStringList invitedEmails;
    qint64 invitedEmailCount = 0;
    std::optional<QByteArray> invites; // the invitation list, as JSON text

    // Throws std::invalid_argument without an "id". A missing "updated_at" reads as now,
    // a missing "scheduled_start_at" as the last update, a missing "status" as unknown.
    static ScheduledCall fromJson(const Json& json);

    // This meeting with the invited addresses, their count and the invites of
    // `known` where it lacks them (an event carries no invitation details).
    ScheduledCall withKnownInvites(const std::optional<ScheduledCall>& known) const;

    bool operator==(const ScheduledCall&) const = default;
};

// When a meeting leaves the upcoming lists: 60 s after the last update of a
// started meeting, else 600 s after its scheduled start.
Instant meetingHideAt(const ScheduledCall& meeting);
// Scheduled or started, and `now` before meetingHideAt.
bool isMeetingBannerVisible(const ScheduledCall& meeting, Instant now);
// The list without the meeting's id, plus the meeting when `keep`, by scheduled start.
QList<ScheduledCall> upsertMeetingSorted(const QList<ScheduledCall>& list, const ScheduledCall& meeting,
                                         bool keep = true);

} // namespace tolvik
