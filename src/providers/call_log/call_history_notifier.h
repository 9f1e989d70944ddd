#pragma once

#include "models/calls/call_history.h"
#include "models/calls/call_reads.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

// What the calls lens shows: one lens's first page and the pages after it.
struct CallHistoryState
{
    CallLensKind kind = CallLensKind::all;
    QList<CallHistory> calls; // past entries, in the backend's order, pages appended
    QList<CallHistory> ongoing; // from the latest first page
    bool fetched = false; // a first page of this lens is shown (read or cached)
    bool loading = false; // a first-page read runs
    bool failed = false; // the first read of this lens failed and nothing is shown
    bool hasMore = false;
    QMap<QString, QString> meetingErrors; // entry id -> the last failed meeting write's text

    bool operator==(const CallHistoryState&) const = default;
};

// What a meeting write acts on.
struct MeetingRowTarget
{
    std::optional<QString> roomId;
    QString sessionPk; // the entry id
};

// What the history store reads and writes through; the provider fills them from the window's
// account, tests script them.
struct CallHistoryPorts
{
    std::function<QCoro::Task<CallHistoryPage>(CallLensKind kind, std::optional<CallHistoryCursor> after)> read;
    // Each answers whether the entry's room went with it (hidden, deleted).
    std::function<QCoro::Task<bool>(QString sessionPk)> removeForMe;
    std::function<QCoro::Task<void>(QString sessionPk)> restoreForMe;
    std::function<QCoro::Task<bool>(QString sessionPk)> deleteForEveryone;
    // Follows the account's "calls." events (kind, data) until the remover runs.
    std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)> followCallEvents;
    // Takes the meeting out of the library tree; gives the put-back.
    std::function<std::function<void()>(const QString& sessionPk)> dropFromLibrary;
    std::function<void()> refreshLibrary;
    // The chat side hears that a meeting's room is gone (hidden, or deleted for everyone).
    std::function<void(const QString& roomId, bool deleted)> onRoomGone;
};

// The call history of the calls lens: one lens at a time in pages of 50, the first page of every
// lens seen kept for instant switching, a quiet refetch after call events, and the meeting writes
// of a history row with optimistic removal and put-back. In memory only.
class CallHistoryNotifier final : public StateNotifier<CallHistoryState>
{
public:
    static constexpr qint64 kReadTimeoutMs = 10000;
    static constexpr qint64 kRefreshQuietMs = 500;

    CallHistoryNotifier(CallHistoryPorts ports, Scheduler& scheduler);
    ~CallHistoryNotifier() override;

    // Reads the first page of the lens shown (also the lens's Retry).
    void fetch();
    void setKind(CallLensKind kind);
    // Appends the next page of the lens shown; ignored while any read runs.
    void loadMore();
    bool showsOngoing(const std::optional<QString>& sessionId, const std::optional<QString>& sessionPk) const;
    // Refetches once the calls have been quiet for 500 ms.
    void refreshAfterCallChange();

    // Each answers the failure text, none on success; none of them throws.
    [[nodiscard]] QCoro::Task<std::optional<QString>> removeMeetingForMe(MeetingRowTarget target);
    [[nodiscard]] QCoro::Task<std::optional<QString>> restoreMeetingForMe(MeetingRowTarget target);
    [[nodiscard]] QCoro::Task<std::optional<QString>> deleteMeetingForEveryone(MeetingRowTarget target);
    // The removal's undo is no longer offered.
    void forgetRemoval(const QString& sessionPk);

protected:
    void onDispose() override;

private:
    struct CachedPage
    {
        QList<CallHistory> calls;
        std::optional<CallHistoryCursor> next;
        QList<CallHistory> ongoing;
    };
    struct PendingRemoval
    {
        std::function<void()> putBack;
        Completer<bool> settled;
        bool failed = false; // the removal failed and the row is back
    };

    [[nodiscard]] QCoro::Task<void> readFirstPage();
    [[nodiscard]] QCoro::Task<void> readNextPage();
    [[nodiscard]] QCoro::Task<CachedPage> readPage(CallLensKind kind, std::optional<CallHistoryCursor> after);
    void onEvent(const QString& kind, const Json& data);
    std::function<void()> dropEntry(const QString& sessionPk);
    std::function<void()> dropMeeting(const QString& sessionPk);
    void setMeetingError(const QString& sessionPk, const std::optional<QString>& text);
    void patch(const std::function<void(CallHistoryState&)>& change);
    void stop();

    CallHistoryPorts _ports;
    Scheduler& _scheduler;
    std::map<CallLensKind, CachedPage> _pages;
    std::optional<CallHistoryCursor> _next;
    bool _refetchPending = false;
    bool _loadingMore = false;
    QHash<QString, std::shared_ptr<PendingRemoval>> _pendingRemovals;
    TimerHandle _refreshTimer;
    std::function<void()> _dropEvents;
    AliveToken _alive;
};

// The entry with that id in `list`, at `index` clamped to the list, unless one is there already.
QList<CallHistory> callHistoryInserted(const QList<CallHistory>& list, qsizetype index, const CallHistory& entry);

// One per window, rebuilt empty when the account changes.
extern const Provider<CallHistoryNotifier> callHistoryProvider;

} // namespace tolvik
