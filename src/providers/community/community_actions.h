#pragma once

#include "models/community/community_post.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/community/community_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class AllCommunityNotifier;
class CommunityOpenFeeds;

struct CommunityState
{
    bool isLoading = false; // a create or an edit runs
    std::optional<QString> error; // the last refused create or edit
    bool operator==(const CommunityState&) const = default;
};

// What a user does to posts. Each operation calls the backend and brings every open feed of the
// account into line: a new post first in its feed, an edit or count patched everywhere, a deleted
// post gone at once. Likes are optimistic and rolled back on refusal. Refusals come back as the
// results below; a malformed answer reaches the caller.
class CommunityNotifier final : public StateNotifier<CommunityState>
{
public:
    struct Author
    {
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
    };
    struct Deps
    {
        CommunityService* service = nullptr; // none (signed out): every operation is refused
        CommunityOpenFeeds* open = nullptr;
        std::function<Author()> author; // the signed-in user as a new post shows them
    };

    explicit CommunityNotifier(Deps deps);

    // The created post (with the user as its author); none when refused.
    [[nodiscard]] QCoro::Task<std::optional<CommunityPost>> createPost(CommunityPostDraft draft);
    // None, or the refusal's message.
    [[nodiscard]] QCoro::Task<std::optional<QString>> updatePost(QString postId, QString body, QString title);
    [[nodiscard]] QCoro::Task<std::optional<QString>> deletePost(CommunityPost post);
    [[nodiscard]] QCoro::Task<std::optional<QString>> restorePost(CommunityPost post);
    // False when refused (the like is rolled back).
    [[nodiscard]] QCoro::Task<bool> toggleLike(CommunityPost post);
    [[nodiscard]] QCoro::Task<std::optional<QString>> boostPost(QString postId, qint64 amount);
    [[nodiscard]] QCoro::Task<Json> claimBounty(QString postId);
    [[nodiscard]] QCoro::Task<Json> completeBounty(QString postId, bool satisfied);

    // One post read by its id, for a link to a post no open feed holds: the post, none when the
    // server no longer has it, or failed (signed out, or the read failed).
    struct PostLookup
    {
        std::optional<CommunityPost> post;
        bool failed = false;
        std::exception_ptr failure; // behind `failed`; none when signed out
    };
    [[nodiscard]] QCoro::Task<PostLookup> readPost(QString postId);

private:
    QList<AllCommunityNotifier*> liveFeeds() const;
    void show(const CommunityPost& post);
    void patch(const QString& postId, const std::function<CommunityPost(const CommunityPost&)>& change);
    void refreshHolding(const QString& postId);
    [[nodiscard]] QCoro::Task<Json> bounty(QCoro::Task<Json> call, QString postId);

    Deps _deps;
};

extern const Provider<CommunityNotifier> communityNotifierProvider;

// One destination of a new post.
struct PostAudience
{
    std::optional<QString> teamId; // none: public
    QString label;
    QString explanation;
    std::optional<QString> reach;
    bool operator==(const PostAudience&) const = default;
};

// "Public" alone in the personal space; else the workspace and the user's groups.
extern const Computed<QList<PostAudience>> pulseAudiencesProvider;

// The unsent title and body of the post composer; it lives as long as the window's container.
struct CommunityPostDraftText
{
    QString title;
    QString body;
    bool operator==(const CommunityPostDraftText&) const = default;
};

extern const Provider<ValueNotifier<CommunityPostDraftText>> communityPostDraftProvider;

// The window's account's community client; none while signed out.
extern const Computed<CommunityService*> communityServiceProvider;
// The user-facing text of a failed community call: a refusal's message, else `fallback`.
QString communityRefusalText(const std::exception_ptr& failure, const QString& fallback);

} // namespace tolvik
