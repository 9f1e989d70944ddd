#pragma once

#include "models/wallet/currency_theme.h"
#include "models/wallet/wallet_records.h"
#include "providers/session/account_snapshot_cache.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CurrencyService;
class FailedReadRetry;
class RewardEventsService;
class SnapshotCache;
class SyncRegistry;

struct CurrencyState
{
    WalletSnapshot wallet;                 // the empty snapshot before one is read
    QList<CurrencyTransaction> transactions; // the own ledger, every page loaded
    std::optional<QString> nextCursor;       // none: no further page
    bool isLoading = true;                   // until the first cached or fetched data; again after a switch
    bool loadingMore = false;
    bool stale = false; // the last refresh failed: what shows may be out of date

    CurrencyState copyWith(std::optional<WalletSnapshot> wallet = {},
                           std::optional<QList<CurrencyTransaction>> transactions = {},
                           std::optional<std::optional<QString>> nextCursor = {}, std::optional<bool> isLoading = {},
                           std::optional<bool> loadingMore = {}, std::optional<bool> stale = {}) const;
    bool operator==(const CurrencyState&) const = default;
};

// The signed-in user's wallet as seen from the selected workspace: the snapshot, the own ledger
// with paging, and the writes that move balances, shown at once and put back on failure. Cache
// first, then the backend; a refresh follows wallet events (debounced) and gateway openings, and
// a refresh that failed in a way that may pass is made again by itself while shown.
class CurrencyNotifier final : public StateNotifier<CurrencyState>
{
public:
    static constexpr qint64 kDebounceMs = 250;
    static constexpr const char* kDomain = "currency";

    struct Deps
    {
        CurrencyService* service = nullptr; // none (signed out): every refresh answers false
        SnapshotCache* cache = nullptr;     // none: nothing cached or read
        std::optional<QString> userId;      // fixed for the holder's life
        std::optional<QString> teamId;      // the selected workspace at creation
        ValueNotifier<CurrencyTokenTable>* tokens = nullptr; // told the tokens of every wallet set
        SyncRegistry* registry = nullptr;                    // none: not registered
        GatewayCatchUp<int>::EventSource changes;            // "wallet.changed" pulses
        GatewayConnectHook onConnect;                        // none: no gateway
        Scheduler* scheduler = nullptr;                      // none: a scheduled refresh runs at once,
                                                             // and a failed one waits for the next ask
    };

    explicit CurrencyNotifier(Deps deps);
    ~CurrencyNotifier() override;

    // True when fresh data was fetched, applied and cached; a call while one runs shares it.
    // (The holder base already names its own refresh().)
    [[nodiscard]] QCoro::Task<bool> refreshWallet();
    [[nodiscard]] QCoro::Task<void> setTeam(std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<void> loadMore();
    [[nodiscard]] QCoro::Task<qint64> claimWelcome();
    [[nodiscard]] QCoro::Task<ExchangeResult> exchange(qint64 amount, QString from, QString to, QString idempotencyKey);
    [[nodiscard]] QCoro::Task<TransferResult> transfer(qint64 amount, QString currency, QString recipientUserId,
                                                       std::optional<QString> note, QString idempotencyKey);
    // A saved governance token: replaces any token of the same key or the same workspace.
    void applyToken(const GovernanceToken& token);

    std::optional<QString> teamId() const { return _teamId; }
    bool hasPendingRefresh() const { return _debounce.isActive(); }

    // What the exchange is expected to credit: rounded down, 0 without a usable rate.
    static qint64 exchangeEstimate(const WalletSnapshot& wallet, qint64 amount, const QString& from, const QString& to);

private:
    friend struct CurrencyNotifierRuns;

    void onDispose() override;
    Completer<bool> startRefresh();
    void registerDomain(SyncRegistry* registry);
    void setWallet(WalletSnapshot wallet);
    void adjust(const CurrencyAmounts& changes);
    void scheduleRefresh();
    [[nodiscard]] QCoro::Task<void> hydrate();

    CurrencyService* _service;
    SnapshotCache* _cache;
    std::optional<QString> _userId;
    std::optional<QString> _teamId;
    QPointer<ValueNotifier<CurrencyTokenTable>> _tokens;
    Scheduler* _scheduler;
    TimerHandle _debounce;
    std::optional<Completer<bool>> _inFlight;
    // A refresh set data since the holder or its team began: cached values are older.
    bool _fetchedSinceTeam = false;
    // Counts the writes' local changes: a refresh that began before one answers older balances.
    quint64 _localChanges = 0;
    std::unique_ptr<GatewayCatchUp<int>> _live;
    std::unique_ptr<FailedReadRetry> _retry;
};

// The window's wallet holder: remade with the user, service, cache or change stream, following
// the selected workspace.
extern const Provider<CurrencyNotifier> currencyProvider;
// The window's governance tokens as currency names (CurrencyTheme's table): each window has its
// own, begun empty for each account.
extern const Provider<ValueNotifier<CurrencyTokenTable>> currencyTokensProvider;

// The signed-in user's id, or none.
extern const Computed<std::optional<QString>> walletUserIdProvider;
// The account's wallet client and reward events (none while signed out).
extern const Computed<CurrencyService*> currencyServiceProvider;
extern const Computed<RewardEventsService*> walletChangesProvider;

// Derived values, each told only when it changed.
struct CurrencyLoad
{
    bool loading = true;
    QList<CurrencyTransaction> transactions;
    bool operator==(const CurrencyLoad&) const = default;
};
struct CurrencyBalancesLoad
{
    bool loading = true;
    CurrencyAmounts balances;
    // The wallet could not be read and nothing was read before: no balance is known.
    std::optional<QString> failure;
    bool operator==(const CurrencyBalancesLoad&) const = default;
};
// The balances a wallet state shows: loading, the failure, or the balances.
CurrencyBalancesLoad currencyBalancesOf(const CurrencyState& wallet);
extern const Computed<CurrencyLoad> currencyTransactionsProvider;
extern const Computed<CurrencyBalancesLoad> currencyBalancesProvider;
extern const Computed<bool> canAwardProvider;
extern const Computed<CurrencyAmounts> unverifiedRewardsProvider;

} // namespace tolvik
