#include "providers/wallet/currency_notifier.h"

#include "database/wallet/currency_cache_helper.h"
#include "models/wallet/currency_theme.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/session_services.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/gateway/chat_gateway.h"
#include "services/sync/sync_registry.h"
#include "services/wallet/currency_service.h"
#include "services/wallet/reward_events_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QSet>

#include <exception>

namespace tolvik {

Q_LOGGING_CATEGORY(lcCurrencyNotifier, "tolvik.wallet.state")

namespace {

QString currencyWalletCacheKey(const std::optional<QString>& teamId)
{
    return QStringLiteral("wallet:") + teamId.value_or(QStringLiteral("-"));
}

const QString& currencyActivityCacheKey()
{
    static const QString key = QStringLiteral("activity:mine");
    return key;
}

} // namespace

CurrencyState CurrencyState::copyWith(std::optional<WalletSnapshot> wallet,
                                      std::optional<QList<CurrencyTransaction>> transactions,
                                      std::optional<std::optional<QString>> nextCursor, std::optional<bool> isLoading,
                                      std::optional<bool> loadingMore, std::optional<bool> stale) const
{
    CurrencyState next = *this;
    if (wallet)
        next.wallet = std::move(*wallet);
    if (transactions)
        next.transactions = std::move(*transactions);
    if (nextCursor)
        next.nextCursor = std::move(*nextCursor);
    if (isLoading)
        next.isLoading = *isLoading;
    if (loadingMore)
        next.loadingMore = *loadingMore;
    if (stale)
        next.stale = *stale;
    return next;
}

// The holder's coroutines: each holds what it uses by value and checks the holder is still there
// after every wait, so work finishing after disposal changes nothing.
struct CurrencyNotifierRuns
{
    using Self = QPointer<CurrencyNotifier>;

    static bool alive(const Self& self) { return self && !self->isDisposed(); }

    static void put(CurrencyNotifier& holder, CurrencyState next)
    {
        if (next.wallet.tokens != holder.state().wallet.tokens && holder._tokens)
            holder._tokens->setState(CurrencyTokenTable(next.wallet.tokens));
        holder.setState(std::move(next));
    }

    static QCoro::Task<void> refresh(Self self, CurrencyService* service, SnapshotCache* cache,
                                     std::optional<QString> userId, std::optional<QString> team, Completer<bool> done)
    {
        bool ok = false;
        bool overtaken = false;
        if (userId && service) {
            const quint64 changesAtStart = alive(self) ? self->_localChanges : 0;
            std::optional<WalletSnapshot> wallet;
            std::optional<WalletActivityPage> page;
            std::exception_ptr failure;
            try {
                wallet = co_await service->getWallet(team);
                // The service is the session's: gone with it while the wallet was read.
                if (alive(self))
                    page = co_await service->getActivity(QStringLiteral("mine"), std::nullopt, std::nullopt);
            } catch (const std::exception& error) {
                qCInfo(lcCurrencyNotifier) << "wallet refresh failed:" << error.what();
                failure = std::current_exception();
                wallet.reset();
            }
            if (alive(self) && self->_retry && self->_teamId == team) {
                if (failure)
                    self->_retry->readFailed(QString(), failure);
                else if (wallet && page)
                    self->_retry->readSucceeded(QString());
            }
            if (!wallet || !page) {
                if (alive(self))
                    put(*self, self->state().copyWith({}, {}, {}, false, {}, true));
            } else if (alive(self) && self->_localChanges != changesAtStart) {
                // A write moved the balances while this was read: its answer is older than what
                // shows, so another read follows instead.
                overtaken = true;
            } else if (alive(self) && self->_teamId == team) {
                self->_fetchedSinceTeam = true;
                put(*self, self->state().copyWith(*wallet, page->items, page->nextCursor, false, {}, false));
                ok = true;
                if (cache) {
                    try {
                        co_await cache->save(currencyWalletCacheKey(team), wallet->toJson());
                        Json items = Json::array();
                        for (const CurrencyTransaction& item : page->items)
                            items.push_back(item.toJson());
                        Json activity = Json::object();
                        activity["items"] = std::move(items);
                        activity["next_cursor"] = page->nextCursor ? Json(page->nextCursor->toStdString()) : Json();
                        if (alive(self))
                            co_await cache->save(currencyActivityCacheKey(), std::move(activity));
                    } catch (const std::exception& error) {
                        qCWarning(lcCurrencyNotifier) << "wallet cache write failed:" << error.what();
                        ok = false;
                    }
                }
            }
        }
        done.complete(ok);
        if (overtaken && alive(self))
            self->scheduleRefresh();
    }

