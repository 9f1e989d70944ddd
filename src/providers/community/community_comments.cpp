#include "providers/community/community_comments.h"

#include "providers/community/community_actions.h"
#include "providers/state/state_container.h"
#include "services/community/community_service.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QSet>

#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(communityCommentsLog, "tolvik.community.comments")

bool sameComment(const CommunityComment& a, const CommunityComment& b)
{
    return a == b && a.userId == b.userId && a.parentCommentId == b.parentCommentId && a.createdAt == b.createdAt
           && a.updatedAt == b.updatedAt && a.authorDisplayName == b.authorDisplayName;
}

} // namespace

bool CommunityCommentsState::operator==(const CommunityCommentsState& other) const
{
    return nextCursor == other.nextCursor && loading == other.loading && loadFailed == other.loadFailed
           && loadingMore == other.loadingMore && sending == other.sending
           && std::equal(comments.begin(), comments.end(), other.comments.begin(), other.comments.end(), sameComment);
}

CommunityComments::CommunityComments(QString postId, CommunityService* service)
    : StateNotifier(CommunityCommentsState{}), _postId(std::move(postId)), _service(service)
{
}

QCoro::Task<void> CommunityComments::load()
{
    const AliveGuard alive = _alive.guard();
    std::optional<CommunityPage<CommunityComment>> page;
    if (_service) {
        try {
            page = co_await _service->getComments(_postId, std::nullopt);
        } catch (...) {
            logCaughtFailure(communityCommentsLog(), "loading comments", QtInfoMsg);
        }
    }
    if (!alive || isDisposed())
        co_return;
    CommunityCommentsState next = state();
    next.loading = false;
    if (page) {
        // A reload starts again from the first page and its cursor.
        next.comments = page->items;
        next.nextCursor = page->nextCursor;
        next.loadFailed = false;
    } else {
        next.loadFailed = next.comments.isEmpty();
    }
    setState(std::move(next));
}

QCoro::Task<bool> CommunityComments::loadMore()
{
    if (!state().nextCursor || state().loadingMore)
        co_return true;
    const AliveGuard alive = _alive.guard();
    const QString cursor = *state().nextCursor;
    update([](CommunityCommentsState s) {
        s.loadingMore = true;
        return s;
    });
    std::optional<CommunityPage<CommunityComment>> page;
    try {
        if (_service)
            page = co_await _service->getComments(_postId, cursor);
    } catch (...) {
        logCaughtFailure(communityCommentsLog(), "loading more comments", QtInfoMsg);
    }
    if (!alive || isDisposed())
        co_return false;
    CommunityCommentsState next = state();
    next.loadingMore = false;
    if (page) {
        QSet<QString> listed;
        for (const CommunityComment& comment : std::as_const(next.comments))
            listed.insert(comment.id);
        for (const CommunityComment& comment : page->items) {
            if (!listed.contains(comment.id)) {
                listed.insert(comment.id);
                next.comments.append(comment);
            }
        }
        next.nextCursor = page->nextCursor;
    }
    setState(std::move(next));
    co_return page.has_value();
}

void CommunityComments::showFirstPage(const QList<CommunityComment>& comments, std::optional<QString> nextCursor)
{
    update([&](CommunityCommentsState s) {
        s.loading = false;
        s.loadFailed = false;
        s.nextCursor = std::move(nextCursor);
        s.comments = comments;
        return s;
    });
}

void CommunityComments::put(const CommunityComment& comment)
{
    if (isDisposed())
        return;
    update([&](CommunityCommentsState s) {
        for (CommunityComment& listed : s.comments) {
            if (listed.id == comment.id)
                listed = comment;
        }
        return s;
    });
}

QCoro::Task<std::optional<QString>> CommunityComments::trash(QString commentId)
{
    if (!_service)
        co_return QStringLiteral("Couldn't delete the comment");
    const AliveGuard alive = _alive.guard();
    std::optional<CommunityComment> trashed;
    std::optional<QString> refused;
    try {
        trashed = co_await _service->trashComment(commentId);
    } catch (...) {
        refused = communityRefusalText(std::current_exception(), QStringLiteral("Couldn't delete the comment"));
    }
    if (refused)
        co_return refused;
    if (alive)
        put(*trashed);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CommunityComments::restore(QString commentId)
{
    if (!_service)
        co_return QStringLiteral("Couldn't restore the comment");
    const AliveGuard alive = _alive.guard();
    std::optional<CommunityComment> restored;
    std::optional<QString> refused;
    try {
        restored = co_await _service->restoreComment(commentId);
    } catch (...) {
        refused = communityRefusalText(std::current_exception(), QStringLiteral("Couldn't restore the comment"));
    }
    if (refused)
        co_return refused;
    if (alive)
        put(*restored);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CommunityComments::add(QString text, std::optional<QString> parentCommentId)
{
    const AliveGuard alive = _alive.guard();
    update([](CommunityCommentsState s) {
        s.sending = true;
        return s;
    });
    std::optional<CommunityComment> added;
    std::optional<QString> refused;
    try {
        if (!_service)
            throw std::runtime_error("signed out");
        added = co_await _service->addComment(_postId, std::move(text), std::move(parentCommentId));
    } catch (...) {
        refused = communityRefusalText(std::current_exception(), QStringLiteral("Couldn't send the comment"));
    }
    if (!alive || isDisposed())
        co_return refused;
    CommunityCommentsState next = state();
    next.sending = false;
    if (added) {
        const bool listed = std::any_of(next.comments.begin(), next.comments.end(),
                                        [&](const CommunityComment& comment) { return comment.id == added->id; });
        if (!listed)
            next.comments.append(*added);
    }
    setState(std::move(next));
    co_return refused;
}

std::unique_ptr<CommunityComments> makeCommunityComments(StateContainer& state, QString postId)
{
    return std::make_unique<CommunityComments>(std::move(postId), state.read(communityServiceProvider).state());
}

} // namespace tolvik
