#pragma once

#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/tracker_block_operations.h"

#include "utils/async/completer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

// Records every call; this computer's windows are kept per entry id.
class FakeBlockTracker final : public TrackerBlockTracker
{
public:
    QSet<QString> here;                                   // entry ids recorded on this computer
    QHash<QString, std::vector<TrackerLocalWindow>> windows; // by entry id
    std::optional<Instant> cut;
    QStringList calls;

    bool recordedHere(const TimeEntry& entry) const override { return here.contains(entry.id); }
    std::vector<TrackerLocalWindow> windowsOf(const std::vector<TimeEntry>& entries) override
    {
        std::vector<TrackerLocalWindow> out;
        for (const TimeEntry& e : entries)
            for (const auto& w : windows.value(e.id))
                if (std::none_of(out.begin(), out.end(), [&](const TrackerLocalWindow& o) { return o.key == w.key; }))
                    out.push_back(w);
        return out;
    }
    std::vector<TrackerLocalWindow> windowsBetween(std::optional<Instant>, std::optional<Instant>) override
    {
        calls.append(QStringLiteral("between"));
        return windows.value(QStringLiteral("open"));
    }
    QHash<QString, TrackerRole> rolesOf(const std::vector<TimeEntry>&, const std::vector<TrackerLocalWindow>&) const override
    {
        return {};
    }
    TrackerRowDetails rowDetails(const std::vector<TimeEntry>&) override { return {}; }
    std::optional<QString> localTitle(const QString&) const override { return std::nullopt; }
    QCoro::Task<std::optional<Instant>> cutOpenBlock(QString clientId) override
    {
        calls.append(QStringLiteral("cut ") + clientId);
        co_return cut;
    }
    QCoro::Task<void> endActivitiesOf(QStringList clientIds) override
    {
        calls.append(QStringLiteral("end ") + clientIds.join(QLatin1Char(',')));
        co_return;
    }
    void runMoved(const std::vector<TimeEntry>& entries, bool notWork, const std::optional<QString>& taskId) override
    {
        calls.append(QStringLiteral("runMoved %1 %2 %3").arg(entries.size()).arg(notWork).arg(taskId.value_or(QStringLiteral("-"))));
    }
    QCoro::Task<void> notedNotWork(TimeEntry entry) override
    {
        calls.append(QStringLiteral("notedNotWork ") + entry.id);
        co_return;
    }
    void windowMoved(const TrackerResource&, Instant, bool, const std::optional<QString>&, const std::optional<QString>& state,
                     const QStringList&) override
    {
        calls.append(QStringLiteral("windowMoved ") + state.value_or(QStringLiteral("whole")));
    }
    void setWindowRole(const std::vector<TimeEntry>&, const TrackerLocalWindow& window, TrackerRole) override
    {
        calls.append(QStringLiteral("role ") + window.key);
    }
    void forgetTitles(const QStringList& clientIds, const QStringList& texts) override
    {
        calls.append(QStringLiteral("forget ") + clientIds.join(QLatin1Char(',')) + QLatin1Char(' ') + texts.join(QLatin1Char(',')));
    }
    void neverTrack(const std::optional<QString>& appId, const QString& name, const std::optional<QString>& domain,
                    TrackerLevel level, const std::optional<QString>&) override
    {
        calls.append(QStringLiteral("never %1 %2 %3 %4")
                         .arg(appId.value_or(QStringLiteral("-")), name, domain.value_or(QStringLiteral("-")))
                         .arg(int(level)));
    }
};

class FakeBlockStore final : public TrackerBlockStore
{
public:
    struct Sent
    {
        QStringList entryIds;
        std::optional<Pieces> pieces;
        std::optional<QString> appId;
        std::optional<std::vector<TimeSpan>> spans;
    };
    std::vector<Sent> deletes;
    std::vector<Sent> moves;
    std::vector<std::vector<ReassignUndo>> undone;
    qint64 deletedSeconds = 0;
    std::optional<QString> token = QStringLiteral("tok");
    int failMoveAt = -1; // the index of the move request that fails
    bool failUndo = false;
    // While set, every request waits for it: an action still running.
    std::optional<Completer<void>> hold;

    static QStringList idsOf(const std::vector<TimeEntry>& entries)
    {
        QStringList ids;
        for (const auto& e : entries)
            ids.append(e.id);
        return ids;
    }
    QCoro::Task<DeleteResult> deleteTracked(std::vector<TimeEntry> entries, std::optional<Pieces> pieces) override
    {
        deletes.push_back({idsOf(entries), std::move(pieces), {}, {}});
        if (hold)
            co_await hold->task();
        DeleteResult result;
        result.deletedSeconds = deletedSeconds;
        result.undo = token;
        co_return result;
    }
    QCoro::Task<ReassignResult> reassign(std::vector<TimeEntry> entries, bool, std::optional<QString>,
                                         std::optional<QString> appId, std::optional<std::vector<TimeSpan>> spans) override
    {
        const int index = int(moves.size());
        moves.push_back({idsOf(entries), {}, appId, spans});
        if (hold)
            co_await hold->task();
        if (index == failMoveAt)
            throw std::runtime_error("refused");
        ReassignResult result;
        ReassignUndo undo;
        undo.entryIds = idsOf(entries);
        result.undo.push_back(undo);
        co_return result;
    }
    QCoro::Task<void> undoDelete(QString) override { co_return; }
    QCoro::Task<void> undoReassign(std::vector<ReassignUndo> undo) override
    {
        if (failUndo)
            throw std::runtime_error("undo refused");
        undone.push_back(std::move(undo));
        co_return;
    }
    QCoro::Task<void> resolveDraft(QString, bool) override { co_return; }
};

} // namespace tolvik
