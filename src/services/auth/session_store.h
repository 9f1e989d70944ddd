#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// Where the hosted client keeps its session's JSON form between runs (the
// keychain in the application). Implementations never throw: a store that
// cannot answer reads as empty.
class SessionStore
{
public:
    virtual ~SessionStore() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> readSession() = 0;
    [[nodiscard]] virtual QCoro::Task<void> writeSession(QString json) = 0;
    [[nodiscard]] virtual QCoro::Task<void> removeSession() = 0;
};

} // namespace tolvik
