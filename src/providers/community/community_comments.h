#pragma once

#include "models/community/community_post.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class CommunityService;
class StateContainer;

struct CommunityCommentsState
{
    QList<CommunityComment> comments; // pages in the order read, each comment once
    std::optional<QString> nextCursor;
    bool loading = true;     // until the first page is in or failed
    bool loadFailed = false; // the first page failed and nothing is listed
    bool loadingMore = false;
    bool sending = false;
    // Every field of every comment counts: a changed author's name is a change too.
    bool operator==(const CommunityCommentsState& other) const;
};

// The comments of one post while a reader shows it: the first page of 50 and further pages,
// deleting and restoring, and a new comment or reply. Not cached: read afresh for each reader.
class CommunityComments final : public StateNotifier<CommunityCommentsState>
{
public:
    // Without a service (signed out) nothing is read and every write is refused.
    CommunityComments(QString postId, CommunityService* service);

    // The first page again, with its cursor; a failure keeps what is listed.
    [[nodiscard]] QCoro::Task<void> load();
    // The next page, each comment once. False when it failed; nothing to load is no failure.
    [[nodiscard]] QCoro::Task<bool> loadMore();
    // A page read elsewhere (a gallery) as the first page.
    void showFirstPage(const QList<CommunityComment>& comments, std::optional<QString> nextCursor);
    // None when done (the comment stays listed, deleted), else the refusal's text.
    [[nodiscard]] QCoro::Task<std::optional<QString>> trash(QString commentId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> restore(QString commentId);
    // A new comment, or a reply to `parentCommentId`; none when sent, else the refusal's text.
    [[nodiscard]] QCoro::Task<std::optional<QString>> add(QString text, std::optional<QString> parentCommentId);

private:
    void put(const CommunityComment& comment);

    QString _postId;
    CommunityService* _service;
    AliveToken _alive;
};

// A post's comments for the window's account.
std::unique_ptr<CommunityComments> makeCommunityComments(StateContainer& state, QString postId);

} // namespace tolvik
