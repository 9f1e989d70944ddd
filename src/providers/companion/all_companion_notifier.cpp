#include "providers/companion/all_companion_notifier.h"

#include "database/companion/companion_cache_helper.h"
#include "providers/presence/account_switch.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/session/session_services.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/companion/wendo_companion_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/sync/holder_domain.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

void companionNote(const QString& line)
{
    qCDebug(logCategory("companion")).noquote() << line;
}

QCoro::Task<void> companionRefreshDropped(QPointer<AllCompanionNotifier> self)
{
    if (self && !self->isDisposed())
        (void)co_await self->refreshCompanion();
}

} // namespace

// One refresh at a time; callers arriving meanwhile share one further run.
struct AllCompanionNotifier::RefreshLine
{
    bool running = false;
    std::optional<Completer<bool>> queued;
};

CompanionCacheState CompanionCacheState::copyWith(std::optional<std::optional<WendoCompanionState>> companion,
                                                  std::optional<QList<MarketplacePack>> skins) const
{
    CompanionCacheState copy = *this;
    if (companion && *companion)
        copy.companionState = std::move(*companion);
    if (skins)
        copy.ownedSkins = std::move(*skins);
    copy.isLoading = false;
    return copy;
}

AllCompanionNotifier::AllCompanionNotifier(std::function<std::optional<QString>()> userId)
    : AllCompanionNotifier(std::move(userId), Deps{})
{
}

AllCompanionNotifier::AllCompanionNotifier(std::function<std::optional<QString>()> userId, Deps deps)
    : StateNotifier(CompanionCacheState{})
    , _userId(std::move(userId))
    , _service(deps.service)
    , _cache(deps.cache)
    , _registry(deps.registry)
    , _line(std::make_shared<RefreshLine>())
{
    spawn(hydrateFromCache(), "companion.hydrate");
    if (_registry)
        registerHolderDomain(*_registry, QString::fromLatin1(kDomain), SyncPriority::low, false, this,
                             &AllCompanionNotifier::hydrateFromCache, &AllCompanionNotifier::refreshCompanion);

    QPointer<AllCompanionNotifier> self(this);
    _live = refetchOnChange([self]() { return companionRefreshDropped(self); },
                            std::move(deps.events), std::move(deps.onConnect));
}

AllCompanionNotifier::~AllCompanionNotifier()
{
    if (!isDisposed())
        dispose();
}

void AllCompanionNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

void AllCompanionNotifier::resetForAccount()
{
    _refreshFinished = false;
    if (!isDisposed())
        setState(CompanionCacheState{});
}