    static QCoro::Task<void> hydrate(Self self, SnapshotCache* cache, std::optional<QString> userId,
                                     std::optional<QString> team)
    {
        if (!userId) {
            if (alive(self))
                put(*self, self->state().copyWith({}, {}, {}, false));
            co_return;
        }
        if (!cache)
            co_return;
        std::optional<Json> wallet;
        std::optional<Json> activity;
        try {
            wallet = co_await cache->read(currencyWalletCacheKey(team));
            if (!alive(self))
                co_return;
            activity = co_await cache->read(currencyActivityCacheKey());
        } catch (const std::exception& error) {
            qCInfo(lcCurrencyNotifier) << "wallet cache read failed:" << error.what();
            co_return;
        }
        // A refresh that already showed data for this team is newer than anything cached.
        if (!alive(self) || self->_teamId != team || self->_fetchedSinceTeam)
            co_return;
        const bool walletCached = wallet && wallet->is_object();
        const bool activityCached = activity && activity->is_object();
        if (!walletCached && !activityCached)
            co_return;
        CurrencyState next = self->state();
        try {
            if (activityCached) {
                WalletActivityPage page = WalletActivityPage::fromJson(*activity);
                next.transactions = std::move(page.items);
                next.nextCursor = std::move(page.nextCursor);
            }
            if (walletCached)
                next.wallet = WalletSnapshot::fromJson(*wallet);
        } catch (const std::exception& error) {
            qCInfo(lcCurrencyNotifier) << "cached wallet unreadable:" << error.what();
            co_return;
        }
        next.isLoading = false;
        put(*self, std::move(next));
    }

    static QCoro::Task<bool> refreshOf(Self self)
    {
        if (!alive(self))
            co_return false;
        Completer<bool> running = self->_inFlight && !self->_inFlight->isDone()
                                      ? *self->_inFlight
                                      : self->startRefresh();
        co_return co_await running.task();
    }

    static QCoro::Task<void> setTeam(Self self, std::optional<QString> team)
    {
        if (!alive(self) || self->_teamId == team)
            co_return;
        self->_teamId = team;
        self->_fetchedSinceTeam = false;
        // The waits of the workspace left behind are over; its own refresh follows.
        if (self->_retry)
            self->_retry->forget(QString());
        put(*self, self->state().copyWith(WalletSnapshot{}, {}, {}, true, {}, false));
        co_await hydrate(self, self->_cache, self->_userId, team);
        if (alive(self) && self->_inFlight && !self->_inFlight->isDone()) {
            Completer<bool> running = *self->_inFlight;
            co_await running.task();
        }
        if (alive(self) && self->_teamId == team)
            co_await refreshOf(self);
    }

    static QCoro::Task<void> loadMore(Self self)
    {
        if (!alive(self) || !self->state().nextCursor || self->state().loadingMore)
            co_return;
        CurrencyService* service = self->_service;
        const QString cursor = *self->state().nextCursor;
        put(*self, self->state().copyWith({}, {}, {}, {}, true));
        std::optional<WalletActivityPage> page;
        std::exception_ptr failure;
        try {
            if (!service)
                throw NotSignedInException();
            page = co_await service->getActivity(QStringLiteral("mine"), std::nullopt, cursor);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (alive(self))
                put(*self, self->state().copyWith({}, {}, {}, {}, false));
            std::rethrow_exception(failure);
        }
        if (!alive(self))
            co_return;
        QList<CurrencyTransaction> list = self->state().transactions;
        QSet<QString> known;
        for (const CurrencyTransaction& item : list)
            known.insert(item.id);
        for (const CurrencyTransaction& item : page->items) {
            if (!known.contains(item.id)) {
                known.insert(item.id);
                list.append(item);
            }
        }
        put(*self, self->state().copyWith({}, std::move(list), page->nextCursor, {}, false));
    }

    // Whether a write's answer or rollback may still touch the state: the holder is there and
    // shows the workspace the write began in.
    static bool sameTeam(const Self& self, const std::optional<QString>& team)
    {
        return alive(self) && self->_teamId == team;
    }

    static QCoro::Task<qint64> claimWelcome(Self self)
    {
        CurrencyService* service = self->_service;
        const std::optional<QString> team = self->_teamId;
        const WalletSnapshot kept = self->state().wallet;
        self->setWallet(kept.copyWith({}, {}, true));
        qint64 credited = 0;
        std::exception_ptr failure;
        try {
            if (!service)
                throw NotSignedInException();
            credited = co_await service->claimWelcome();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (sameTeam(self, team))
                self->setWallet(kept);
            std::rethrow_exception(failure);
        }
        if (sameTeam(self, team) && credited > 0)
            self->adjust(CurrencyAmounts{{QStringLiteral("credits"), credited}});
        if (alive(self))
            self->scheduleRefresh();
        co_return credited;
    }

