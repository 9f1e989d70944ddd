#pragma once

#include "support/pump_until.h"
#include "services/auth/session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <optional>

namespace tolvik::test {

// Keeps the session's JSON form in memory, as the keychain store would.
class MemorySessionStore final : public SessionStore
{
public:
    QCoro::Task<std::optional<QString>> readSession() override
    {
        co_return stored;
    }
    QCoro::Task<void> writeSession(QString json) override
    {
        ++writes;
        stored = std::move(json);
        co_return;
    }
    QCoro::Task<void> removeSession() override
    {
        stored.reset();
        co_return;
    }

    std::optional<QString> stored;
    int writes = 0;
};

// Runs the event loop until `done` holds or `capMs` of wall time passed.
inline void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace tolvik::test
