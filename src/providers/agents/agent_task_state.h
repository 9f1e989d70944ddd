#pragma once

#include <QList>

#include <exception>

namespace tolvik {

enum class AgentListPhase { loading, data, error };

// A list as it loads: loading (only at first), the list, or the failure of
// the last fetch (which does not keep the previous list).
template <typename T>
struct AgentListState
{
    AgentListPhase phase = AgentListPhase::loading;
    QList<T> items;
    std::exception_ptr error;
    // Raised by every replacement: the records compare by a few fields only,
    // and a patched run must still reach the listeners.
    quint64 revision = 0;

    bool isLoading() const { return phase == AgentListPhase::loading; }
    bool hasError() const { return phase == AgentListPhase::error; }
    // The list while there is one; none while loading or in error.
    const QList<T>* data() const { return phase == AgentListPhase::data ? &items : nullptr; }

    AgentListState withData(QList<T> list) const
    {
        return AgentListState{AgentListPhase::data, std::move(list), nullptr, revision + 1};
    }
    AgentListState withError(std::exception_ptr failure) const
    {
        return AgentListState{AgentListPhase::error, {}, std::move(failure), revision + 1};
    }

    bool operator==(const AgentListState&) const = default;
};

} // namespace tolvik