QCoro::Task<void> AllCompanionNotifier::hydrateFromCache()
{
    QPointer<AllCompanionNotifier> self(this);
    const std::optional<QString> userId = _userId ? _userId() : std::nullopt;
    CompanionCacheHelper* cache = _cache;
    std::optional<WendoCompanionState> cached;
    QList<MarketplacePack> skins;
    if (!cache)
        co_return;
    try {
        cached = co_await cache->getCompanionState();
        // The cache is the session's: gone with it while the first read was out.
        if (!self || self->isDisposed())
            co_return;
        skins = co_await cache->getOwnedSkins();
    } catch (const std::exception& error) {
        companionNote(QStringLiteral("hydration failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // Rows left by another account are not this user's companion.
    if (!userId || (cached && cached->userId != *userId))
        co_return;
    if (!cached && skins.isEmpty())
        co_return;
    // A refresh that already finished showed newer data than the cache holds.
    if (!self || self->isDisposed() || self->_refreshFinished)
        co_return;
    if ((self->_userId ? self->_userId() : std::nullopt) != userId)
        co_return;
    self->setState(self->state().copyWith(cached, std::move(skins)));
}

QCoro::Task<bool> AllCompanionNotifier::refreshCompanion()
{
    std::shared_ptr<RefreshLine> line = _line;
    if (line->running) {
        if (!line->queued)
            line->queued = Completer<bool>();
        const Completer<bool> waiting = *line->queued;
        co_return co_await waiting.task();
    }
    line->running = true;
    QPointer<AllCompanionNotifier> self(this);
    const bool result = co_await refreshOnce(self);
    while (line->queued) {
        Completer<bool> next = *line->queued;
        line->queued.reset();
        next.complete(co_await refreshOnce(self));
    }
    line->running = false;
    co_return result;
}

QCoro::Task<bool> AllCompanionNotifier::refreshOnce(QPointer<AllCompanionNotifier> self)
{
    if (!self || self->isDisposed())
        co_return false;
    WendoCompanionService* service = self->_service;
    CompanionCacheHelper* cache = self->_cache;
    const std::optional<QString> userId = self->_userId ? self->_userId() : std::nullopt;
    std::optional<WendoCompanionState> companion;
    QList<MarketplacePack> skins;
    try {
        if (!service || !cache)
            throw NotSignedInException();
        companion = co_await service->getCompanionState();
        // The service is the session's: gone with it while the first read was out.
        if (!self || self->isDisposed())
            co_return false;
        skins = co_await service->getOwnedAvatarSkins();
    } catch (const std::exception& error) {
        companionNote(QStringLiteral("refresh failed: ") + QString::fromUtf8(error.what()));
        if (self && !self->isDisposed() && self->state().isLoading)
            self->setState(self->state().copyWith());
        co_return false;
    }
    if (!self || self->isDisposed())
        co_return false;
    // Another account signed in while the backend answered: not this user's companion.
    if ((self->_userId ? self->_userId() : std::nullopt) != userId)
        co_return false;
    self->_refreshFinished = true;
    CompanionCacheState fetched;
    fetched.companionState = companion;
    fetched.ownedSkins = skins;
    fetched.isLoading = false;
    self->setState(std::move(fetched));
    try {
        if (companion)
            co_await cache->saveCompanionState(*companion);
        if (!self || self->isDisposed())
            co_return false;
        co_await cache->saveOwnedSkins(std::move(skins));
    } catch (const std::exception& error) {
        companionNote(QStringLiteral("saving failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

namespace {

QCoro::Task<void> companionClearCache(CompanionCacheHelper* cache)
{
    try {
        co_await cache->clearAll();
    } catch (const std::exception& error) {
        companionNote(QStringLiteral("clearing failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

std::function<void()> AllCompanionNotifier::registerAccountSlot(AccountSlots& slots, CompanionCacheHelper& cache)
{
    return slots.add(AccountSlot::CompanionCacheClear,
                     [target = &cache](AccountSlotContext) { return companionClearCache(target); });
}

const Provider<AllCompanionNotifier> allCompanionProvider{"allCompanionProvider", [](StateContainer& container) {
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> guard(&userId);
    AllCompanionNotifier::Deps deps;
    if (AccountSession* session = sessionOf(container))
        deps.cache = &CompanionCacheHelper::of(*session);
    deps.service = sessionServiceOf<WendoCompanionService>(container, [](AccountSession& session) {
        WendoCompanionService::Deps service;
        service.signedInUserId = [id = session.userId()]() -> std::optional<QString> { return id; };
        service.marketplace = &sessionMarketplace(session);
        service.tokens = session.credentials().currentToken;
        return std::make_unique<WendoCompanionService>(std::move(service));
    });
    // The window's account's companion stream, openings and sync; signed out, none.
    if (AccountSession* session = sessionOf(container)) {
        deps.registry = &session->syncRegistry();
        deps.events = inboxStreamTicks(session->inboxRouter(), &ChatInboxRouter::companion);
        deps.onConnect = gatewayOpenings(session->gateway());
    } else {
        deps.onConnect = gatewayNeverConnects();
    }
    auto notifier = std::make_unique<AllCompanionNotifier>([guard, &userId]() -> std::optional<QString> {
        if (!guard || guard->isDisposed())
            return std::nullopt;
        return userId.state();
    }, std::move(deps));
    followSignedInUser(container, notifier.get(),
                       [raw = notifier.get()](const std::optional<QString>& before, const std::optional<QString>& now) {
        // Nothing of the previous account stays on show.
        if (before)
            raw->resetForAccount();
        if (now)
            spawn(raw->hydrateFromCache(), "companion.signIn.hydrate");
    });
    return notifier;
}};

const Computed<CompanionView> companionStateProvider{"companionStateProvider", [](Watch& watch) {
    const CompanionCacheState& state = watch.watch(allCompanionProvider);
    if (state.isLoading)
        return CompanionView{};
    return CompanionView{false, state.companionState};
}};

const Computed<EquippedSkinView> equippedSkinProvider{"equippedSkinProvider", [](Watch& watch) {
    const CompanionCacheState& state = watch.watch(allCompanionProvider);
    if (state.isLoading)
        return EquippedSkinView{true, WendoSkin::defaultSkin()};
    return EquippedSkinView{false, state.companionState ? state.companionState->equippedSkin()
                                                        : WendoSkin::defaultSkin()};
}};

} // namespace tolvik
