#include "services/computers/terminal_session_pool.h"

#include "services/computers/terminal_session.h"

#include <algorithm>

namespace tolvik {

TerminalSessionPool::TerminalSessionPool(std::optional<QString> userId, Make make, CapacitySource capacity)
    : _userId(std::move(userId))
    , _make(std::move(make))
    , _capacity(std::move(capacity))
{
}

TerminalSessionPool::~TerminalSessionPool()
{
    clear();
}

TerminalSession& TerminalSessionPool::acquire(const QString& executionId)
{
    const auto found = std::find_if(_sessions.begin(), _sessions.end(),
                                    [&](const auto& entry) { return entry.first == executionId; });
    if (found != _sessions.end()) {
        auto entry = std::move(*found);
        _sessions.erase(found);
        _sessions.push_back(std::move(entry));
        return *_sessions.back().second;
    }
    _sessions.emplace_back(executionId, _make(executionId));
    TerminalSession& made = *_sessions.back().second;
    evict();
    return made;
}

int TerminalSessionPool::capacity() const
{
    const std::optional<int> streams = _capacity ? _capacity() : std::nullopt;
    return streams ? std::min(kMaxSessions, *streams) : kMaxSessions;
}

QStringList TerminalSessionPool::keys() const
{
    QStringList ids;
    for (const auto& entry : _sessions)
        ids.append(entry.first);
    return ids;
}

TerminalSession* TerminalSessionPool::find(const QString& executionId) const
{
    for (const auto& entry : _sessions) {
        if (entry.first == executionId)
            return entry.second.get();
    }
    return nullptr;
}

void TerminalSessionPool::evict()
{
    int excess = static_cast<int>(_sessions.size()) - capacity();
    // The newest entry is never touched; sessions on screen stay.
    for (std::size_t i = 0; excess > 0 && i + 1 < _sessions.size();) {
        if (_sessions[i].second->hasView()) {
            ++i;
            continue;
        }
        std::unique_ptr<TerminalSession> evicted = std::move(_sessions[i].second);
        _sessions.erase(_sessions.begin() + static_cast<std::ptrdiff_t>(i));
        evicted->close();
        --excess;
    }
}

void TerminalSessionPool::releaseIfFinished(TerminalSession& session)
{
    if (session.hasView() || !session.execution() || !session.execution()->finished())
        return;
    if (find(session.executionId()) != &session)
        return;
    end(session.executionId());
}

void TerminalSessionPool::end(const QString& executionId)
{
    const auto found = std::find_if(_sessions.begin(), _sessions.end(),
                                    [&](const auto& entry) { return entry.first == executionId; });
    if (found == _sessions.end())
        return;
    std::unique_ptr<TerminalSession> ended = std::move(found->second);
    _sessions.erase(found);
    ended->close();
}

void TerminalSessionPool::clear()
{
    for (auto& entry : _sessions)
        entry.second->close();
    _sessions.clear();
}

void TerminalSessionPool::lifecycleChanged()
{
    for (auto& entry : _sessions)
        entry.second->lifecycleChanged();
}

} // namespace tolvik
