#include "providers/calendar/calendar_notifier.h"

#include "models/calendar/calendar_entry_rules.h"
#include "models/meetings/scheduled_call.h"
#include "providers/state/failed_read_retry.h"
#include "services/calendar/calendar_service.h"
#include "services/auth_http/api_error_message.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace tolvik {

Q_LOGGING_CATEGORY(lcCalendarNotifier, "tolvik.calendar.state")

namespace {

QString calendarNotifierTitle(const QString& title, const char* fallback)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(fallback) : trimmed;
}

// Whether an entry of the old upcoming range still belongs to one starting at `from`.
bool calendarNotifierCarried(const CalendarItem& item, Instant from)
{
    const QStringList days = allDayKeys(item);
    if (!days.isEmpty())
        return days.last() >= dayKey(from);
    const std::optional<CalendarSpan> span = entrySpan(item, from);
    return span && span->end > from;
}

} // namespace

QString newPendingEntryId()
{
    return QStringLiteral("pending-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isPendingEntryId(const QString& id)
{
    return id.startsWith(QLatin1String("pending-"));
}

CalendarMeetingItem pendingMeeting(const QString& pendingId, const CalendarDraftInput& input, const QString& userId)
{
    const int invited = int(input.participantIds.size() + input.inviteEmails.size());
    CalendarMeetingItem meeting;
    meeting.id = pendingId;
    meeting.title = calendarNotifierTitle(input.title, "New entry");
    meeting.startAt = input.start;
    meeting.endAt = input.end;
    meeting.status = CalendarMeetingStatus::scheduled;
    meeting.source = CalendarSource::tolvik;
    if (invited >= 1)
        meeting.app = CalendarApp::tolvik;
    meeting.organizerId = userId;
    meeting.editable = false;
    meeting.busy = input.busy;
    meeting.task = input.task;
    for (const QString& name : input.peopleNames) {
        CalendarPerson person;
        person.name = name;
        meeting.people.append(person);
    }
    meeting.peopleCount = invited + 1;
    meeting.myResponse = CalendarResponse::yes;
    meeting.responseCounts = {1, 0, 0, invited};
    meeting.recordCapture = true;
    return meeting;
}

CalendarDueItem pendingTask(const QString& pendingId, const CalendarDraftInput& input)
{
    CalendarDueItem due;
    due.id = pendingId;
    due.title = calendarNotifierTitle(input.title, "New task");
    due.dueDate = formatWireTime(input.end);
    due.startAt = input.start;
    due.endAt = input.end;
    due.source = CalendarSource::tolvik;
    return due;
}

QList<CalendarItem> itemsWithPending(const QList<CalendarItem>& items,
                                     const QMap<QString, CalendarResponse>& pendingResponses,
                                     const QList<CalendarMeetingItem>& pendingEntries,
                                     const QMap<QString, bool>& pendingRecordCapture,
                                     const QList<CalendarDueItem>& pendingTasks)
{
    QList<CalendarItem> shown;
    shown.reserve(items.size() + pendingEntries.size() + pendingTasks.size());
    const bool overlays = !pendingResponses.isEmpty() || !pendingRecordCapture.isEmpty();
    for (const CalendarItem& item : items) {
        const auto* meeting = overlays ? std::get_if<CalendarMeetingItem>(&item) : nullptr;
        if (!meeting) {
            shown.append(item);
            continue;
        }
        const auto answer = pendingResponses.constFind(meeting->id);
        const auto record = pendingRecordCapture.constFind(meeting->id);
        const bool newAnswer = answer != pendingResponses.constEnd() && meeting->myResponse != *answer;
        const bool newRecord = record != pendingRecordCapture.constEnd() && meeting->recordCapture != *record;
        if (!newAnswer && !newRecord) {
            shown.append(item);
            continue;
        }
        CalendarMeetingItem overlaid = newAnswer ? meeting->copy(std::nullopt, *answer) : *meeting;
        if (newRecord)
            overlaid = overlaid.copy(*record);
        shown.append(std::move(overlaid));
    }
    for (const CalendarMeetingItem& entry : pendingEntries)
        shown.append(entry);
    for (const CalendarDueItem& task : pendingTasks)
        shown.append(task);
    return shown;
}

Instant upcomingStart(const CalendarItem& item)
{
    if (const auto* due = std::get_if<CalendarDueItem>(&item)) {
        if (due->startAt)
            return *due->startAt;
        // Year 0 of the proleptic calendar, which QDate numbers -1 (it has no year 0).
        return instantFromDateTime(QDateTime(QDate(-1, 1, 1), QTime(0, 0), localTimeZone())).value_or(Instant());
    }
    return std::visit([](const auto& entry) -> Instant {
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, CalendarDueItem>)
            return Instant();
        else
            return entry.startAt;
    }, item);
}

bool listedAsUpcoming(const CalendarItem& item)
{
    if (std::holds_alternative<CalendarMeetingItem>(item))
        return true;
    const auto* due = std::get_if<CalendarDueItem>(&item);
    return due && due->startAt;
}

CalendarNotifier::CalendarNotifier(CalendarDeps deps) : StateNotifier(CalendarState{}), _deps(std::move(deps))
{
    if (!_deps.userId || !_deps.service)
        return;
    GatewayCatchUp<int>::Options options;
    options.catchUpNow = false;
    options.minIntervalMs = kMinRefreshIntervalMs;
    options.jitterMs = kReconnectJitterMs;
    options.onConnect = _deps.onReconnect;
    options.random = _deps.random;
    const AliveGuard alive = _alive.guard();
    GatewayCatchUp<int>::Fetch fetch = [this, alive]() -> QCoro::Task<void> {
        if (!alive)
            co_return;
        co_await refreshRanges();
    };
    _catchUp = std::make_unique<GatewayCatchUp<int>>(nullptr, std::move(fetch), nullptr, std::move(options));
    if (_deps.scheduler) {
        // Only a range still shown (the active one or a kept one) is read again.
        _retry = std::make_unique<FailedReadRetry>(
            *_deps.scheduler,
            [this](const QString& key) {
                if (const auto query = _queries.constFind(key); query != _queries.constEnd())
                    spawn(read(*query), "calendar range read again");
            },
            [this](const QString& key) {
                return !isDisposed() && listenerCount() > 0 && _queries.contains(key)
                    && (_kept.contains(key) || state().activeKey == key);
            });
    }
    if (ChatInboxRouter* inbox = _deps.inbox) {
        // The content is not read: any of these means the calendar may have changed.
        const auto run = [this](const InboxEvent&) { requestCatchUp(); };
        _inboxConnections.append(QObject::connect(inbox, &ChatInboxRouter::meetings, this, [run](const InboxEvent& event) {
            if (event.kind == QLatin1String("meetings.meeting"))
                run(event);
        }));
        _inboxConnections.append(QObject::connect(inbox, &ChatInboxRouter::meetingInvites, this, run));
        _inboxConnections.append(QObject::connect(inbox, &ChatInboxRouter::calendar, this, run));
        _inboxConnections.append(QObject::connect(inbox, &ChatInboxRouter::calls, this, run));
    }
}

CalendarNotifier::~CalendarNotifier()
{
    onDispose();
}

void CalendarNotifier::onDispose()
{
    _alive.invalidate();
    if (_retry)
        _retry->stop();
    if (_catchUp)
        _catchUp->dispose();
    for (const QMetaObject::Connection& connection : std::as_const(_inboxConnections))
        QObject::disconnect(connection);
    _inboxConnections.clear();
}

void CalendarNotifier::edit(const std::function<void(CalendarState&)>& change)
{
    update([&change](const CalendarState& current) {
        CalendarState next = current;
        change(next);
        return next;
    });
}

void CalendarNotifier::requestCatchUp()
{
    if (_catchUp && !isDisposed())
        _catchUp->run();
}

void CalendarNotifier::keep(const CalendarRangeQuery& query)
{
    if (!_deps.userId || isDisposed())
        return;
    const QString key = query.key();
    if (_kept.contains(key))
        return;
    _kept.insert(key);
    load(query);
}

void CalendarNotifier::show(const CalendarRangeQuery& query)
{
    if (!_deps.userId || isDisposed())
        return;
    const QString key = query.key();
    edit([&key](CalendarState& s) { s.activeKey = key; });
    load(query);
}

void CalendarNotifier::load(const CalendarRangeQuery& query)
{
    _queries.insert(query.key(), query);
    if (!state().ranges.contains(query.key())) {
        edit([&query](CalendarState& s) { s.ranges.insert(query.key(), CalendarRangeState{}); });
        spawn(loadFromCache(query), "calendar cache read");
    }
    spawn(read(query), "calendar range read");
}

QCoro::Task<void> CalendarNotifier::loadFromCache(CalendarRangeQuery query)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<CalendarEntries> cached = co_await _deps.service->readCache(query.key());
    if (!alive || isDisposed() || !cached)
        co_return;
    const QString key = query.key();
    // Only a range still waiting for its first answer takes the cache: a network answer wins.
    const auto range = state().ranges.constFind(key);
    if (range == state().ranges.constEnd() || !range->loading)
        co_return;
    edit([&key, &cached](CalendarState& s) { s.ranges.insert(key, CalendarRangeState{cached->items, false, false}); });
}

