#pragma once

#include "services/auth/session_store.h"

namespace tolvik {

// Keeps the session for this run only. Stands in until the keychain-backed
// store is wired in its place; a restart signs the user out.
class MemorySessionStore final : public SessionStore
{
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> readSession() override
    {
        // A copy: GCC 12 moves a member named in co_return, emptying the store.
        std::optional<QString> json = _json;
        co_return json;
    }
    [[nodiscard]] QCoro::Task<void> writeSession(QString json) override
    {
        _json = std::move(json);
        co_return;
    }
    [[nodiscard]] QCoro::Task<void> removeSession() override
    {
        _json.reset();
        co_return;
    }

private:
    std::optional<QString> _json;
};

} // namespace tolvik
