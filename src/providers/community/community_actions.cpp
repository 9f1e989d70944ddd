#include "providers/community/community_actions.h"

#include "providers/auth/auth_notifier.h"
#include "providers/community/community_feed.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/json/json_read.h"

#include <QLoggingCategory>
#include <QPointer>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(communityActionsLog, "tolvik.community.actions")

BackendApiException communitySignedOut()
{
    return BackendApiException(std::nullopt, QStringLiteral("not_authenticated"), QStringLiteral("You are signed out."));
}

} // namespace

CommunityNotifier::CommunityNotifier(Deps deps)
    : StateNotifier(CommunityState{})
    , _deps(std::move(deps))
{
}

QList<AllCommunityNotifier*> CommunityNotifier::liveFeeds() const
{
    QList<AllCommunityNotifier*> out;
    if (!_deps.open)
        return out;
    for (AllCommunityNotifier* feed : _deps.open->live()) {
        if (feed && !feed->isDisposed())
            out.append(feed);
    }
    return out;
}

void CommunityNotifier::show(const CommunityPost& post)
{
    for (AllCommunityNotifier* feed : liveFeeds()) {
        if (feed->teamId() == post.teamId)
            feed->insertPost(post);
        else if (feed->teamId() && post.teamId)
            spawn(feed->refreshFeed(), "community.show.refresh");
    }
}

void CommunityNotifier::patch(const QString& postId, const std::function<CommunityPost(const CommunityPost&)>& change)
{
    for (AllCommunityNotifier* feed : liveFeeds())
        feed->patchPost(postId, change);
}

void CommunityNotifier::refreshHolding(const QString& postId)
{
    for (AllCommunityNotifier* feed : liveFeeds()) {
        if (feed->state().holdsPost(postId))
            spawn(feed->refreshFeed(), "community.refreshHolding");
    }
}

QCoro::Task<std::optional<CommunityPost>> CommunityNotifier::createPost(CommunityPostDraft draft)
{
    QPointer<CommunityNotifier> self(this);
    setState(CommunityState{true, std::nullopt});
    CommunityPost created;
    try {
        if (!_deps.service)
            throw communitySignedOut();
        created = co_await _deps.service->createPost(std::move(draft));
    } catch (const BackendApiException& refused) {
        if (self && !self->isDisposed())
            self->setState(CommunityState{false, refused.message()});
        co_return std::nullopt;
    }
    if (!self || self->isDisposed())
        co_return created;
    const Author author = self->_deps.author ? self->_deps.author() : Author{};
    CommunityPost shown = created.copyWith({.authorDisplayName = author.displayName, .authorAvatarUrl = author.avatarUrl});
    self->show(shown);
    self->setState(CommunityState{});
    co_return shown;
}

