#include "providers/sharing/share_providers.h"

#include "database/sharing/share_cache_helper.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/session/account_session_provider.h"
#include "providers/session/session_dio.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_response.h"
#include "services/documents/pending_document_creates.h"
#include "services/sharing/share_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"

#include <QLoggingCategory>
#include <QPointer>

#include <stdexcept>

namespace tolvik {

Q_LOGGING_CATEGORY(lcShareProviders, "tolvik.sharing.providers")

namespace {

std::shared_ptr<ShareService> shareProvidersService(StateContainer& container)
{
    return container.read(shareServiceProvider).state();
}

QString shareProvidersErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

void shareProvidersWarn(const QString& text)
{
    qCWarning(lcShareProviders).noquote() << text;
}

std::optional<int> shareProvidersStatusOf(const std::exception_ptr& failure)
{
    // Anything but an HTTP failure has no status.
    if (const DioException* dio = failureAs<DioException>(failure))
        return dio->response() ? std::optional<int>(dio->response()->status) : std::nullopt;
    if (const BackendApiException* refusal = failureAs<BackendApiException>(failure))
        return refusal->status();
    return std::nullopt;
}

// Whether the holder an operation started on is still there to show its answer.
bool shareHolderStays(const QPointer<ShareNotifier>& holder)
{
    return holder && !holder->isDisposed();
}

} // namespace

LinkShareState linkStateOf(const QList<Share>& shares)
{
    for (const Share& share : shares) {
        if (share.targetType == TargetType::Link)
            return LinkShareState{true, share.linkToken, share.permission, share.linkRequiresAuth};
    }
    return LinkShareState::disabled();
}

// Keeps the holder alive (one listener) while an operation runs.
class ShareNotifier::Hold
{
public:
    explicit Hold(ShareNotifier* holder)
        : _holder(holder), _connection(QObject::connect(holder, &StateNotifierBase::changed, holder, [] {}))
    {
    }
    ~Hold()
    {
        if (_holder)
            QObject::disconnect(_connection);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    QPointer<ShareNotifier> _holder;
    QMetaObject::Connection _connection;
};

ShareNotifier::ShareNotifier(StateContainer& container, QString resourceId, ResourceType resourceType)
    : StateNotifier(ShareState{}), _container(&container), _resourceId(std::move(resourceId)),
      _resourceType(resourceType)
{
    listen(container.read(shareUserIdProvider), this, [this](const std::optional<QString>&) { restart(); });
    spawn(load(_generation), "sharing.load");
}

std::shared_ptr<ShareService> ShareNotifier::service() const
{
    return shareProvidersService(*_container);
}

QCoro::Task<QList<AboveItem>> ShareNotifier::workAbove(QStringList teamIds, std::optional<TeamScope> teamScope,
                                                       QStringList userIds) const
{
    const std::shared_ptr<ShareService> shares = service();
    co_return co_await shares->getWorkAbove(_resourceType, _resourceId, std::move(teamIds), teamScope,
                                            std::move(userIds));
}

QCoro::Task<void> ShareNotifier::shareWorkAbove(AboveItem item, Share grant) const
{
    if (!grant.targetId)
        co_return;
    const std::shared_ptr<ShareService> shares = service();
    const std::optional<TeamScope> scope =
        grant.targetType == TargetType::Team ? std::optional<TeamScope>(grant.targetScope) : std::nullopt;
    co_await shares->createShare(SharePermission::View, item.resourceId, item.resourceType, *grant.targetId,
                                 grant.targetType, scope, false, grant.id);
}

QCoro::Task<RoomShareResult> ShareNotifier::postToRoom(QString messageId, QString roomId) const
{
    const std::shared_ptr<ShareService> shares = service();
    co_return co_await shares->shareToRoom(std::move(messageId), _resourceId, _resourceType, std::move(roomId));
}

void ShareNotifier::restart()
{
    ++_generation;
    setState(ShareState{});
    spawn(load(_generation), "sharing.load");
}

void ShareNotifier::putBack(const QList<Share>& shares)
{
    update([&](ShareState s) {
        s.shares = shares;
        s.linkState = linkStateOf(shares);
        return s;
    });
}

void ShareNotifier::notifySharesMutated()
{
    ValueNotifier<int>& counter = _container->read(sharesMutationCounterProvider);
    counter.setState(counter.state() + 1);
    if (_resourceType == ResourceType::Entity)
        return;
    const auto summary = shareSummaryProvider(ShareResourceKey{_resourceId, _resourceType});
    if (_container->contains(summary))
        _container->read(summary).refreshNow();
}

QCoro::Task<void> ShareNotifier::reloadAfterChange(quint64 generation)
{
    QPointer<ShareNotifier> self(this);
    if (_generation != generation)
        co_return;
    co_await load(generation);
    if (self && !self->isDisposed() && self->_generation == generation)
        self->notifySharesMutated();
}

QCoro::Task<void> ShareNotifier::loadShares()
{
    Hold hold(this);
    co_await load(_generation);
}

QCoro::Task<void> ShareNotifier::load(quint64 generation)
{
    QPointer<ShareNotifier> self(this);
    update([](ShareState s) {
        s.isLoading = true;
        s.error.reset();
        return s;
    });
    QList<Share> shares;
    std::optional<QString> failure;
    try {
        shares = co_await service()->getSharesForResource(_resourceType, _resourceId);
    } catch (const std::exception& error) {
        failure = shareProvidersErrorText(error);
    }
    if (!self || self->isDisposed() || _generation != generation)
        co_return;
    update([&](ShareState s) {
        s.isLoading = false;
        if (failure) {
            s.error = failure;
        } else {
            s.linkState = linkStateOf(shares);
            s.shares = std::move(shares);
            s.loaded = true;
        }
        return s;
    });
}

QCoro::Task<std::optional<Share>> ShareNotifier::createShare(SharePermission permission, QString targetId,
                                                             std::optional<TeamScope> targetScope,
                                                             TargetType targetType, bool cascadePlanning)
{
    Hold hold(this);
    QPointer<ShareNotifier> self(this);
    const quint64 generation = _generation;
    std::optional<Share> made;
    std::exception_ptr failure;
    try {
        made = co_await service()->createShare(permission, _resourceId, _resourceType, targetId, targetType,
                                              targetScope, cascadePlanning);
    } catch (...) {
        failure = std::current_exception();
    }
    // The window closed or its holders were rebuilt meanwhile: the grant is made, there is no list to show.
    if (!shareHolderStays(self)) {
        if (failure)
            std::rethrow_exception(failure);
        co_return made;
    }
    if (failure) {
        if (_generation == generation)
            co_await load(generation);
        std::rethrow_exception(failure);
    }
    co_await reloadAfterChange(generation);
    co_return made;
}

QCoro::Task<void> ShareNotifier::removeShare(QString shareId, std::optional<QString> asUserId)
{
    Hold hold(this);
    QPointer<ShareNotifier> self(this);
    const quint64 generation = _generation;
    const QList<Share> before = state().shares;
    QList<Share> without = before;
    without.removeIf([&](const Share& share) { return share.id == shareId; });
    update([&](ShareState s) {
        s.shares = without;
        return s;
    });
    try {
        co_await service()->deleteShare(shareId, asUserId);
    } catch (...) {
        if (shareHolderStays(self) && _generation == generation)
            putBack(before);
        throw;
    }
    if (!shareHolderStays(self))
        co_return;
    co_await reloadAfterChange(generation);
}

QCoro::Task<void> ShareNotifier::updatePermission(QString shareId, SharePermission permission)
{
    Hold hold(this);
    const quint64 generation = _generation;
    const QList<Share> before = state().shares;
    const auto found = std::find_if(before.begin(), before.end(), [&](const Share& s) { return s.id == shareId; });
    if (found == before.end() || found->permission == permission)
        co_return;
    QList<Share> changed = before;
    changed[std::distance(before.begin(), found)].permission = permission;
    update([&](ShareState s) {
        s.shares = changed;
        return s;
    });
    QPointer<ShareNotifier> self(this);
    try {
        co_await service()->updateShare(shareId, permission);
    } catch (...) {
        if (shareHolderStays(self) && _generation == generation) {
            putBack(before);
            spawn(load(generation), "sharing.reload");
        }
        throw;
    }
    if (shareHolderStays(self) && _generation == generation)
        notifySharesMutated();
}

QCoro::Task<void> ShareNotifier::setLink(bool enabled, std::optional<SharePermission> permission)
{
    Hold hold(this);
    const quint64 generation = _generation;
    const LinkShareState link = state().linkState;
    const SharePermission chosen = permission.value_or(link.permission.value_or(SharePermission::View));
    const QList<Share> before = state().shares;
    QList<Share> shown;
    for (Share share : before) {
        if (share.targetType == TargetType::Link) {
            if (!enabled)
                continue;
            share.permission = chosen;
        }
        shown.append(std::move(share));
    }
    update([&](ShareState s) {
        s.shares = shown;
        s.linkState = enabled ? LinkShareState{true, link.linkToken, chosen, link.requiresAuth}
                              : LinkShareState::disabled();
        return s;
    });
    const bool requiresAuth = link.enabled && link.requiresAuth ? *link.requiresAuth : false;
    QPointer<ShareNotifier> self(this);
    try {
        co_await service()->toggleLinkShare(enabled, chosen, requiresAuth, _resourceId, _resourceType);
    } catch (...) {
        if (shareHolderStays(self) && _generation == generation)
            putBack(before);
        throw;
    }
    if (!shareHolderStays(self))
        co_return;
    co_await reloadAfterChange(generation);
}

QCoro::Task<QList<Share>> ShareNotifier::clear()
{
    Hold hold(this);
    QPointer<ShareNotifier> self(this);
    const quint64 generation = _generation;
    QList<Share> removed = co_await service()->clearShares(_resourceType, _resourceId);
    if (!shareHolderStays(self))
        co_return removed;
    co_await reloadAfterChange(generation);
    co_return removed;
}

QCoro::Task<int> ShareNotifier::restore(QList<Share> shares)
{
    Hold hold(this);
    QPointer<ShareNotifier> self(this);
    const quint64 generation = _generation;
    // Taken before the first wait: the grants go back for the account that removed them even when
    // the window closes meanwhile.
    const std::shared_ptr<ShareService> grants = service();
    const QString resourceId = _resourceId;
    const ResourceType resourceType = _resourceType;
    int failures = 0;
    for (const Share& share : shares) {
        try {
            if (share.targetType == TargetType::Link) {
                co_await grants->toggleLinkShare(true, share.permission, share.linkRequiresAuth, resourceId,
                                                 resourceType);
            } else if (!share.targetId) {
                continue;
            } else {
                const bool scoped = share.targetType == TargetType::Team || share.targetType == TargetType::Room;
                co_await grants->createShare(share.permission, resourceId, resourceType, *share.targetId,
                                             share.targetType,
                                             scoped ? std::optional<TeamScope>(share.targetScope) : std::nullopt);
            }
        } catch (const std::exception& error) {
            ++failures;
            shareProvidersWarn(QStringLiteral("restoring a grant failed: %1").arg(shareProvidersErrorText(error)));
        }
    }
    if (!shareHolderStays(self))
        co_return failures;
    co_await reloadAfterChange(generation);
    co_return failures;
}

SharedWithMeNotifier::SharedWithMeNotifier(StateContainer& container, std::optional<ResourceType> resourceType)
    : StateNotifier(SharedWithMeState{}), _container(&container), _resourceType(resourceType)
{
    const auto again = [this](const auto&) {
        setState(SharedWithMeState{});
        spawn(load(), "sharing.sharedWithMe");
    };
    listen(container.read(sharesMutationCounterProvider), this, again);
    listen(container.read(shareUserIdProvider), this, again);
    spawn(load(), "sharing.sharedWithMe");
}

QCoro::Task<void> SharedWithMeNotifier::load()
{
    co_await loadAs(++_generation, _container->read(shareUserIdProvider).state());
}

QCoro::Task<void> SharedWithMeNotifier::loadAs(quint64 generation, std::optional<QString> userId)
{
    QPointer<SharedWithMeNotifier> self(this);
    const std::function<bool()> alive = [&] { return self && !self->isDisposed() && self->_generation == generation; };
    if (!userId) {
        setState(SharedWithMeState{false, {}, {}});
        co_return;
    }
    ShareCacheHelper* helper = _container->read(shareCacheProvider).state();
    if (!helper) {
        // Signed out.
        setState(SharedWithMeState{false, {}, {}});
        co_return;
    }
    ShareCacheHelper& cache = *helper;
    bool showedCache = false;
    try {
        QList<Share> cached = co_await cache.getShares(_resourceType);
        if (!alive())
            co_return;
        setState(SharedWithMeState{false, std::move(cached), {}});
        showedCache = true;
    } catch (const std::exception& error) {
        shareProvidersWarn(QStringLiteral("reading shared grants failed: %1").arg(shareProvidersErrorText(error)));
        if (!alive())
            co_return;
    }
    QList<Share> fetched;
    try {
        fetched = co_await shareProvidersService(*_container)->getSharedWithMe(_resourceType);
    } catch (...) {
        if (alive() && !showedCache)
            setState(SharedWithMeState{false, {}, std::current_exception()});
        co_return;
    }
    // A holder let go meanwhile (another account) stores nothing: its cache may be gone.
    if (!alive())
        co_return;
    // A failed save does not hide a fetch that succeeded.
    try {
        co_await cache.saveShares(_resourceType, fetched);
    } catch (const std::exception& error) {
        shareProvidersWarn(QStringLiteral("saving shared grants failed: %1").arg(shareProvidersErrorText(error)));
    }
    if (alive())
        setState(SharedWithMeState{false, std::move(fetched), {}});
}

QString shareSummaryCacheKey(const std::optional<QString>& userId, const ShareResourceKey& key)
{
    if (!userId)
        return {};
    return QStringLiteral("share_summary_v1_%1_%2_%3").arg(*userId, wireValue(key.second), key.first);
}

namespace {

CachedLinkedWorkNotifier<ShareSummary>::Fetch shareSummaryFetchOf(StateContainer* container, ShareResourceKey key,
                                                                    std::shared_ptr<bool> refused)
{
    return [container, key, refused]() -> QCoro::Task<Json> {
        // A page still being made has no shares to tell of yet: read once it exists.
        QPointer<StateContainer> window(container);
        if (AccountSession* session = key.second == ResourceType::Document ? sessionOf(*container) : nullptr) {
            PendingDocumentCreates& creates = PendingDocumentCreates::of(*session);
            if (creates.isCreating(key.first)) {
                const bool made = co_await creates.settled(key.first);
                if (!window || !made)
                    throw std::runtime_error("the page was not made");
            }
        }
        try {
            const ShareSummary summary =
                co_await shareProvidersService(*container)->getShareSummary(key.second, key.first);
            co_return summary.toJson();
        } catch (...) {
            if (shareProvidersStatusOf(std::current_exception()) == 403)
                *refused = true;
            throw;
        }
    };
}

} // namespace

ShareSummaryNotifier::ShareSummaryNotifier(StateContainer& container, ShareResourceKey key,
                                           LinkedWorkReconnectHook reconnect)
    : CachedLinkedWorkNotifier<ShareSummary>(
          shareSummaryCacheKey(container.read(shareUserIdProvider).state(), key), {},
          [](const Json& json) { return ShareSummary::fromJson(json); }, container.read(shareUserIdProvider).state(),
          {}, std::move(reconnect)),
      _container(&container), _key(std::move(key)), _refused(std::make_shared<bool>(false))
{
    setFetch(shareSummaryFetchOf(_container, _key, _refused));
    listen(container.read(shareUserIdProvider), this, [this](const std::optional<QString>& userId) {
        _refused = std::make_shared<bool>(false);
        setFetch(shareSummaryFetchOf(_container, _key, _refused));
        restartFor(shareSummaryCacheKey(userId, _key), userId);
    });
    start();
}

void ShareSummaryNotifier::refreshNow()
{
    if (*_refused)
        return;
    CachedLinkedWorkNotifier<ShareSummary>::refreshNow();
}

void ShareNotifier::showForPreview(ShareState shown)
{
    ++_generation;
    setState(std::move(shown));
}

void ShareSummaryNotifier::showForPreview(std::optional<ShareSummary> summary, bool failed)
{
    setState(CachedLinkedWork<ShareSummary>{std::move(summary), failed});
}

void ShareSummaryNotifier::apply(const std::function<ShareSummary(const ShareSummary&)>& change)
{
    if (!state().data)
        return;
    showItem(change(*state().data));
}

const Computed<std::optional<QString>> shareUserIdProvider{
    "shareUserIdProvider", [](Watch& w) { return w.watch(teamsUserProvider); }};

const FamilyProvider<ShareNotifier, ShareResourceKey> shareProvider{
    "shareProvider",
    [](StateContainer& c, const ShareResourceKey& key) { return std::make_unique<ShareNotifier>(c, key.first, key.second); },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<SharedWithMeNotifier, std::optional<ResourceType>> sharedWithMeProvider{
    "sharedWithMeProvider", [](StateContainer& c, const std::optional<ResourceType>& type) {
        return std::make_unique<SharedWithMeNotifier>(c, type);
    }};

const FamilyProvider<ShareSummaryNotifier, ShareResourceKey> shareSummaryProvider{
    "shareSummaryProvider",
    [](StateContainer& c, const ShareResourceKey& key) {
        return std::make_unique<ShareSummaryNotifier>(c, key, accountReconnectsOf(c));
    },
    FamilyOptions{.autoDispose = true}};

const Provider<ValueNotifier<std::shared_ptr<ShareService>>> shareServiceProvider{
    "shareServiceProvider", [](StateContainer& c) {
        // Read so the next account gets a service of its own, speaking with its tokens.
        AccountSession* session = sessionOf(c);
        return std::make_unique<ValueNotifier<std::shared_ptr<ShareService>>>(
            std::make_shared<ShareService>(session ? sessionDio(*session) : nullptr));
    }};

const Provider<ValueNotifier<ShareCacheHelper*>> shareCacheProvider{
    "shareCacheProvider",
    [](StateContainer& c) {
        AccountSession* session = sessionOf(c);
        return std::make_unique<ValueNotifier<ShareCacheHelper*>>(session ? &ShareCacheHelper::of(*session) : nullptr);
    }};

const Provider<ValueNotifier<int>> sharesMutationCounterProvider{
    "sharesMutationCounterProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

bool ShareNotifier::isAlreadyShared(const std::exception& error)
{
    const auto* refusal = dynamic_cast<const DioException*>(&error);
    return refusal && refusal->response() && refusal->response()->status == 409;
}

} // namespace tolvik