QCoro::Task<void> CalendarNotifier::read(CalendarRangeQuery query)
{
    const AliveGuard alive = _alive.guard();
    CalendarService* service = _deps.service;
    const QString key = query.key();
    std::optional<CalendarAnswer> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service->entries(query.from, query.until, query.teamId);
    } catch (const std::exception& error) {
        qCInfo(lcCalendarNotifier) << "calendar range read failed:" << error.what();
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (!answer) {
        const bool unanswered = gaveNoAnswer(failure);
        edit([&key, unanswered](CalendarState& s) {
            CalendarRangeState range = s.ranges.value(key, CalendarRangeState{{}, false, false});
            range.loading = false;
            range.failed = true;
            range.noAnswer = unanswered;
            s.ranges.insert(key, range);
        });
        if (_retry && failure)
            _retry->readFailed(key, failure);
        co_return;
    }
    if (_retry)
        _retry->readSucceeded(key);
    ++_rangeAnswers[key];
    if (answer->leftOut)
        qCWarning(lcCalendarNotifier) << "calendar range" << key << "holds more entries than are shown; left out:"
                                      << answer->leftOut;
    edit([&key, &answer](CalendarState& s) {
        s.ranges.insert(key, CalendarRangeState{answer->entries.items, false, false, answer->leftOut});
    });
    service->writeCache(key, std::move(answer->body));
    settleAgainst(answer->entries.items);
}

