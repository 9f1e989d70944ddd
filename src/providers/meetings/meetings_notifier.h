#pragma once

#include "models/meetings/scheduled_call.h"
#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "services/meetings/scheduled_call_service.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class Clock;

// The signed-in user's upcoming meetings in the active workspace, earliest first, with the local
// meetings still being scheduled (pendingIds) or whose scheduling failed (failedIds).
struct MeetingsState
{
    QList<ScheduledCall> upcoming;
    bool isLoading = false;
    std::optional<QString> error; // the text form of the last failure
    QSet<QString> pendingIds;
    QSet<QString> failedIds;
    QSet<QString> failedEditIds;

    bool operator==(const MeetingsState&) const = default;
};

// The fields a delivery of MeetingsNotifier names: a meeting by its id, or the rest of the state
// under the empty id. A replacement of the whole list names everything.
namespace MeetingsChange {
inline constexpr ChangeFields meeting = 1u << 0; // a meeting's fields or place, or in or out of the list
inline constexpr ChangeFields status = 1u << 1;  // isLoading, error and the id sets
} // namespace MeetingsChange

// What scheduling a meeting needs.
struct MeetingRequest
{
    QString roomId;
    QString organiserId;
    bool includeGuests = false;
    QStringList inviteEmails;
    std::optional<QStringList> participantIds;
    Instant start;
    std::optional<QString> taskId;
    std::optional<QString> teamId;
    QString title;
    std::optional<QString> description;
    QStringList excludedParticipantIds;
    std::optional<QString> localId;
    std::optional<Instant> scheduledEndAt;
};

// "local-" and the time in microseconds since the epoch.
QString newLocalMeetingId(Instant now);

// The window's holder of MeetingsState. It is made for one user and workspace and speaks through
// that account's meetings client; another user or workspace gets a new one. Every operation
// re-checks that the holder still lives after each wait; a disposed one changes nothing.
class MeetingsNotifier : public KeyedStateNotifier<MeetingsState>
{
public:
    // Without a service (signed out) the holder stays empty and every command fails.
    explicit MeetingsNotifier(const Clock& clock, std::shared_ptr<const ScheduledCallService> service = nullptr,
                              std::optional<QString> teamId = std::nullopt, MeetingsState initial = {});

    // Replaces the list as it is (a view's own list, a test's).
    void setUpcoming(QList<ScheduledCall> upcoming);

    [[nodiscard]] QCoro::Task<void> fetchUpcoming();
    // Merges one meeting from an event or an answer; a cancelled or completed one leaves the list.
    void applyMeeting(const ScheduledCall& meeting, bool replaying = false);
    // A "meetings.meeting" event's data; unreadable data is ignored. A burst of events in one
    // turn is told once, naming the meetings it changed.
    void onMeetingEvent(const Json& data);

    [[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> scheduleMeeting(MeetingRequest request);
    [[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> retrySchedule(QString localId);
    void discardSchedule(const QString& localId);
    [[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> updateMeeting(QString id, MeetingChange change);
    [[nodiscard]] QCoro::Task<bool> retryUpdate(QString id);
    [[nodiscard]] QCoro::Task<bool> cancelMeeting(QString id);
    // E-mails the meeting's link to the address; once sent, the held meeting lists the guest
    // (events carry no addresses, so nothing else would add it). Throws when refused.
    [[nodiscard]] QCoro::Task<void> inviteByEmail(QString id, QString address);
    // None when the backend took it; else the sentence to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> proposeReschedule(ScheduledCall meeting);

private:
    [[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> sendSchedule(QString localId);
    [[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> sendUpdate(QString id, MeetingChange change);
    const ScheduledCallService& service() const;
    void change(const std::function<void(MeetingsState&)>& edit, std::optional<QString> error = std::nullopt);

    const Clock& _clock;
    std::shared_ptr<const ScheduledCallService> _service;
    std::optional<QString> _teamId;
    QHash<QString, ScheduledCallDraft> _pendingSchedules;
    QHash<QString, MeetingChange> _keptEdits;
    std::optional<QList<ScheduledCall>> _eventBuffer;
    int _fetchesRunning = 0;
};

extern const Provider<MeetingsNotifier> meetingsProvider;

// The signed-in user's id as the meetings state sees it.
extern const Computed<std::optional<QString>> meetingsUserIdProvider;

// The meetings for which isMeetingBannerVisible holds at `now`, earliest first.
QList<ScheduledCall> nextUpcomingMeetings(const QList<ScheduledCall>& meetings, Instant now);
// "Today · 3:00 PM": the start's day label (calendar days from `now`, local) and its local time of
// day ("jm").
QString meetingTimeLabel(Instant start, Instant now);
// "Today, 3:00 - 4:00 PM", "Today, 11:30 AM - 12:30 PM", or "Today, 3:00 PM" without an end.
QString meetingTimeRangeLabel(Instant start, std::optional<Instant> end, Instant now);
// Only a scheduled meeting, by its organiser or an owner or admin of the room's team.
bool canEditMeeting(const ScheduledCall& meeting, const std::optional<QString>& userId,
                    const std::optional<QString>& role);

} // namespace tolvik
