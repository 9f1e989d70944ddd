#pragma once

#include "models/wallet/governance_token.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSlots;
class CurrencyService;

struct CurrencyState
{
    std::optional<Json> wallet; // the last balances read
    bool refreshing = false;
    std::optional<QString> error; // the last refresh's failure
    WalletSnapshot snapshot;      // what the wallet holds besides balances

    // Nothing read yet, or a read under way.
    bool isLoading() const { return refreshing || !wallet; }

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const CurrencyState&) const;
};

// The signed-in user's wallet as seen from the selected workspace. Features
// call refresh() when something they did may have moved a balance.
class CurrencyNotifier final : public StateNotifier<CurrencyState>
{
public:
    using TeamIdSource = std::function<std::optional<QString>()>;

    // `service` none (signed out): a refresh fails as not signed in.
    explicit CurrencyNotifier(CurrencyService* service = nullptr, TeamIdSource teamId = {});
    ~CurrencyNotifier() override;

    // Reads the wallet again; while one refresh runs, further calls wait for that one.
    // (The holder base already names its own refresh().)
    [[nodiscard]] QCoro::Task<void> refreshWallet();

    // A saved governance token: replaces any token of the same key or the same
    // workspace and tells the currency names. Never fails.
    void applyToken(const GovernanceToken& token);

    // The currency names forget the leaving account's tokens at sign-out and account switch.
    static std::function<void()> registerSignOutReset(AccountSlots& slots);

private:
    Completer<void> startRefresh();

    CurrencyService* _service;
    TeamIdSource _teamId;
    std::optional<Completer<void>> _inFlight;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const Provider<CurrencyNotifier> currencyProvider;

class CurrencyCacheHelper;

// The signed-in user's id, or none.
extern const Computed<std::optional<QString>> walletUserIdProvider;
// The per-user snapshot cache.
extern const Computed<CurrencyCacheHelper*> walletCacheProvider;

} // namespace tolvik
