#pragma once

#include "services/computers/terminal_sessions_api.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The chat thread of each terminal run as last opened, per user: in memory and in the preferences
// store under "run_thread:<user>:<run>". Entries are replaced, never expired.
class RunThreadCache
{
public:
    explicit RunThreadCache(Preferences& preferences);

    // From memory, else from the store; none for an empty, unreadable or non-object entry.
    [[nodiscard]] QCoro::Task<std::optional<Json>> get(QString owner, QString runId);
    // Into memory at once, then into the store.
    [[nodiscard]] QCoro::Task<void> put(QString owner, QString runId, Json thread);

    AliveGuard guard() const { return _alive.guard(); }
    static QString keyFor(const QString& owner, const QString& runId);

private:
    Preferences* _preferences;
    QHash<QString, Json> _memory;
    AliveToken _alive;
};

// Opens a run's thread: the cached one at once, then the backend's in the background (told again
// only when it names another thread); without a cached one, the backend's first.
class RunThreads
{
public:
    using Callback = std::function<QCoro::Task<void>(Json thread)>;

    // No owner (signed out): nothing is cached or read from the cache.
    RunThreads(std::optional<QString> owner, TerminalSessionsApi api, RunThreadCache* cache);

    [[nodiscard]] QCoro::Task<bool> remembers(QString runId) const;
    // Calls back once or twice; fails only when the backend fails and nothing was cached.
    [[nodiscard]] QCoro::Task<void> open(QString runId, Callback callback) const;

private:
    std::optional<QString> _owner;
    TerminalSessionsApi _api;
    RunThreadCache* _cache;
};

} // namespace tolvik