void CalendarNotifier::settleAgainst(const QList<CalendarItem>& items)
{
    QSet<QString> meetingIds;
    QMap<QString, CalendarResponse> responses = state().pendingResponses;
    QMap<QString, bool> records = state().pendingRecordCapture;
    for (const CalendarItem& item : items) {
        const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
        if (!meeting)
            continue;
        meetingIds.insert(meeting->id);
        if (responses.contains(meeting->id) && meeting->myResponse == responses.value(meeting->id))
            responses.remove(meeting->id);
        if (records.contains(meeting->id) && meeting->recordCapture == records.value(meeting->id))
            records.remove(meeting->id);
    }
    QList<CalendarMeetingItem> entries;
    for (const CalendarMeetingItem& entry : state().pendingEntries) {
        const auto created = _pendingIds.constFind(entry.id);
        if (created != _pendingIds.constEnd() && meetingIds.contains(*created)) {
            _pendingIds.erase(created);
            continue;
        }
        entries.append(entry);
    }
    edit([&](CalendarState& s) {
        s.pendingResponses = responses;
        s.pendingEntries = entries;
        s.pendingRecordCapture = records;
    });
}

void CalendarNotifier::keepUpcoming(const CalendarRangeQuery& query)
{
    if (!_deps.userId || isDisposed() || _upcoming == query)
        return;
    const std::optional<CalendarRangeQuery> previous = _upcoming;
    _upcoming = query;
    if (!previous) {
        keep(query);
        return;
    }
    const QString oldKey = previous->key();
    const QString newKey = query.key();
    _kept.remove(oldKey);
    _kept.insert(newKey);
    edit([&](CalendarState& s) {
        const std::optional<CalendarRangeState> old = s.ranges.contains(oldKey)
            ? std::optional<CalendarRangeState>(s.ranges.value(oldKey))
            : std::nullopt;
        if (s.activeKey != oldKey)
            s.ranges.remove(oldKey);
        if (s.ranges.contains(newKey))
            return;
        CalendarRangeState carried{{}, old ? old->loading : true, old ? old->failed : false};
        if (old) {
            for (const CalendarItem& item : old->items) {
                if (calendarNotifierCarried(item, query.from))
                    carried.items.append(item);
            }
        }
        s.ranges.insert(newKey, carried);
    });
    spawn(loadUpcomingFromCache(query), "calendar cache read");
}

