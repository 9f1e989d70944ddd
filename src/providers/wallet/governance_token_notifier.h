#pragma once

#include "models/wallet/governance_token.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/wallet/governance_token_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <QPointer>

#include <exception>
#include <optional>

namespace tolvik {

class CurrencyNotifier;

// The last save of a workspace token: done (also before any), running, or failed.
struct GovernanceTokenSaveState
{
    enum class Phase { done, loading, failed };

    Phase phase = Phase::done;
    std::optional<QString> error; // the failure's text when failed

    bool operator==(const GovernanceTokenSaveState&) const = default;
};

// Saves the active workspace's token and hands it to the wallet.
class GovernanceTokenNotifier final : public StateNotifier<GovernanceTokenSaveState>
{
public:
    GovernanceTokenNotifier(GovernanceTokenService* service, CurrencyNotifier* wallet);

    // The stored token; a failure is thrown on and leaves the wallet untouched.
    [[nodiscard]] QCoro::Task<GovernanceToken> save(TeamTokenInput input);

private:
    GovernanceTokenService* _service;
    QPointer<CurrencyNotifier> _wallet;
};

// The tokens the wallet holds: none while the first wallet load runs.
struct GovernanceTokensView
{
    bool loading = true;
    QList<GovernanceToken> tokens;
    bool operator==(const GovernanceTokensView&) const = default;
};

extern const Computed<GovernanceTokenService*> governanceTokenServiceProvider;
extern const Provider<GovernanceTokenNotifier> governanceTokenNotifierProvider;
// The active workspace's token, or none.
extern const Computed<std::optional<GovernanceToken>> teamTokenProvider;
extern const Computed<GovernanceTokensView> governanceTokensProvider;

} // namespace tolvik
