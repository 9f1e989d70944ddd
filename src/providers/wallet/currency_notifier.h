#pragma once

#include "models/wallet/currency_theme.h"
#include "models/wallet/wallet_records.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class CurrencyService;

struct CurrencyState
{
    WalletSnapshot snapshot; // the last wallet read (empty before one)
    bool loaded = false;     // a wallet was read at least once
    bool refreshing = false;
    std::optional<QString> error; // the last refresh's failure

    // Nothing read yet, or a read under way.
    bool isLoading() const { return refreshing || !loaded; }

    bool operator==(const CurrencyState&) const;
};

// The signed-in user's wallet as seen from the selected workspace. Features
// call refresh() when something they did may have moved a balance.
class CurrencyNotifier final : public StateNotifier<CurrencyState>
{
public:
    using TeamIdSource = std::function<std::optional<QString>()>;

    // `service` none (signed out): a refresh fails as not signed in. `tokens`: the window's table of
    // currency names, set to the tokens of every wallet set (none: nothing is told).
    explicit CurrencyNotifier(CurrencyService* service = nullptr, TeamIdSource teamId = {},
                              ValueNotifier<CurrencyTokenTable>* tokens = nullptr);
    ~CurrencyNotifier() override;

    // Reads the wallet again; while one refresh runs, further calls wait for that one.
    // (The holder base already names its own refresh().)
    [[nodiscard]] QCoro::Task<void> refreshWallet();

    // A saved governance token: replaces any token of the same key or the same
    // workspace and tells the currency names. Never fails.
    void applyToken(const GovernanceToken& token);

private:
    Completer<void> startRefresh();
    void tellTokens(const QList<GovernanceToken>& tokens);

    CurrencyService* _service;
    TeamIdSource _teamId;
    QPointer<ValueNotifier<CurrencyTokenTable>> _tokens;
    std::optional<Completer<void>> _inFlight;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const Provider<CurrencyNotifier> currencyProvider;
// The window's governance tokens as currency names (CurrencyTheme's table): each window has its
// own, begun empty for each account.
extern const Provider<ValueNotifier<CurrencyTokenTable>> currencyTokensProvider;

class SnapshotCache;

// The signed-in user's id, or none.
extern const Computed<std::optional<QString>> walletUserIdProvider;
// The per-user snapshot cache (none while signed out).
extern const Computed<SnapshotCache*> walletCacheProvider;

} // namespace tolvik
