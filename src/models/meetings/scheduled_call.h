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

enum class ScheduledCallStatus { scheduled, started, completed, missed, cancelled };

// Any text other than a member's name reads as scheduled.
ScheduledCallStatus scheduledCallStatusFromString(const QString& text);
// The wire form: the member's name.
QString scheduledCallStatusName(ScheduledCallStatus status);
// "ScheduledCallStatus.<name>", as messages put it.
QString scheduledCallStatusText(ScheduledCallStatus status);

// The record of a scheduled meeting of the product's own calls. Times are UTC.
struct ScheduledCall
{
    QString id; // "local-<digits>" while a new meeting is still being sent
    std::optional<QString> chatRoomId;
    std::optional<QString> taskId;
    QString title;
    std::optional<QString> description;
    Instant scheduledStart;
    std::optional<Instant> scheduledEndAt;
    QString createdBy;
    QStringList participants;
    ScheduledCallStatus status = ScheduledCallStatus::scheduled;
    std::optional<QString> activeSessionId;
    std::optional<QString> meetingCode;
    std::optional<QString> meetingLink;
    Instant createdAt;
    Instant updatedAt;
    QStringList invitedEmails;
    qint64 invitedEmailCount = 0;
    // The invitation records (objects only) as compact JSON text; none when the answer had no list.
    std::optional<QByteArray> invites;
    QString source = QStringLiteral("tolvik"); // "tolvik", "device", "google" or "email"
    QList<CalendarPerson> people;

    bool recordedOnDevice() const { return source == QLatin1String("device"); }
    bool imported() const { return source == QLatin1String("google") || source == QLatin1String("email"); }
    bool joinable() const
    {
        return !recordedOnDevice() && (status == ScheduledCallStatus::scheduled || status == ScheduledCallStatus::started);
    }
    // An imported meeting's outside guests not already invited by address; none for any other.
    QList<CalendarPerson> calendarGuests() const;

    // The full form (scheduled-call answers, "meetings.meeting" events). Throws
    // std::invalid_argument when "id", "title", "scheduled_start_at" or "status" is not a text,
    // a time cannot be read, or "invited_emails" is neither a list nor null.
    static ScheduledCall fromJson(const Json& json);
    // An item of the upcoming list: missing keys read as empty or now. Throws only for a time
    // that is not a readable text, or a text field holding another kind of value.
    static ScheduledCall fromUpcomingJson(const Json& json);
    // A meeting of the meeting-command answers, which name the room "room_id" (it wins).
    static ScheduledCall fromMeetingCommandJson(const Json& json);
    // The full form again (events, caches): fromJson of it gives this record back.
    Json toJson() const;

    // A copy with the given parts changed; an empty description clears it, an end not given
    // moves with the start, updatedAt becomes now.
    ScheduledCall edited(const std::optional<QString>& newDescription, std::optional<Instant> newEnd,
                         std::optional<Instant> newStart, const std::optional<QString>& newTitle) const;
    // This meeting with the invited addresses, their count and the invites of
    // `known` where it lacks them (an event carries no invitation details).
    ScheduledCall withKnownInvites(const std::optional<ScheduledCall>& known) const;
    ScheduledCall withKnownInvites(const ScheduledCall* known) const;
    // This meeting with one more guest address (unchanged when it already lists it, in any case).
    ScheduledCall withInvitedEmail(const QString& address) const;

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
// The same, on the list itself; false when the list came out unchanged.
bool upsertMeetingSortedInPlace(QList<ScheduledCall>& list, const ScheduledCall& meeting, bool keep = true);

} // namespace tolvik
