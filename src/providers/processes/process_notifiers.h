#pragma once

#include "models/processes/process_records.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/processes/process_events_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ProcessService;

using ProcessSignalSource = GatewayCatchUp<ProcessSignal>::EventSource;

struct ProcessDetailState
{
    std::optional<ProcessDocument> process;
    bool loading = true;
    bool failed = false;
    bool saving = false;
    QSet<QString> busy; // follower keys with a link or unlink in flight
    std::optional<QString> error;

    bool operator==(const ProcessDetailState&) const = default;
};

// One process document and what follows it directly, for the panel above it.
// Reloads on its document's signals and on every gateway opening; links and
// unlinks optimistically, one change per follower at a time.
class ProcessDetailNotifier final : public StateNotifier<ProcessDetailState>
{
public:
    // `signals` none (a replaced provider): stays initial, loads and hears nothing.
    ProcessDetailNotifier(QString processId, ProcessService* service, std::optional<ProcessSignalSource> signals,
                          GatewayConnectHook onOpen);
    ~ProcessDetailNotifier() override;

    // A holder that shows `state` and neither loads nor listens (previews).
    static std::unique_ptr<ProcessDetailNotifier> fixture(QString processId, ProcessDetailState state);

    const QString& processId() const { return _processId; }

    [[nodiscard]] QCoro::Task<void> reload();
    [[nodiscard]] QCoro::Task<void> link(ProcessFollower follower);
    [[nodiscard]] QCoro::Task<void> unlink(ProcessFollower follower);
    // True when saved; false for a blank text, while saving, or on failure.
    [[nodiscard]] QCoro::Task<bool> setDescription(QString text);

private:
    enum class Change { link, unlink };
    [[nodiscard]] QCoro::Task<void> change(ProcessFollower follower, QList<ProcessFollower> next, Change kind);
    [[nodiscard]] static QCoro::Task<void> refreshOf(QPointer<ProcessDetailNotifier> self);
    void onDispose() override;
    bool alive() const { return !isDisposed(); }

    QString _processId;
    ProcessService* _service;
    std::unique_ptr<GatewayCatchUp<ProcessSignal>> _live;
};

struct ProcessesForWorkState
{
    std::optional<ProcessesForWork> value;
    bool loadFailed = false;
    QSet<QString> busy;                       // process ids with a follow or unfollow in flight
    QList<QPair<QString, QString>> errors;    // process id -> text, in the order they arose

    std::optional<QString> errorOf(const QString& processId) const;
    ProcessesForWorkState withError(const QString& processId, const QString& text) const;
    ProcessesForWorkState withoutError(const QString& processId) const;
    bool operator==(const ProcessesForWorkState&) const = default;
};

// What one piece of work follows: the cached list first, then the backend's,
// reloaded on the signals that touch the work and on every gateway opening.
class ProcessesForWorkNotifier final : public StateNotifier<ProcessesForWorkState>
{
public:
    // Reads the cached value; the default reads the service's cache at once.
    using CacheRead = std::function<QCoro::Task<std::optional<ProcessesForWork>>()>;

    ProcessesForWorkNotifier(ProcessWork work, QString userId, ProcessService* service,
                             std::optional<ProcessSignalSource> signals, GatewayConnectHook onOpen,
                             CacheRead readCache = {});
    ~ProcessesForWorkNotifier() override;

    // A holder that shows `state` and neither loads nor listens (previews).
    static std::unique_ptr<ProcessesForWorkNotifier> fixture(ProcessWork work, ProcessesForWorkState state);

    const ProcessWork& work() const { return _work; }

    [[nodiscard]] QCoro::Task<void> reload();
    [[nodiscard]] QCoro::Task<void> follow(ProcessDocument process);
    [[nodiscard]] QCoro::Task<void> unfollow(ProcessDocument process);
    bool touches(const ProcessSignal& signal) const;

private:
    enum class Change { follow, unfollow };
    [[nodiscard]] QCoro::Task<void> change(QString processId, ProcessesForWork next, Change kind);
    [[nodiscard]] static QCoro::Task<void> refreshOf(QPointer<ProcessesForWorkNotifier> self);
    [[nodiscard]] static QCoro::Task<void> paintCache(QPointer<ProcessesForWorkNotifier> self, CacheRead read);
    void commit(ProcessesForWorkState next);
    void onDispose() override;
    bool alive() const { return !isDisposed(); }

    ProcessWork _work;
    QString _userId;
    ProcessService* _service;
    std::unique_ptr<GatewayCatchUp<ProcessSignal>> _live;
};

// Where a failed change's entries go back: `current` keeps every other entry
// as it now stands, and the entries of `before` that `isEntry` picks return
// after the nearest earlier entry that is still there (first when none is).
template <typename T, typename Pick, typename Same>
QList<T> restoreEntries(const QList<T>& before, const QList<T>& current, Pick isEntry, Same same)
{
    QList<T> result;
    for (const T& item : current) {
        if (!isEntry(item))
            result.append(item);
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!isEntry(before[i]))
            continue;
        qsizetype at = 0;
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (isEntry(before[j]))
                continue;
            qsizetype found = -1;
            for (qsizetype k = 0; k < result.size(); ++k) {
                if (same(result[k], before[j])) {
                    found = k;
                    break;
                }
            }
            if (found >= 0) {
                at = found + 1;
                break;
            }
        }
        // Entries of the same key that went back already stay ahead of this one.
        while (at < result.size() && isEntry(result[at]))
            ++at;
        result.insert(at, before[i]);
    }
    return result;
}

} // namespace tolvik