QCoro::Task<std::optional<QString>> CommunityNotifier::updatePost(QString postId, QString body, QString title)
{
    QPointer<CommunityNotifier> self(this);
    setState(CommunityState{true, std::nullopt});
    CommunityPost updated;
    try {
        if (!_deps.service)
            throw communitySignedOut();
        updated = co_await _deps.service->updatePost(postId, std::move(body), std::move(title));
    } catch (const BackendApiException& refused) {
        if (self && !self->isDisposed())
            self->setState(CommunityState{false, refused.message()});
        co_return refused.message();
    }
    if (!self || self->isDisposed())
        co_return std::nullopt;
    self->patch(postId, [&updated](const CommunityPost& post) {
        return post.copyWith({.title = updated.title, .body = updated.body, .tags = updated.tags});
    });
    self->setState(CommunityState{});
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CommunityNotifier::deletePost(CommunityPost post)
{
    QList<QPointer<AllCommunityNotifier>> holding;
    for (AllCommunityNotifier* feed : liveFeeds()) {
        if (feed->state().holdsPost(post.id))
            holding.append(feed);
    }
    for (const QPointer<AllCommunityNotifier>& feed : std::as_const(holding))
        feed->removePost(post.id);
    try {
        if (!_deps.service)
            throw communitySignedOut();
        co_await _deps.service->deletePost(post.id);
    } catch (const BackendApiException& refused) {
        // The post comes back where it still exists.
        for (const QPointer<AllCommunityNotifier>& feed : std::as_const(holding)) {
            if (feed && !feed->isDisposed())
                spawn(feed->refreshFeed(), "community.delete.refused");
        }
        co_return refused.message();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CommunityNotifier::restorePost(CommunityPost post)
{
    QPointer<CommunityNotifier> self(this);
    try {
        if (!_deps.service)
            throw communitySignedOut();
        (void)co_await _deps.service->restorePost(post.id);
    } catch (const BackendApiException& refused) {
        co_return refused.message();
    }
    if (self && !self->isDisposed())
        self->show(post);
    co_return std::nullopt;
}

QCoro::Task<bool> CommunityNotifier::toggleLike(CommunityPost post)
{
    QPointer<CommunityNotifier> self(this);
    const bool wanted = !post.isLikedByMe;
    patch(post.id, [wanted](const CommunityPost& shown) {
        const qint64 count = wanted ? shown.likeCount + 1 : std::max<qint64>(0, shown.likeCount - 1);
        return shown.copyWith({.likeCount = count, .isLikedByMe = wanted});
    });
    CommunityLikeResult answer;
    try {
        if (!_deps.service)
            throw communitySignedOut();
        answer = co_await _deps.service->setLike(post.id, wanted);
    } catch (const BackendApiException&) {
        if (self && !self->isDisposed()) {
            self->patch(post.id, [&post](const CommunityPost& shown) {
                return shown.copyWith({.likeCount = post.likeCount, .isLikedByMe = post.isLikedByMe});
            });
        }
        co_return false;
    }
    if (self && !self->isDisposed()) {
        self->patch(post.id, [&answer](const CommunityPost& shown) {
            return shown.copyWith({.likeCount = answer.likeCount, .isLikedByMe = answer.liked});
        });
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> CommunityNotifier::boostPost(QString postId, qint64 amount)
{
    QPointer<CommunityNotifier> self(this);
    CommunityBoostResult answer;
    try {
        if (!_deps.service)
            throw communitySignedOut();
        answer = co_await _deps.service->boostPost(postId, amount);
    } catch (const BackendApiException& refused) {
        co_return refused.message();
    }
    if (self && !self->isDisposed()) {
        self->patch(postId, [&answer](const CommunityPost& shown) {
            return shown.copyWith({.boostCount = answer.boostCount});
        });
    }
    co_return std::nullopt;
}

QCoro::Task<Json> CommunityNotifier::bounty(QCoro::Task<Json> call, QString postId)
{
    QPointer<CommunityNotifier> self(this);
    Json answer = co_await std::move(call);
    const bool refused = JsonRead::boolean(answer, "success") == false;
    if (!refused && self && !self->isDisposed())
        self->refreshHolding(postId);
    co_return answer;
}

QCoro::Task<Json> CommunityNotifier::claimBounty(QString postId)
{
    if (!_deps.service)
        co_return Json{{"success", false}, {"error", communitySignedOut().message()}};
    co_return co_await bounty(_deps.service->claimBounty(postId), postId);
}

QCoro::Task<Json> CommunityNotifier::completeBounty(QString postId, bool satisfied)
{
    if (!_deps.service)
        co_return Json{{"success", false}, {"error", communitySignedOut().message()}};
    co_return co_await bounty(_deps.service->completeBounty(postId, satisfied), postId);
}

QCoro::Task<CommunityNotifier::PostLookup> CommunityNotifier::readPost(QString postId)
{
    PostLookup lookup;
    if (!_deps.service) {
        lookup.failed = true;
        co_return lookup;
    }
    try {
        lookup.post = co_await _deps.service->getPost(postId);
    } catch (...) {
        lookup.failure = std::current_exception();
        logCaughtFailure(communityActionsLog(), "reading a linked post", QtInfoMsg);
        lookup.failed = true;
    }
    co_return lookup;
}

const Provider<CommunityNotifier> communityNotifierProvider{"communityNotifierProvider", [](StateContainer& container) {
    CommunityNotifier::Deps deps;
    if (AccountSession* session = sessionOf(container)) {
        deps.service = &CommunityService::of(*session);
        deps.open = &CommunityOpenFeeds::of(*session);
    }
    QPointer<StateContainer> window(&container);
    deps.author = [window]() -> CommunityNotifier::Author {
        if (!window)
            return {};
        const AppAuthState& auth = window->read(authProvider).state();
        if (!auth.user)
            return {};
        return {auth.user->displayName, auth.user->avatarUrl};
    };
    return std::make_unique<CommunityNotifier>(std::move(deps));
}};

const Computed<QList<PostAudience>> pulseAudiencesProvider{"pulseAudiencesProvider", [](Watch& watch) {
    const CommunityWorkspace workspace = watch.watch(communityWorkspaceProvider);
    QList<PostAudience> audiences;
    if (workspace.personal) {
        audiences.append({std::nullopt, QStringLiteral("Public"), QStringLiteral("Everyone on Tolvik can read this"),
                          QStringLiteral("Everyone on Tolvik")});
        return audiences;
    }
    if (!workspace.teamId)
        return audiences;
    audiences.append({workspace.teamId, QStringLiteral("Everyone at ") + workspace.name,
                      QStringLiteral("Everyone at ") + workspace.name + QStringLiteral(" can read this"), std::nullopt});
    for (const GroupSummary& group : watch.watch(myPulseGroupsProvider)) {
        const qsizetype members = group.members.size();
        audiences.append({group.id, group.name, QStringLiteral("The ") + group.name + QStringLiteral(" group can read this"),
                          members == 1 ? QStringLiteral("1 person") : QString::number(members) + QStringLiteral(" people")});
    }
    return audiences;
}};

namespace {
Q_LOGGING_CATEGORY(communityRefusalLog, "tolvik.community.calls")
} // namespace

const Computed<CommunityService*> communityServiceProvider{"communityServiceProvider", [](Watch& watch) -> CommunityService* {
    AccountSession* session = watch.watch(accountSessionProvider);
    return session ? &CommunityService::of(*session) : nullptr;
}};

QString communityRefusalText(const std::exception_ptr& failure, const QString& fallback)
{
    if (const auto* refused = failureAs<BackendApiException>(failure))
        return refused->message().isEmpty() ? fallback : refused->message();
    logStoredFailure(communityRefusalLog(), "a community call", failure);
    return fallback;
}

const Provider<ValueNotifier<CommunityPostDraftText>> communityPostDraftProvider{
    "communityPostDraftProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<CommunityPostDraftText>>(); }};

} // namespace tolvik
