#include "providers/call_log/call_history_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/window_owners.h"
#include "services/calls/call_backend_client.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/calls/call_trace.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <iterator>

namespace tolvik {

namespace {

// An id of an event's data as text: a text, or an integer the backend sent as a number.
std::optional<QString> callHistoryEventId(const Json& data, const char* key)
{
    if (std::optional<QString> text = JsonRead::text(data, key))
        return text;
    if (std::optional<qint64> number = JsonRead::integer(data, key))
        return QString::number(*number);
    return std::nullopt;
}

qsizetype callHistoryIndexOf(const QList<CallHistory>& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return -1;
}

QList<CallHistory> callHistoryOf(const std::vector<Json>& rows)
{
    std::vector<CallHistory> entries = callHistoryEntries(rows, [](const Json& row, const QString& why) {
        // One bad row is left out; the rest of the page still shows.
        const QString id = JsonRead::text(row, "id").value_or(QString());
        CallTrace::instance().trace(QStringLiteral("call_history"), QStringLiteral("history row dropped: ") + why, id);
        qCWarning(logCategory("calls.history")) << "history row dropped:" << why << id;
    });
    return QList<CallHistory>(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

} // namespace

QList<CallHistory> callHistoryInserted(const QList<CallHistory>& list, qsizetype index, const CallHistory& entry)
{
    if (callHistoryIndexOf(list, entry.id) >= 0)
        return list;
    QList<CallHistory> inserted = list;
    inserted.insert(std::clamp<qsizetype>(index, 0, list.size()), entry);
    return inserted;
}

CallHistoryNotifier::CallHistoryNotifier(CallHistoryPorts ports, Scheduler& scheduler)
    : StateNotifier(CallHistoryState{}), _ports(std::move(ports)), _scheduler(scheduler)
{
    if (_ports.followCallEvents) {
        const AliveGuard alive = _alive.guard();
        _dropEvents = _ports.followCallEvents([this, alive](const QString& kind, const Json& data) {
            if (alive.isAlive())
                onEvent(kind, data);
        });
    }
    fetch();
}

CallHistoryNotifier::~CallHistoryNotifier()
{
    stop();
}

void CallHistoryNotifier::onDispose()
{
    stop();
}

void CallHistoryNotifier::stop()
{
    _alive.invalidate();
    _refreshTimer.cancel();
    if (_dropEvents)
        std::exchange(_dropEvents, {})();
}

void CallHistoryNotifier::patch(const std::function<void(CallHistoryState&)>& change)
{
    CallHistoryState next = heldState();
    change(next);
    setState(std::move(next));
}

QCoro::Task<CallHistoryNotifier::CachedPage> CallHistoryNotifier::readPage(CallLensKind kind,
                                                                          std::optional<CallHistoryCursor> after)
{
    if (!_ports.read)
        throw NotSignedInException();
    const CallHistoryPage page = co_await withTimeout(_ports.read(kind, std::move(after)), kReadTimeoutMs);
    co_return CachedPage{callHistoryOf(page.calls), page.next, callHistoryOf(page.ongoing)};
}

void CallHistoryNotifier::fetch()
{
    if (!_alive.isAlive())
        return;
    if (heldState().loading) {
        _refetchPending = true;
        return;
    }
    spawn(readFirstPage(), "reading the call history");
}

QCoro::Task<void> CallHistoryNotifier::readFirstPage()
{
    const AliveGuard alive = _alive.guard();
    const CallLensKind kind = heldState().kind;
    patch([](CallHistoryState& state) { state.loading = true; });
    std::optional<CachedPage> page;
    try {
        page = co_await readPage(kind, std::nullopt);
    } catch (...) {
        logCaughtFailure(logCategory("calls.history"), "reading the call history", QtDebugMsg);
    }
    if (!alive.isAlive())
        co_return;
    const bool sameLens = heldState().kind == kind;
    if (page && sameLens) {
        _pages[kind] = *page;
        _next = page->next;
    }
    patch([&](CallHistoryState& state) {
        if (page && sameLens) {
            state.calls = page->calls;
            state.ongoing = page->ongoing;
            state.fetched = true;
            state.failed = false;
            state.hasMore = page->next.has_value();
        } else if (!page && sameLens && !state.fetched) {
            // A lens that shows a page keeps it; only an empty one shows the failure.
            state.failed = true;
        }
        state.loading = false;
    });
    if (_refetchPending || heldState().kind != kind) {
        _refetchPending = false;
        fetch();
    }
}

void CallHistoryNotifier::setKind(CallLensKind kind)
{
    if (heldState().kind == kind)
        return;
    const auto cached = _pages.find(kind);
    const bool hasPage = cached != _pages.end();
    _next = hasPage ? cached->second.next : std::nullopt;
    patch([&](CallHistoryState& state) {
        state.kind = kind;
        state.calls = hasPage ? cached->second.calls : QList<CallHistory>();
        state.ongoing = hasPage ? cached->second.ongoing : QList<CallHistory>();
        state.fetched = hasPage;
        state.failed = false;
        state.hasMore = hasPage && cached->second.next.has_value();
    });
    fetch();
}

void CallHistoryNotifier::loadMore()
{
    if (!_alive.isAlive() || !_next || _loadingMore || heldState().loading)
        return;
    spawn(readNextPage(), "reading more call history");
}

QCoro::Task<void> CallHistoryNotifier::readNextPage()
{
    const AliveGuard alive = _alive.guard();
    const CallLensKind kind = heldState().kind;
    const CallHistoryCursor cursor = *_next;
    _loadingMore = true;
    std::optional<CachedPage> page;
    try {
        page = co_await readPage(kind, cursor);
    } catch (...) {
        // The next scroll near the end asks again.
        logCaughtFailure(logCategory("calls.history"), "reading more call history", QtDebugMsg);
    }
    if (!alive.isAlive())
        co_return;
    _loadingMore = false;
    if (!page || heldState().kind != kind || _next != cursor)
        co_return;
    _next = page->next;
    // In place: the held entries are not copied for every page that joins them.
    editState([&](CallHistoryState& state) {
        // Only the page's few ids go into a set and the held entries are looked up in it,
        // so a long history is not rehashed on every page.
        QSet<QString> arriving;
        arriving.reserve(page->calls.size());
        for (const CallHistory& entry : page->calls)
            arriving.insert(entry.id);
        QSet<QString> known;
        for (const CallHistory& entry : std::as_const(state.calls))
            if (arriving.contains(entry.id))
                known.insert(entry.id);
        const qsizetype held = state.calls.size();
        for (CallHistory& entry : page->calls) {
            if (!known.contains(entry.id)) {
                known.insert(entry.id);
                state.calls.append(std::move(entry));
            }
        }
        const bool hasMore = page->next.has_value();
        const bool changed = state.calls.size() != held || state.hasMore != hasMore;
        state.hasMore = hasMore;
        return changed;
    });
}

bool CallHistoryNotifier::showsOngoing(const std::optional<QString>& sessionId,
                                       const std::optional<QString>& sessionPk) const
{
    for (const CallHistory& entry : heldState().ongoing) {
        if (sessionId && entry.sessionId == sessionId)
            return true;
        if (sessionPk && entry.id == *sessionPk)
            return true;
    }
    return false;
}

void CallHistoryNotifier::onEvent(const QString& kind, const Json& data)
{
    if (kind == QLatin1String("calls.ended")) {
        refreshAfterCallChange();
        return;
    }
    if (kind != QLatin1String("calls.session"))
        return;
    static const QStringList kOver{QStringLiteral("ended"), QStringLiteral("cancelled"), QStringLiteral("declined"),
                                   QStringLiteral("missed"), QStringLiteral("no_answer")};
    const QString status = JsonRead::text(data, "status").value_or(QString());
    if (!kOver.contains(status)
        && showsOngoing(callHistoryEventId(data, "session_id"), callHistoryEventId(data, "session_pk")))
        return;
    refreshAfterCallChange();
}

void CallHistoryNotifier::refreshAfterCallChange()
{
    if (!_alive.isAlive())
        return;
    _refreshTimer.cancel();
    const AliveGuard alive = _alive.guard();
    _refreshTimer = _scheduler.singleShot(kRefreshQuietMs, [this, alive] {
        if (!alive.isAlive())
            return;
        _refreshTimer = TimerHandle();
        if (heldState().loading)
            _refetchPending = true;
        else if (heldState().fetched)
            fetch();
        // A lens whose first read failed waits for Retry.
    });
}

std::function<void()> CallHistoryNotifier::dropEntry(const QString& sessionPk)
{
    struct Taken
    {
        CallHistory entry;
        qsizetype index;
        CallLensKind kind;
    };
    const CallLensKind shown = heldState().kind;
    const qsizetype index = callHistoryIndexOf(heldState().calls, sessionPk);
    const std::optional<CallHistory> entry = index >= 0 ? std::optional(heldState().calls[index]) : std::nullopt;
    QList<Taken> taken;
    for (auto& [kind, page] : _pages) {
        const qsizetype j = callHistoryIndexOf(page.calls, sessionPk);
        if (j >= 0) {
            taken.append(Taken{page.calls[j], j, kind});
            page.calls.removeAt(j);
        }
    }
    if (entry)
        patch([&](CallHistoryState& state) { state.calls.removeAt(index); });
    const AliveGuard alive = _alive.guard();
    return [this, alive, shown, index, entry, taken] {
        if (!alive.isAlive())
            return;
        for (const Taken& one : taken) {
            const auto page = _pages.find(one.kind);
            if (page != _pages.end())
                page->second.calls = callHistoryInserted(page->second.calls, one.index, one.entry);
        }
        if (entry && heldState().kind == shown)
            patch([&](CallHistoryState& state) { state.calls = callHistoryInserted(state.calls, index, *entry); });
    };
}

std::function<void()> CallHistoryNotifier::dropMeeting(const QString& sessionPk)
{
    std::function<void()> putBackHere = dropEntry(sessionPk);
    std::function<void()> putBackLibrary = _ports.dropFromLibrary ? _ports.dropFromLibrary(sessionPk) : nullptr;
    return [putBackHere, putBackLibrary] {
        putBackHere();
        if (putBackLibrary)
            putBackLibrary();
    };
}

void CallHistoryNotifier::setMeetingError(const QString& sessionPk, const std::optional<QString>& text)
{
    if (!_alive.isAlive() || (!text && !heldState().meetingErrors.contains(sessionPk)))
        return;
    patch([&](CallHistoryState& state) {
        if (text)
            state.meetingErrors.insert(sessionPk, *text);
        else
            state.meetingErrors.remove(sessionPk);
    });
}

QCoro::Task<std::optional<QString>> CallHistoryNotifier::removeMeetingForMe(MeetingRowTarget target)
{
    const AliveGuard alive = _alive.guard();
    const QString key = target.sessionPk;
    setMeetingError(key, std::nullopt);
    auto record = std::make_shared<PendingRemoval>();
    record->putBack = dropMeeting(key);
    _pendingRemovals.insert(key, record);
    const auto remove = _ports.removeForMe;
    const auto roomGone = _ports.onRoomGone;
    std::optional<QString> failure;
    bool hidden = false;
    try {
        if (!remove)
            throw NotSignedInException();
        hidden = co_await remove(key);
    } catch (...) {
        failure = LibraryTreeNotifier::failureMessage(std::current_exception());
    }
    if (!failure) {
        if (alive.isAlive() && hidden && target.roomId && roomGone)
            roomGone(*target.roomId, false);
        record->settled.complete(true);
        co_return std::nullopt;
    }
    if (alive.isAlive()) {
        // The record stays (marked failed) while the undo is offered: an undo now has nothing to
        // restore, the row being back already.
        record->failed = true;
        record->putBack();
        setMeetingError(key, QStringLiteral("Couldn't remove it: ") + *failure);
    }
    record->settled.complete(false);
    co_return failure;
}

QCoro::Task<std::optional<QString>> CallHistoryNotifier::restoreMeetingForMe(MeetingRowTarget target)
{
    const AliveGuard alive = _alive.guard();
    const QString key = target.sessionPk;
    const auto restore = _ports.restoreForMe;
    const std::shared_ptr<PendingRemoval> record = _pendingRemovals.take(key);
    if (record) {
        if (!record->failed)
            record->putBack();
        // The removal itself failed and was already undone: nothing to restore.
        if (!co_await record->settled.task())
            co_return std::nullopt;
    }
    std::optional<QString> failure;
    try {
        if (!restore)
            throw NotSignedInException();
        co_await restore(key);
    } catch (...) {
        failure = LibraryTreeNotifier::failureMessage(std::current_exception());
    }
    if (!alive.isAlive())
        co_return failure;
    if (failure) {
        (void)dropMeeting(key);
        co_return failure;
    }
    setMeetingError(key, std::nullopt);
    if (!record) {
        // The row must come back from the server.
        fetch();
        if (_ports.refreshLibrary)
            _ports.refreshLibrary();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CallHistoryNotifier::deleteMeetingForEveryone(MeetingRowTarget target)
{
    const AliveGuard alive = _alive.guard();
    const QString key = target.sessionPk;
    setMeetingError(key, std::nullopt);
    const auto remove = _ports.deleteForEveryone;
    const auto roomGone = _ports.onRoomGone;
    std::optional<QString> failure;
    bool roomDeleted = false;
    try {
        if (!remove)
            throw NotSignedInException();
        roomDeleted = co_await remove(key);
    } catch (...) {
        failure = LibraryTreeNotifier::failureMessage(std::current_exception());
    }
    if (failure) {
        setMeetingError(key, QStringLiteral("Couldn't delete it: ") + *failure);
        co_return failure;
    }
    if (alive.isAlive()) {
        (void)dropMeeting(key);
        if (roomDeleted && target.roomId && roomGone)
            roomGone(*target.roomId, true);
    }
    co_return std::nullopt;
}

void CallHistoryNotifier::forgetRemoval(const QString& sessionPk)
{
    _pendingRemovals.remove(sessionPk);
}

namespace {

[[nodiscard]] QCoro::Task<void> callHistoryMarkRoomDeleted(ChatDatabaseHelper* db, QString roomId, QString at)
{
    try {
        co_await db->rooms().markRoomDeleted(std::move(roomId), std::move(at));
    } catch (...) {
        // The room is out of the chat state; the cache follows at the next list load.
        logCaughtFailure(logCategory("calls.history"), "marking a meeting's room deleted", QtDebugMsg);
    }
}

} // namespace

const Provider<CallHistoryNotifier> callHistoryProvider{"callHistoryProvider", [](StateContainer& container) {
    CallHistoryPorts ports;
    AccountSession* session = sessionOf(container);
    if (session) {
        const auto tokens = session->credentials().currentToken;
        ports.read = [tokens](CallLensKind kind, std::optional<CallHistoryCursor> after) -> QCoro::Task<CallHistoryPage> {
            co_return co_await CallBackendClient(tokens).history(kind, std::move(after));
        };
        ports.removeForMe = [tokens](QString key) -> QCoro::Task<bool> {
            co_return co_await CallBackendClient(tokens).removeMeetingForMe(std::move(key));
        };
        ports.restoreForMe = [tokens](QString key) -> QCoro::Task<void> {
            co_await CallBackendClient(tokens).restoreMeetingForMe(std::move(key));
        };
        ports.deleteForEveryone = [tokens](QString key) -> QCoro::Task<bool> {
            co_return co_await CallBackendClient(tokens).deleteMeetingForEveryone(std::move(key));
        };
        ChatInboxRouter* router = &session->inboxRouter();
        ports.followCallEvents = [router](std::function<void(const QString&, const Json&)> sink) {
            return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                       [sink](const InboxEvent& event) { sink(event.kind, event.data); });
        };
        StateContainer* state = &container;
        ports.dropFromLibrary = [state](const QString& key) { return state->read(libraryTreeProvider).dropMeeting(key); };
        ports.refreshLibrary = [state] { state->read(libraryTreeProvider).requestRefresh(); };
        ChatDatabaseHelper* db = &session->chatDatabase();
        Clock* clock = &session->process().clock;
        ports.onRoomGone = [state, db, clock](const QString& roomId, bool deleted) {
            state->read(chatProvider).actions().roomCommands().removeChatRoomFromState(roomId, deleted);
            if (deleted)
                spawn(callHistoryMarkRoomDeleted(db, roomId, formatWireTime(clock->now())), "marking a room deleted");
        };
    }
    Scheduler& scheduler = sessionOrNoAccount(container)->process().scheduler;
    return std::make_unique<CallHistoryNotifier>(std::move(ports), scheduler);
}};

} // namespace tolvik
