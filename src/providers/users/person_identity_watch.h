#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>

namespace tolvik {

class GatewayIdentityService;

// Keeps one account's identity watched at the gateway while anyone listens;
// its updates reach the user cache through the gateway's identity callback.
// The value is the watched id.
class PersonIdentityWatch final : public StateNotifier<QString>
{
public:
    // `identities`: the signed-in account's; null (nobody signed in): nothing is watched.
    PersonIdentityWatch(const QString& userId, GatewayIdentityService* identities);
    ~PersonIdentityWatch() override;

protected:
    void onDispose() override;

private:
    std::function<void()> _stop;
};

extern const FamilyProvider<PersonIdentityWatch, QString> personIdentityWatchProvider;

} // namespace tolvik