QCoro::Task<void> CalendarNotifier::loadUpcomingFromCache(CalendarRangeQuery query)
{
    const AliveGuard alive = _alive.guard();
    const QString key = query.key();
    const int answersBefore = _rangeAnswers.value(key);
    const std::optional<CalendarEntries> cached = co_await _deps.service->readCache(key);
    if (!alive || isDisposed() || !cached || _upcoming != query)
        co_return;
    // An answer that came in while the cache was read wins.
    if (_rangeAnswers.value(key) != answersBefore || !state().ranges.contains(key))
        co_return;
    edit([&key, &cached](CalendarState& s) { s.ranges.insert(key, CalendarRangeState{cached->items, false, false}); });
}

QCoro::Task<void> CalendarNotifier::refreshRanges()
{
    if (!_deps.userId || isDisposed())
        co_return;
    const AliveGuard alive = _alive.guard();
    QStringList keys;
    if (state().activeKey)
        keys.append(*state().activeKey);
    for (const QString& key : std::as_const(_kept)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    std::vector<QCoro::Task<void>> reads;
    for (const QString& key : std::as_const(keys)) {
        if (const std::optional<CalendarRangeQuery> query = CalendarRangeQuery::fromKey(key))
            reads.push_back(read(*query));
    }
    // The reads run side by side; each has started before the first is awaited.
    for (QCoro::Task<void>& running : reads) {
        co_await std::move(running);
        if (!alive)
            co_return;
    }
}

QCoro::Task<void> CalendarNotifier::respond(QString meetingId, CalendarResponse response)
{
    if (!_deps.userId || !_deps.meetings || isDisposed())
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::optional<CalendarResponse> before = state().pendingResponses.contains(meetingId)
        ? std::optional<CalendarResponse>(state().pendingResponses.value(meetingId))
        : std::nullopt;
    edit([&](CalendarState& s) {
        s.pendingResponses.insert(meetingId, response);
        s.entryErrors.remove(meetingId);
    });
    std::exception_ptr failure;
    try {
        co_await _deps.meetings->respondToMeeting(meetingId, calendarResponseName(response));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (!failure) {
        requestCatchUp();
        co_return;
    }
    const QString text = QStringLiteral("Your answer wasn't sent: ") + apiErrorMessage(failure);
    edit([&](CalendarState& s) {
        if (before)
            s.pendingResponses.insert(meetingId, *before);
        else
            s.pendingResponses.remove(meetingId);
        s.entryErrors.insert(meetingId, text);
    });
}

QCoro::Task<void> CalendarNotifier::setRecordCapture(QString meetingId, bool record)
{
    if (!_deps.userId || !_deps.meetings || isDisposed())
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::optional<bool> before = state().pendingRecordCapture.contains(meetingId)
        ? std::optional<bool>(state().pendingRecordCapture.value(meetingId))
        : std::nullopt;
    edit([&](CalendarState& s) {
        s.pendingRecordCapture.insert(meetingId, record);
        s.recordCaptureErrors.remove(meetingId);
    });
    std::exception_ptr failure;
    try {
        MeetingChange change;
        change.recordCapture = record;
        co_await _deps.meetings->updateMeeting(meetingId, change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (!failure) {
        requestCatchUp();
        co_return;
    }
    const QString text = QStringLiteral("That wasn't saved: ") + apiErrorMessage(failure);
    edit([&](CalendarState& s) {
        if (before)
            s.pendingRecordCapture.insert(meetingId, *before);
        else
            s.pendingRecordCapture.remove(meetingId);
        s.recordCaptureErrors.insert(meetingId, text);
    });
}

QCoro::Task<std::optional<QString>> CalendarNotifier::create(CalendarDraftInput input)
{
    if (!_deps.userId || !_deps.meetings || isDisposed())
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    const QString pendingId = newPendingEntryId();
    const CalendarMeetingItem shown = pendingMeeting(pendingId, input, *_deps.userId);
    edit([&](CalendarState& s) { s.pendingEntries.append(shown); });
    CalendarMeetingRequest request;
    request.title = calendarNotifierTitle(input.title, "New entry");
    request.start = input.start;
    request.end = input.end;
    request.participantIds = input.participantIds;
    request.inviteEmails = input.inviteEmails;
    if (input.task)
        request.taskId = input.task->id;
    request.busy = input.busy;
    std::optional<ScheduledCall> created;
    std::exception_ptr failure;
    try {
        created = co_await _deps.meetings->scheduleMeeting(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return std::nullopt;
    if (failure) {
        const QString text = apiErrorMessage(failure);
        edit([&](CalendarState& s) { s.entryErrors.insert(pendingId, text); });
        co_return std::nullopt;
    }
    _pendingIds.insert(pendingId, created->id);
    co_await refreshRanges();
    co_return created->id;
}

QCoro::Task<std::optional<QString>> CalendarNotifier::createTask(CalendarDraftInput input)
{
    if (!_deps.userId || !_deps.createTask || isDisposed())
        co_return QStringLiteral("Couldn't create the task.");
    const AliveGuard alive = _alive.guard();
    const QString pendingId = newPendingEntryId();
    const CalendarDueItem shown = pendingTask(pendingId, input);
    edit([&](CalendarState& s) { s.pendingTasks.append(shown); });
    std::optional<QString> failure;
    try {
        co_await _deps.createTask(input);
    } catch (const CalendarStateError& error) {
        failure = QString::fromStdString(error.what());
    } catch (const std::exception& error) {
        failure = apiErrorMessage(error);
    }
    if (!alive || isDisposed())
        co_return failure;
    if (!failure) {
        co_await refreshRanges();
        if (!alive || isDisposed())
            co_return failure;
    }
    edit([&](CalendarState& s) {
        s.pendingTasks.erase(std::remove_if(s.pendingTasks.begin(), s.pendingTasks.end(),
                                            [&](const CalendarDueItem& task) { return task.id == pendingId; }),
                             s.pendingTasks.end());
    });
    co_return failure;
}

void CalendarNotifier::discardPending(const QString& pendingId)
{
    if (isDisposed())
        return;
    _pendingIds.remove(pendingId);
    edit([&](CalendarState& s) {
        s.pendingEntries.erase(std::remove_if(s.pendingEntries.begin(), s.pendingEntries.end(),
                                              [&](const CalendarMeetingItem& entry) { return entry.id == pendingId; }),
                               s.pendingEntries.end());
        s.entryErrors.remove(pendingId);
    });
}

} // namespace tolvik
