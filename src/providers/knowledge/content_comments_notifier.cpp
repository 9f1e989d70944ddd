#include "providers/knowledge/content_comments_notifier.h"

#include "providers/knowledge/knowledge_services.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_api_exception.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/session/account_session.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

namespace tolvik {

Q_LOGGING_CATEGORY(lcContentComments, "tolvik.knowledge.comments")

ContentCommentsNotifier::ContentCommentsNotifier(QString contentId, KnowledgeComments& comments)
    : KeyedStateNotifier<ContentCommentsState>(ContentCommentsState{})
    , _contentId(std::move(contentId))
    , _comments(comments)
{
}

void ContentCommentsNotifier::put(ContentCommentsState next, const QList<ContentComment>& before)
{
    const ContentCommentsState& held = state();
    KeyChanges changes;
    if (next.isLoading != held.isLoading || next.isLoadingMore != held.isLoadingMore ||
        next.nextCursor != held.nextCursor || next.error != held.error)
        changes.note(CommentsChange::kStatusKey, CommentsChange::status);
    if (next.comments != before) {
        QSet<QString> was;
        for (const ContentComment& c : before)
            was.insert(c.id);
        QSet<QString> now;
        for (const ContentComment& c : next.comments) {
            now.insert(c.id);
            if (!was.contains(c.id))
                changes.note(c.id, CommentsChange::listed);
        }
        for (const QString& id : std::as_const(was)) {
            if (!now.contains(id))
                changes.note(id, CommentsChange::listed);
        }
        // Same ids, other order or text (a reload): the list as a whole.
        if (changes.ids(CommentsChange::listed).isEmpty())
            changes.noteEverything();
    }
    if (changes.isEmpty())
        return;
    setState(std::move(next), changes);
}

QCoro::Task<void> ContentCommentsNotifier::load()
{
    if (state().isLoading)
        co_return;
    {
        ContentCommentsState next = state();
        next.isLoading = true;
        next.error.reset();
        put(std::move(next), state().comments);
    }
    QPointer<ContentCommentsNotifier> self(this);
    std::optional<ContentCommentsPage> page;
    try {
        page = co_await _comments.getComments(_contentId);
    } catch (...) {
        logCaughtFailure(lcContentComments(), "loading comments", QtDebugMsg);
    }
    if (!self)
        co_return;
    ContentCommentsState next = state();
    next.isLoading = false;
    if (!page) {
        next.error = QStringLiteral("Failed to load comments");
        put(std::move(next), state().comments);
        co_return;
    }
    next.comments = std::move(page->comments);
    next.isLoadingMore = false;
    next.nextCursor = std::move(page->nextCursor);
    next.error.reset();
    put(std::move(next), state().comments);
}

QCoro::Task<void> ContentCommentsNotifier::loadMore()
{
    if (state().isLoadingMore || !state().nextCursor)
        co_return;
    const QString cursor = *state().nextCursor;
    {
        ContentCommentsState next = state();
        next.isLoadingMore = true;
        next.error.reset();
        put(std::move(next), state().comments);
    }
    QPointer<ContentCommentsNotifier> self(this);
    std::optional<ContentCommentsPage> page;
    try {
        page = co_await _comments.getComments(_contentId, cursor);
    } catch (...) {
        // Silent: the next scroll to the end asks again with the same cursor.
        logCaughtFailure(lcContentComments(), "loading more comments", QtDebugMsg);
    }
    if (!self)
        co_return;
    ContentCommentsState next = state();
    next.isLoadingMore = false;
    if (page) {
        // Merged against what is held now: a comment added meanwhile stays and is not doubled.
        QSet<QString> held;
        for (const ContentComment& c : next.comments)
            held.insert(c.id);
        for (ContentComment& c : page->comments) {
            if (held.contains(c.id))
                continue;
            held.insert(c.id);
            next.comments.append(std::move(c));
        }
        next.nextCursor = std::move(page->nextCursor);
    }
    put(std::move(next), state().comments);
}

QCoro::Task<std::optional<QString>> ContentCommentsNotifier::addComment(QString contentType, QString text,
                                                                          std::optional<QString> parentId)
{
    QPointer<ContentCommentsNotifier> self(this);
    std::optional<ContentComment> stored;
    try {
        stored = co_await _comments.addComment(std::move(text), _contentId, std::move(contentType), std::move(parentId));
    } catch (const BackendApiException& refused) {
        co_return refused.message();
    }
    if (!self)
        co_return std::nullopt;
    ContentCommentsState next = state();
    next.comments.removeIf([&stored](const ContentComment& c) { return c.id == stored->id; });
    next.comments.prepend(std::move(*stored));
    put(std::move(next), state().comments);
    co_return std::nullopt;
}

QSet<QString> commentWithReplies(const QList<ContentComment>& comments, const QString& deleted)
{
    QSet<QString> gone{deleted};
    // Again and again until a pass adds nothing: replies of replies at any depth, in any order.
    for (bool grew = true; grew;) {
        grew = false;
        for (const ContentComment& c : comments) {
            if (c.parentCommentId && gone.contains(*c.parentCommentId) && !gone.contains(c.id)) {
                gone.insert(c.id);
                grew = true;
            }
        }
    }
    return gone;
}

QCoro::Task<std::optional<QString>> ContentCommentsNotifier::deleteComment(QString commentId)
{
    QPointer<ContentCommentsNotifier> self(this);
    try {
        co_await _comments.deleteComment(commentId);
    } catch (const BackendApiException& refused) {
        co_return refused.message();
    }
    if (!self)
        co_return std::nullopt;
    ContentCommentsState next = state();
    const QSet<QString> gone = commentWithReplies(next.comments, commentId);
    next.comments.removeIf([&gone](const ContentComment& c) { return gone.contains(c.id); });
    put(std::move(next), state().comments);
    co_return std::nullopt;
}

const FamilyProvider<ContentCommentsNotifier, QString> contentCommentsProvider{
    "contentCommentsProvider", [](StateContainer& c, const QString& contentId) {
        // Read as a dependency: another account gets threads of its own.
        (void)sessionTokensOf(c);
        AccountSession& session = *sessionOrNoAccount(c);
        return std::make_unique<ContentCommentsNotifier>(contentId, sessionContentInteractions(session));
    }};

} // namespace tolvik