    static QCoro::Task<ExchangeResult> exchange(Self self, qint64 amount, QString from, QString to, QString key)
    {
        CurrencyService* service = self->_service;
        const std::optional<QString> team = self->_teamId;
        const WalletSnapshot kept = self->state().wallet;
        CurrencyAmounts changes;
        changes.set(from, -amount);
        const qint64 estimate = CurrencyNotifier::exchangeEstimate(kept, amount, from, to);
        changes.set(to, changes.value(to) + estimate);
        self->adjust(changes);
        std::optional<ExchangeResult> answer;
        std::exception_ptr failure;
        try {
            if (!service)
                throw NotSignedInException();
            answer = co_await service->exchange(amount, from, to, key);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (sameTeam(self, team))
                self->setWallet(kept);
            if (alive(self))
                self->scheduleRefresh();
            std::rethrow_exception(failure);
        }
        if (sameTeam(self, team) && !answer->replayed) {
            CurrencyAmounts balances = self->state().wallet.balances;
            for (const CurrencyAmounts::Entry& entry : answer->balances)
                balances.set(entry.key, entry.amount);
            self->setWallet(self->state().wallet.copyWith(std::move(balances)));
        }
        if (alive(self))
            self->scheduleRefresh();
        co_return *answer;
    }

    static QCoro::Task<TransferResult> transfer(Self self, qint64 amount, QString currency, QString recipient,
                                                std::optional<QString> note, QString key)
    {
        CurrencyService* service = self->_service;
        const std::optional<QString> team = self->_teamId;
        self->adjust(CurrencyAmounts{{currency, -amount}});
        // A token moves in its own workspace.
        const std::optional<QString> bookedIn = self->state().wallet.transferTeamId(currency, team);
        std::optional<TransferResult> answer;
        std::exception_ptr failure;
        try {
            if (!service)
                throw NotSignedInException();
            answer = co_await service->transfer(amount, currency, key, std::move(note), recipient, bookedIn);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Exactly what was taken, whatever a refresh did meanwhile.
            if (sameTeam(self, team))
                self->adjust(CurrencyAmounts{{currency, amount}});
            if (alive(self))
                self->scheduleRefresh();
            std::rethrow_exception(failure);
        }
        if (sameTeam(self, team) && !answer->replayed) {
            CurrencyAmounts balances = self->state().wallet.balances;
            balances.set(currency, answer->balanceAfter);
            self->setWallet(self->state().wallet.copyWith(std::move(balances)));
        }
        if (alive(self))
            self->scheduleRefresh();
        co_return *answer;
    }
};

CurrencyNotifier::CurrencyNotifier(Deps deps)
    : StateNotifier(CurrencyState{})
    , _service(deps.service)
    , _cache(deps.cache)
    , _userId(std::move(deps.userId))
    , _teamId(std::move(deps.teamId))
    , _tokens(deps.tokens)
    , _scheduler(deps.scheduler)
{
    QPointer<CurrencyNotifier> self(this);
    if (_scheduler) {
        _retry = std::make_unique<FailedReadRetry>(
            *_scheduler, [this](const QString&) { spawn(refreshWallet(), "wallet refresh again"); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().stale; });
    }
    GatewayCatchUp<int>::Options live;
    live.catchUpNow = false;
    live.onConnect = std::move(deps.onConnect);
    _live = std::make_unique<GatewayCatchUp<int>>(
        [self](int) -> QCoro::Task<void> {
            if (CurrencyNotifierRuns::alive(self))
                self->scheduleRefresh();
            co_return;
        },
        [self]() { return detail::discardTaskValue(CurrencyNotifierRuns::refreshOf(self)); }, std::move(deps.changes),
        std::move(live));
    spawn(hydrate(), "wallet hydrate");
    registerDomain(deps.registry);
}

CurrencyNotifier::~CurrencyNotifier()
{
    if (!isDisposed())
        dispose();
}

void CurrencyNotifier::onDispose()
{
    _debounce.cancel();
    if (_retry)
        _retry->stop();
    if (_live)
        _live->dispose();
}

void CurrencyNotifier::registerDomain(SyncRegistry* registry)
{
    if (!registry)
        return;
    QPointer<CurrencyNotifier> self(this);
    DomainSync domain = DomainSync::refreshingGlobal(
        QString::fromLatin1(kDomain), SyncPriority::low, false,
        [self]() -> QCoro::Task<void> {
            return CurrencyNotifierRuns::alive(self) ? self->hydrate() : []() -> QCoro::Task<void> { co_return; }();
        },
        [self]() { return CurrencyNotifierRuns::refreshOf(self); });
    domain.hydrateTimeoutMs = 3000;
    // A holder made again replaces its predecessor's registration.
    registry->unregister(domain.name);
    registry->registerDomain(std::move(domain));
}

QCoro::Task<void> CurrencyNotifier::hydrate()
{
    return CurrencyNotifierRuns::hydrate(QPointer<CurrencyNotifier>(this), _cache, _userId, _teamId);
}

Completer<bool> CurrencyNotifier::startRefresh()
{
    _inFlight = Completer<bool>();
    spawn(CurrencyNotifierRuns::refresh(QPointer<CurrencyNotifier>(this), _service, _cache, _userId, _teamId,
                                        *_inFlight),
          "wallet refresh");
    return *_inFlight;
}

QCoro::Task<bool> CurrencyNotifier::refreshWallet()
{
    return CurrencyNotifierRuns::refreshOf(QPointer<CurrencyNotifier>(this));
}

QCoro::Task<void> CurrencyNotifier::setTeam(std::optional<QString> teamId)
{
    return CurrencyNotifierRuns::setTeam(QPointer<CurrencyNotifier>(this), std::move(teamId));
}

QCoro::Task<void> CurrencyNotifier::loadMore()
{
    return CurrencyNotifierRuns::loadMore(QPointer<CurrencyNotifier>(this));
}

QCoro::Task<qint64> CurrencyNotifier::claimWelcome()
{
    return CurrencyNotifierRuns::claimWelcome(QPointer<CurrencyNotifier>(this));
}

QCoro::Task<ExchangeResult> CurrencyNotifier::exchange(qint64 amount, QString from, QString to, QString idempotencyKey)
{
    return CurrencyNotifierRuns::exchange(QPointer<CurrencyNotifier>(this), amount, std::move(from), std::move(to),
                                          std::move(idempotencyKey));
}

QCoro::Task<TransferResult> CurrencyNotifier::transfer(qint64 amount, QString currency, QString recipientUserId,
                                                       std::optional<QString> note, QString idempotencyKey)
{
    return CurrencyNotifierRuns::transfer(QPointer<CurrencyNotifier>(this), amount, std::move(currency),
                                          std::move(recipientUserId), std::move(note), std::move(idempotencyKey));
}

qint64 CurrencyNotifier::exchangeEstimate(const WalletSnapshot& wallet, qint64 amount, const QString& from,
                                          const QString& to)
{
    const std::optional<ExchangeRate> rate = wallet.rate(from, to);
    if (!rate || rate->fromAmount <= 0 || amount <= 0)
        return 0;
    const qint64 estimate = amount * rate->toAmount / rate->fromAmount;
    return estimate > 0 ? estimate : 0;
}

void CurrencyNotifier::setWallet(WalletSnapshot wallet)
{
    ++_localChanges;
    CurrencyNotifierRuns::put(*this, state().copyWith(std::move(wallet)));
}

void CurrencyNotifier::adjust(const CurrencyAmounts& changes)
{
    CurrencyAmounts balances = state().wallet.balances;
    for (const CurrencyAmounts::Entry& change : changes)
        balances.set(change.key, balances.value(change.key) + change.amount);
    setWallet(state().wallet.copyWith(std::move(balances)));
}

void CurrencyNotifier::scheduleRefresh()
{
    if (isDisposed())
        return;
    _debounce.cancel();
    QPointer<CurrencyNotifier> self(this);
    if (!_scheduler) {
        spawn(refreshWallet(), "wallet refresh");
        return;
    }
    _debounce = _scheduler->singleShot(kDebounceMs, [self] {
        if (CurrencyNotifierRuns::alive(self))
            spawn(self->refreshWallet(), "scheduled wallet refresh");
    });
}

void CurrencyNotifier::applyToken(const GovernanceToken& token)
{
    if (isDisposed())
        return;
    QList<GovernanceToken> tokens = state().wallet.tokens;
    tokens.removeIf([&](const GovernanceToken& held) {
        return held.tokenKey == token.tokenKey || (token.teamId && held.teamId == token.teamId);
    });
    tokens.append(token);
    setWallet(state().wallet.copyWith({}, std::move(tokens)));
}

const Computed<std::optional<QString>> walletUserIdProvider{
    "walletUserIdProvider", [](Watch& watch) { return watch.watch(ownUserIdProvider); }};

const Computed<CurrencyService*> currencyServiceProvider{
    "currencyServiceProvider", [](Watch& watch) -> CurrencyService* {
        AccountSession* session = watch.watch(accountSessionProvider);
        return session ? &CurrencyService::of(*session) : nullptr;
    }};

const Computed<RewardEventsService*> walletChangesProvider{
    "walletChangesProvider", [](Watch& watch) -> RewardEventsService* {
        AccountSession* session = watch.watch(accountSessionProvider);
        return session ? &RewardEventsService::of(*session) : nullptr;
    }};

const Provider<CurrencyNotifier> currencyProvider{"currencyProvider", [](StateContainer& container) {
    CurrencyNotifier::Deps deps;
    // Each read is a dependency: another user, service, cache or stream makes a new holder.
    deps.userId = container.read(walletUserIdProvider).state();
    deps.service = container.read(currencyServiceProvider).state();
    deps.cache = container.read(walletCacheProvider).state();
    QPointer<RewardEventsService> changes(container.read(walletChangesProvider).state());
    if (changes) {
        deps.changes = [changes](std::function<void(int)> sink) {
            if (!changes)
                return std::function<void()>([] {});
            const auto connection = QObject::connect(changes.data(), &RewardEventsService::walletChanges,
                                                     changes.data(), [sink = std::move(sink)] { sink(0); });
            return std::function<void()>([connection] { QObject::disconnect(connection); });
        };
    }
    if (AccountSession* session = sessionOf(container)) {
        deps.registry = &session->syncRegistry();
        deps.onConnect = gatewayOpenings(session->gateway());
    }
    deps.tokens = &container.read(currencyTokensProvider);
    if (ProcessContext* process = container.process())
        deps.scheduler = &process->scheduler;
    auto& workspace = container.read(activeWorkspaceTeamIdProvider);
    deps.teamId = workspace.state();
    auto holder = std::make_unique<CurrencyNotifier>(std::move(deps));
    QPointer<CurrencyNotifier> store(holder.get());
    QPointer<StateNotifierBase> source(&workspace);
    QObject::connect(&workspace, &StateNotifierBase::changed, holder.get(), [store, &workspace, source] {
        if (store && !store->isDisposed() && source)
            spawn(store->setTeam(workspace.state()), "wallet follows the workspace");
    });
    return holder;
}};

const Provider<ValueNotifier<CurrencyTokenTable>> currencyTokensProvider{
    "currencyTokensProvider", [](StateContainer& container) {
        // Read for the dependency: the next account begins with no tokens.
        (void)sessionOf(container);
        return std::make_unique<ValueNotifier<CurrencyTokenTable>>();
    }};

const Computed<CurrencyLoad> currencyTransactionsProvider{"currencyTransactionsProvider", [](Watch& watch) {
    const CurrencyState& wallet = watch.watch(currencyProvider);
    if (wallet.isLoading && wallet.transactions.isEmpty())
        return CurrencyLoad{};
    return CurrencyLoad{false, wallet.transactions};
}};

CurrencyBalancesLoad currencyBalancesOf(const CurrencyState& wallet)
{
    if (wallet.isLoading && wallet.wallet.balances.isEmpty())
        return CurrencyBalancesLoad{};
    // A read wallet always holds the six balances: none means the read failed before any came.
    if (wallet.stale && wallet.wallet.balances.isEmpty())
        return CurrencyBalancesLoad{false, {}, QStringLiteral("Couldn't load your balances.")};
    return CurrencyBalancesLoad{false, wallet.wallet.balances, std::nullopt};
}

const Computed<CurrencyBalancesLoad> currencyBalancesProvider{
    "currencyBalancesProvider", [](Watch& watch) { return currencyBalancesOf(watch.watch(currencyProvider)); }};

const Computed<bool> canAwardProvider{"canAwardProvider", [](Watch& watch) {
    const std::optional<QString> team = watch.watch(activeWorkspaceTeamIdProvider);
    if (!team)
        return false;
    // Nobody awards in their own personal space.
    if (watch.watch(personalTeamIdProvider) == team)
        return false;
    return watch.watch(currencyProvider).wallet.canAward;
}};

const Computed<CurrencyAmounts> unverifiedRewardsProvider{
    "unverifiedRewardsProvider", [](Watch& watch) { return watch.watch(currencyProvider).wallet.pending; }};

} // namespace tolvik
