#include "providers/wallet/currency_notifier.h"

#include "database/wallet/currency_cache_helper.h"
#include "models/wallet/currency_theme.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/session_services.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/wallet/currency_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

namespace currency_notifier_detail {

QCoro::Task<void> currencyRefreshRun(CurrencyNotifier* holder, std::shared_ptr<bool> alive, CurrencyService* service,
                                     std::optional<QString> teamId, Completer<void> done,
                                     std::function<void(std::optional<WalletSnapshot>, std::optional<QString>)> apply)
{
    std::optional<WalletSnapshot> wallet;
    std::optional<QString> error;
    try {
        if (!service)
            throw NotSignedInException();
        wallet = co_await service->getWallet(teamId);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (*alive && holder)
        apply(std::move(wallet), std::move(error));
    done.complete();
}

} // namespace currency_notifier_detail

CurrencyNotifier::CurrencyNotifier(CurrencyService* service, TeamIdSource teamId,
                                   ValueNotifier<CurrencyTokenTable>* tokens)
    : StateNotifier(CurrencyState{}), _service(service), _teamId(std::move(teamId)), _tokens(tokens)
{
}

void CurrencyNotifier::tellTokens(const QList<GovernanceToken>& tokens)
{
    if (_tokens)
        _tokens->setState(CurrencyTokenTable(tokens));
}

CurrencyNotifier::~CurrencyNotifier()
{
    *_alive = false;
}

Completer<void> CurrencyNotifier::startRefresh()
{
    if (_inFlight && !_inFlight->isDone())
        return *_inFlight;
    _inFlight = Completer<void>();
    CurrencyState next = state();
    next.refreshing = true;
    setState(std::move(next));
    auto apply = [this](std::optional<WalletSnapshot> wallet, std::optional<QString> error) {
        CurrencyState done = state();
        done.refreshing = false;
        done.error = std::move(error);
        if (wallet) {
            done.snapshot = std::move(*wallet);
            done.loaded = true;
            tellTokens(done.snapshot.tokens);
        }
        setState(std::move(done));
    };
    spawn(currency_notifier_detail::currencyRefreshRun(this, _alive, _service, _teamId ? _teamId() : std::nullopt,
                                                       *_inFlight, std::move(apply)),
          "wallet refresh");
    return *_inFlight;
}

void CurrencyNotifier::applyToken(const GovernanceToken& token)
{
    if (isDisposed())
        return;
    CurrencyState next = state();
    next.snapshot.tokens.removeIf([&](const GovernanceToken& held) {
        return held.tokenKey == token.tokenKey || (token.teamId && held.teamId == token.teamId);
    });
    next.snapshot.tokens.append(token);
    tellTokens(next.snapshot.tokens);
    setState(std::move(next));
}

QCoro::Task<void> CurrencyNotifier::refreshWallet()
{
    Completer<void> running = startRefresh();
    co_await running.task();
}

const Provider<CurrencyNotifier> currencyProvider{"currencyProvider", [](StateContainer& container) {
    StateContainer* state = &container;
    AccountSession* session = sessionOf(container);
    CurrencyService* service = session ? &CurrencyService::of(*session) : nullptr;
    return std::make_unique<CurrencyNotifier>(
        service, [state] { return state->read(activeWorkspaceTeamIdProvider).state(); },
        &container.read(currencyTokensProvider));
}};

const Provider<ValueNotifier<CurrencyTokenTable>> currencyTokensProvider{
    "currencyTokensProvider", [](StateContainer& container) {
        // Read for the dependency: the next account begins with no tokens.
        (void)sessionOf(container);
        return std::make_unique<ValueNotifier<CurrencyTokenTable>>();
    }};

const Computed<std::optional<QString>> walletUserIdProvider{
    "walletUserIdProvider", [](Watch& watch) { return watch.watch(ownUserIdProvider); }};

const Computed<SnapshotCache*> walletCacheProvider{
    "walletCacheProvider", [](Watch& watch) -> SnapshotCache* {
        AccountSession* session = watch.watch(accountSessionProvider);
        return session ? &CurrencyCacheHelper::of(*session) : nullptr;
    }};

bool CurrencyState::operator==(const CurrencyState&) const = default;

} // namespace tolvik
