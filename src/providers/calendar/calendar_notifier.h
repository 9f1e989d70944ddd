#pragma once

#include "models/calendar/calendar_item.h"
#include "providers/state/state_notifier.h"
#include "database/calendar/calendar_range_cache.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class CalendarService;
class FailedReadRetry;
class Scheduler;
class ChatInboxRouter;
class Clock;
class ScheduledCallService;

// One range's entries: loading until its first network answer, failed when the last read failed
// (the last entries stay).
struct CalendarRangeState
{
    QList<CalendarItem> items;
    bool loading = true;
    bool failed = false;
    qsizetype leftOut = 0; // entries past the answer's cap, not shown
    // The last read got no answer (the backend is away), rather than a refusal.
    bool noAnswer = false;
    bool operator==(const CalendarRangeState&) const = default;
};

struct CalendarState
{
    QMap<QString, CalendarRangeState> ranges; // by range key
    std::optional<QString> activeKey;         // the range the calendar screen shows
    // Optimistic writes not yet seen in a read.
    QMap<QString, CalendarResponse> pendingResponses; // by meeting id
    QList<CalendarMeetingItem> pendingEntries;        // meetings being created
    QMap<QString, QString> entryErrors;               // by meeting or pending id
    QMap<QString, bool> pendingRecordCapture;         // by meeting id
    QMap<QString, QString> recordCaptureErrors;       // by meeting id
    QList<CalendarDueItem> pendingTasks;              // tasks being created

    bool operator==(const CalendarState&) const = default;
};

// What the new-entry form hands over for a meeting or a task.
struct CalendarDraftInput
{
    QString title;
    Instant start;
    Instant end;
    QStringList participantIds;
    QStringList inviteEmails;
    QStringList peopleNames; // the invited people's names, then the addresses
    std::optional<CalendarTaskRef> task;
    bool busy = true;
};

// A failure whose text is the one the user sees ("The task wasn't created.").
class CalendarStateError : public std::runtime_error
{
public:
    explicit CalendarStateError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Creates the task of a draft; throws when it was not created.
using CalendarTaskCreator = std::function<QCoro::Task<void>(CalendarDraftInput input)>;

// "pending-" and a random UUID (version 4).
QString newPendingEntryId();
bool isPendingEntryId(const QString& id);
// The meeting shown while it is created, and the due entry shown while a task is.
CalendarMeetingItem pendingMeeting(const QString& pendingId, const CalendarDraftInput& input, const QString& userId);
CalendarDueItem pendingTask(const QString& pendingId, const CalendarDraftInput& input);

// A range's entries with the optimistic answers and choices laid over, then the pending entries
// and tasks appended.
QList<CalendarItem> itemsWithPending(const QList<CalendarItem>& items,
                                     const QMap<QString, CalendarResponse>& pendingResponses,
                                     const QList<CalendarMeetingItem>& pendingEntries,
                                     const QMap<QString, bool>& pendingRecordCapture = {},
                                     const QList<CalendarDueItem>& pendingTasks = {});
// What upcoming entries sort by (an untimed due entry: the local start of year 0).
Instant upcomingStart(const CalendarItem& item);
// Meetings and timed due entries.
bool listedAsUpcoming(const CalendarItem& item);

// What the calendar's holder speaks through; the provider fills it from the window's account.
struct CalendarDeps
{
    std::optional<QString> userId; // none: signed out, nothing is read or written
    CalendarService* service = nullptr;
    ScheduledCallService* meetings = nullptr;
    CalendarTaskCreator createTask;
    // The inbox whose meeting, invitation, calendar and call events refresh the calendar.
    ChatInboxRouter* inbox = nullptr;
    GatewayConnectHook onReconnect;
    GatewayCatchUpCore::Random random; // empty: the global generator
    // Times the reads again of a range whose read failed in a way that may pass; none: only
    // Retry, reconnects and events read it again.
    Scheduler* scheduler = nullptr;
};

// The window's calendar: the ranges views and features asked for, read cache-first and then from
// the network, kept fresh by realtime events and reconnects, with the optimistic writes laid over
// until a read settles them. Lives as long as the signed-in user and the window.
class CalendarNotifier : public StateNotifier<CalendarState>
{
public:
    static constexpr qint64 kMinRefreshIntervalMs = 2000;
    static constexpr qint64 kReconnectJitterMs = 3000;

    explicit CalendarNotifier(CalendarDeps deps);
    ~CalendarNotifier() override;

    const std::optional<QString>& userId() const { return _deps.userId; }

    // Keeps the range loaded and re-read by every refresh; loads it the first time only.
    void keep(const CalendarRangeQuery& query);
    // Makes the range the one shown and loads it (a range in memory is only re-read).
    void show(const CalendarRangeQuery& query);
    // Moves the kept upcoming range, carrying the entries that still belong to the new one.
    void keepUpcoming(const CalendarRangeQuery& query);
    // Reads the active range and every kept range; never fails. (The holder base owns the name
    // refresh().)
    [[nodiscard]] QCoro::Task<void> refreshRanges();
    // Asks the catch-up runner for a refresh (spaced at least 2 s apart).
    void requestCatchUp();

    // Never fails: a failure restores the earlier pending answer and sets the entry's error.
    [[nodiscard]] QCoro::Task<void> respond(QString meetingId, CalendarResponse response);
    // The new meeting's id, or none (signed out, or failed: the pending entry stays with its error).
    [[nodiscard]] QCoro::Task<std::optional<QString>> create(CalendarDraftInput input);
    // None on success, else the text to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> createTask(CalendarDraftInput input);
    void discardPending(const QString& pendingId);
    [[nodiscard]] QCoro::Task<void> setRecordCapture(QString meetingId, bool record);

    const std::optional<CalendarRangeQuery>& upcomingRange() const { return _upcoming; }

protected:
    void onDispose() override;

private:
    void load(const CalendarRangeQuery& query);
    [[nodiscard]] QCoro::Task<void> loadFromCache(CalendarRangeQuery query);
    // The kept upcoming range's cached copy, unless an answer came first.
    [[nodiscard]] QCoro::Task<void> loadUpcomingFromCache(CalendarRangeQuery query);
    [[nodiscard]] QCoro::Task<void> read(CalendarRangeQuery query);
    void settleAgainst(const QList<CalendarItem>& items);
    void edit(const std::function<void(CalendarState&)>& change);

    CalendarDeps _deps;
    AliveToken _alive;
    std::unique_ptr<GatewayCatchUp<int>> _catchUp;
    QList<QMetaObject::Connection> _inboxConnections;
    QHash<QString, QString> _pendingIds; // pending id -> the server's meeting id
    QHash<QString, int> _rangeAnswers; // answers taken per range, so a late cache read yields
    QSet<QString> _kept;
    std::optional<CalendarRangeQuery> _upcoming;
    // Every range asked for, by key, so a timed read again knows what to ask.
    QHash<QString, CalendarRangeQuery> _queries;
    std::unique_ptr<FailedReadRetry> _retry; // keyed by range

};

} // namespace tolvik
