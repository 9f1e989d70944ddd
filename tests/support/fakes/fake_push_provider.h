#pragma once

#include "services/notifications/push_provider.h"

#include <QList>

namespace tolvik::test {

// A push-messaging client the test scripts: tokens, the launch message, and
// the messages it "receives" (emit the provider's signals).
class FakePushProvider final : public PushProvider
{
public:
    bool tokens = true;
    bool permission = true;
    std::optional<QString> currentToken;
    // Handed out one per read; reads past the end give none.
    QList<std::optional<QString>> apnsReads;
    std::optional<RemoteMessage> launchMessage;
    int permissionAsks = 0;
    int apnsReadCount = 0;

    bool deliversTokens() const override { return tokens; }
    QCoro::Task<bool> requestPermission() override
    {
        ++permissionAsks;
        co_return permission;
    }
    QCoro::Task<std::optional<QString>> token() override { co_return currentToken; }
    QCoro::Task<std::optional<QString>> apnsToken() override
    {
        const int read = apnsReadCount++;
        co_return read < apnsReads.size() ? apnsReads[read] : std::nullopt;
    }
    QCoro::Task<std::optional<RemoteMessage>> initialMessage() override { co_return std::exchange(launchMessage, std::nullopt); }
};

} // namespace tolvik::test
