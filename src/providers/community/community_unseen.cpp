#include "providers/community/community_unseen.h"

#include "providers/community/community_feed.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/community/community_service.h"
#include "services/community/community_unseen_keys.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

namespace tolvik {

// One workspace and user: what a rebind throws away whole.
struct CommunityUnseenNotifier::Binding
{
    QString teamId;
    QString userId;
    bool countSet = false; // a fetch or a reset set the count: a stored value read later must not win
    std::optional<Completer<void>> inFlight;
    std::function<void()> releaseTopic;
    std::function<void(Json)> sink;
    std::unique_ptr<GatewayCatchUp<Json>> live;
    bool gone = false;
};

CommunityUnseenNotifier::CommunityUnseenNotifier(Deps deps)
    : StateNotifier(0)
    , _deps(std::move(deps))
{
}

CommunityUnseenNotifier::~CommunityUnseenNotifier()
{
    if (!isDisposed())
        dispose();
}

void CommunityUnseenNotifier::onDispose()
{
    unbind();
}

void CommunityUnseenNotifier::unbind()
{
    std::shared_ptr<Binding> binding = std::exchange(_binding, nullptr);
    if (!binding)
        return;
    binding->gone = true;
    if (auto release = std::exchange(binding->releaseTopic, nullptr))
        release();
    if (binding->live)
        binding->live->dispose();
}

void CommunityUnseenNotifier::bind(std::optional<QString> teamId, std::optional<QString> userId)
{
    if (isDisposed())
        return;
    if (_binding && teamId == _binding->teamId && userId == _binding->userId)
        return;
    if (!_binding && (!teamId || !userId) && state() == 0)
        return;
    unbind();
    setState(0);
    if (!teamId || !userId || teamId->isEmpty() || userId->isEmpty())
        return;
    auto binding = std::make_shared<Binding>();
    binding->teamId = *teamId;
    binding->userId = *userId;
    _binding = binding;
    QPointer<CommunityUnseenNotifier> self(this);
    spawn(hydrate(self, binding), "community.unseen.hydrate");
    if (_deps.service) {
        std::weak_ptr<Binding> weak = binding;
        binding->releaseTopic = _deps.service->listenFeed(binding->teamId, [weak](const Json& data) {
            if (auto held = weak.lock(); held && held->sink)
                held->sink(data);
        });
    }
    GatewayCatchUp<Json>::Options options;
    options.catchUpNow = true;
    options.onConnect = _deps.onConnect;
    std::weak_ptr<Binding> weak = binding;
    binding->live = std::make_unique<GatewayCatchUp<Json>>(
        [self, weak](Json event) -> QCoro::Task<void> {
            std::shared_ptr<Binding> held = weak.lock();
            if (!held || !self || CommunityPostEvent::fromJson(event).action != QLatin1String("created"))
                co_return;
            co_await self->refreshCount();
        },
        [self]() -> QCoro::Task<void> {
            if (self && !self->isDisposed())
                co_await self->refreshCount();
        },
        [weak](std::function<void(Json)> sink) -> std::function<void()> {
            if (auto held = weak.lock())
                held->sink = std::move(sink);
            return [weak] {
                if (auto held = weak.lock())
                    held->sink = nullptr;
            };
        },
        std::move(options));
}

QCoro::Task<void> CommunityUnseenNotifier::hydrate(QPointer<CommunityUnseenNotifier> self, std::shared_ptr<Binding> binding)
{
    if (!self || !self->_deps.prefs)
        co_return;
    const QString key = communityUnseenCountKey(binding->userId, binding->teamId);
    std::optional<qint64> stored;
    try {
        if (self->_deps.readStored)
            stored = co_await self->_deps.readStored(key);
        else
            stored = self->_deps.prefs->getInt(key);
    } catch (const std::exception& error) {
        qCDebug(logCategory("community")) << "reading the unseen count failed:" << error.what();
        co_return;
    }
    if (!self || self->isDisposed() || binding->gone || binding->countSet || !stored)
        co_return;
    self->setState(*stored);
}

QCoro::Task<void> CommunityUnseenNotifier::refreshCount()
{
    std::shared_ptr<Binding> binding = _binding;
    if (!binding || isDisposed())
        co_return;
    if (binding->inFlight) {
        const Completer<void> running = *binding->inFlight;
        co_await running.task();
        co_return;
    }
    Completer<void> running;
    binding->inFlight = running;
    co_await fetch(QPointer<CommunityUnseenNotifier>(this), binding);
    binding->inFlight.reset();
    running.complete();
}

QCoro::Task<void> CommunityUnseenNotifier::fetch(QPointer<CommunityUnseenNotifier> self, std::shared_ptr<Binding> binding)
{
    if (!self || !self->_deps.service || !self->_deps.prefs || !self->_deps.clock)
        co_return;
    Preferences* prefs = self->_deps.prefs;
    const std::optional<QString> seenText = prefs->getString(communityLastSeenKey(binding->userId, binding->teamId));
    const std::optional<Instant> seen = seenText ? parseIsoLenient(*seenText) : std::nullopt;
    const Instant since = seen.value_or(self->_deps.clock->now().plusMicros(-kFirstWindowSeconds * 1000000));
    qint64 count = 0;
    try {
        count = co_await self->_deps.service->getUnseenCount(binding->teamId, since);
    } catch (const std::exception& error) {
        qCDebug(logCategory("community")) << "the unseen count was not fetched:" << error.what();
        co_return;
    }
    if (!self || self->isDisposed() || binding->gone)
        co_return;
    binding->countSet = true;
    self->setState(count);
    prefs->setInt(communityUnseenCountKey(binding->userId, binding->teamId), count);
}

void CommunityUnseenNotifier::markSeen()
{
    if (isDisposed() || !_binding)
        return;
    _binding->countSet = true;
    setState(0);
    if (!_deps.prefs || !_deps.clock)
        return;
    _deps.prefs->setString(communityLastSeenKey(_binding->userId, _binding->teamId),
                           formatWireTime(_deps.clock->now()));
    _deps.prefs->setInt(communityUnseenCountKey(_binding->userId, _binding->teamId), 0);
}

const Provider<CommunityUnseenNotifier> communityUnseenProvider{"communityUnseenProvider", [](StateContainer& container) {
    CommunityUnseenNotifier::Deps deps;
    if (ProcessContext* process = container.process()) {
        deps.prefs = &process->preferences;
        deps.clock = &process->clock;
    }
    if (AccountSession* session = sessionOf(container)) {
        deps.service = &CommunityService::of(*session);
        deps.onConnect = gatewayOpenings(session->gateway());
    } else {
        deps.onConnect = gatewayNeverConnects();
    }
    auto unseen = std::make_unique<CommunityUnseenNotifier>(std::move(deps));
    CommunityUnseenNotifier* raw = unseen.get();
    auto& workspace = container.read(communityWorkspaceProvider);
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> workspaceGuard(&workspace);
    QPointer<StateNotifierBase> userGuard(&userId);
    auto rebind = [raw, &workspace, &userId, workspaceGuard, userGuard] {
        if (!workspaceGuard || !userGuard || workspaceGuard->isDisposed() || userGuard->isDisposed())
            return;
        const CommunityWorkspace& now = workspace.state();
        raw->bind(now.personal ? std::nullopt : now.teamId, userId.state());
    };
    QObject::connect(&workspace, &StateNotifierBase::changed, raw, rebind);
    QObject::connect(&userId, &StateNotifierBase::changed, raw, rebind);
    rebind();
    return unseen;
}};

} // namespace tolvik
