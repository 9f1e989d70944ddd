#pragma once

#include "utils/async/alive_token.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

class TerminalSession;

// The terminal sessions of one signed-in user, most recently acquired last, so that reopening an
// execution shows the same emulator at once. Holds at most capacity() sessions that no viewer
// shows: creating one evicts unviewed sessions oldest first, never the newest and never one on
// screen (so the pool may exceed its capacity while many are shown).
class TerminalSessionPool
{
public:
    static constexpr int kMaxSessions = 6;
    using Make = std::function<std::unique_ptr<TerminalSession>(const QString& executionId)>;
    // The gateway's maximum live streams; none before its "ready" or without a gateway.
    using CapacitySource = std::function<std::optional<int>()>;

    TerminalSessionPool(std::optional<QString> userId, Make make, CapacitySource capacity = {});
    ~TerminalSessionPool();
    TerminalSessionPool(const TerminalSessionPool&) = delete;
    TerminalSessionPool& operator=(const TerminalSessionPool&) = delete;

    TerminalSession& acquire(const QString& executionId);
    int capacity() const;
    // Oldest first.
    QStringList keys() const;
    TerminalSession* find(const QString& executionId) const;
    // Ends the session when no viewer shows it and its execution finished.
    void releaseIfFinished(TerminalSession& session);
    void end(const QString& executionId);
    void clear();
    // Told to every pooled session.
    void lifecycleChanged();

    const std::optional<QString>& userId() const { return _userId; }
    // Turns dead when the pool is destroyed (a viewer may outlive its user's pool).
    AliveGuard aliveGuard() const { return _alive.guard(); }

private:
    void evict();

    std::optional<QString> _userId;
    Make _make;
    CapacitySource _capacity;
    std::vector<std::pair<QString, std::unique_ptr<TerminalSession>>> _sessions;
    AliveToken _alive;
};

} // namespace tolvik
