#include "providers/wallet/governance_token_notifier.h"

#include "providers/session/session_services.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/wallet/governance_token_service.h"
#include "utils/async/async_errors.h"

namespace tolvik {

GovernanceTokenNotifier::GovernanceTokenNotifier(GovernanceTokenService* service, CurrencyNotifier* wallet)
    : StateNotifier(GovernanceTokenSaveState{}), _service(service), _wallet(wallet)
{
}

QCoro::Task<GovernanceToken> GovernanceTokenNotifier::save(TeamTokenInput input)
{
    QPointer<GovernanceTokenNotifier> self(this);
    GovernanceTokenService* service = _service;
    setState(GovernanceTokenSaveState{GovernanceTokenSaveState::Phase::loading, std::nullopt});
    std::exception_ptr failure;
    GovernanceToken token;
    try {
        if (!service)
            throw NotSignedInException();
        token = co_await service->setTeamToken(std::move(input));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && !self->isDisposed())
            self->setState(GovernanceTokenSaveState{GovernanceTokenSaveState::Phase::failed, exceptionText(failure)});
        std::rethrow_exception(failure);
    }
    if (self && self->_wallet && !self->_wallet->isDisposed())
        self->_wallet->applyToken(token);
    if (self && !self->isDisposed())
        self->setState(GovernanceTokenSaveState{});
    co_return token;
}

const Computed<GovernanceTokenService*> governanceTokenServiceProvider{
    "governanceTokenServiceProvider", [](Watch& watch) -> GovernanceTokenService* {
        AccountSession* session = watch.watch(accountSessionProvider);
        if (!session)
            return nullptr;
        return &sessionService<GovernanceTokenService>(
            *session, [](AccountSession& owner) {
                return std::make_unique<GovernanceTokenService>(owner.credentials().currentToken);
            });
    }};

const Provider<GovernanceTokenNotifier> governanceTokenNotifierProvider{
    "governanceTokenNotifierProvider", [](StateContainer& container) {
        GovernanceTokenService* service = container.read(governanceTokenServiceProvider).state();
        return std::make_unique<GovernanceTokenNotifier>(service, &container.read(currencyProvider));
    }};

const Computed<std::optional<GovernanceToken>> teamTokenProvider{
    "teamTokenProvider", [](Watch& watch) -> std::optional<GovernanceToken> {
        const std::optional<QString> teamId = watch.watch(activeWorkspaceTeamIdProvider);
        return watch.watch(currencyProvider).wallet.tokenOf(teamId);
    }};

const Computed<GovernanceTokensView> governanceTokensProvider{"governanceTokensProvider", [](Watch& watch) {
    const CurrencyState& wallet = watch.watch(currencyProvider);
    if (wallet.isLoading && wallet.wallet.tokens.isEmpty())
        return GovernanceTokensView{};
    return GovernanceTokensView{false, wallet.wallet.tokens};
}};

} // namespace tolvik
