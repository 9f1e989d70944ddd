#pragma once

#include "models/community/community_post.h"
#include "models/community/pulse_entry.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatGateway;

// One page of a paged list: the items in server order and the cursor of the next page.
template <typename T>
struct CommunityPage
{
    QList<T> items;
    std::optional<QString> nextCursor; // none: this was the last page
    bool operator==(const CommunityPage&) const = default;
};

struct CommunityBoostResult
{
    qint64 boostCount = 0;
    qint64 spent = 0;
    bool operator==(const CommunityBoostResult&) const = default;
};

struct CommunityLikeResult
{
    qint64 likeCount = 0;
    bool liked = false;
    bool operator==(const CommunityLikeResult&) const = default;
};

// The data of a "community.post" message as the feeds read it.
struct CommunityPostEvent
{
    std::optional<QString> action; // "engaged", "created", or another change
    std::optional<QString> postId;
    bool hasComment = false; // the engagement was a comment
    std::optional<qint64> likeCount;
    std::optional<qint64> commentCount;
    std::optional<qint64> boostCount;

    // Lenient: a value of another type reads as absent.
    static CommunityPostEvent fromJson(const Json& data);
    bool isEngaged() const { return action == QLatin1String("engaged"); }
};

// What a new post carries; which optional fields belong to which type is the caller's choice.
struct CommunityPostDraft
{
    QString title;
    QString body;
    QStringList tags;
    CommunityPostType postType = CommunityPostType::discussion;
    std::optional<QString> teamId; // none: a public post
    std::optional<QString> bountyCurrency;
    std::optional<qint64> bountyAmount;
    std::optional<QString> missionPriceCurrency;
    std::optional<qint64> missionPriceAmount;
    std::optional<qint64> missionTimeSavedMinutes;
    std::optional<QString> fundingGoalCurrency;
    std::optional<qint64> fundingGoalAmount;
};

// The community endpoints of the backend and the feeds' realtime topics. Refusals and network
// failures reach the caller as BackendApiException, a malformed answer as JsonFormatError or
// RecordFormatError; only the bounty calls turn them into an answer object.
class CommunityService
{
public:
    static constexpr int kPulsePageSize = 25;
    static constexpr int kCommentPageSize = 50;
    static constexpr const char* kPostEvent = "community.post";

    // Realtime through `gateway` (none: the feeds hear nothing).
    explicit CommunityService(BackendJsonClient client, ChatGateway* gateway = nullptr);
    virtual ~CommunityService() = default;

    // The account's, speaking with its token and gateway.
    static CommunityService& of(AccountSession& session);

    [[nodiscard]] virtual QCoro::Task<CommunityPage<PulseEntry>> getPulse(std::optional<PulseKind> kind,
                                                                          std::optional<QString> teamId,
                                                                          std::optional<QString> cursor);
    [[nodiscard]] virtual QCoro::Task<std::optional<CommunityPost>> getPost(QString postId);
    [[nodiscard]] virtual QCoro::Task<qint64> getUnseenCount(QString teamId, Instant since);
    [[nodiscard]] virtual QCoro::Task<CommunityPost> createPost(CommunityPostDraft draft);
    [[nodiscard]] virtual QCoro::Task<CommunityPost> updatePost(QString postId, QString body, QString title);
    [[nodiscard]] virtual QCoro::Task<void> deletePost(QString postId);
    [[nodiscard]] virtual QCoro::Task<CommunityPost> restorePost(QString postId);
    [[nodiscard]] virtual QCoro::Task<CommunityPage<CommunityComment>> getComments(QString postId,
                                                                                   std::optional<QString> cursor);
    [[nodiscard]] virtual QCoro::Task<CommunityComment> addComment(QString postId, QString body,
                                                                   std::optional<QString> parentCommentId);
    [[nodiscard]] virtual QCoro::Task<CommunityComment> trashComment(QString commentId);
    [[nodiscard]] virtual QCoro::Task<CommunityComment> restoreComment(QString commentId);
    [[nodiscard]] virtual QCoro::Task<CommunityBoostResult> boostPost(QString postId, qint64 amount);
    [[nodiscard]] virtual QCoro::Task<CommunityLikeResult> setLike(QString postId, bool liked);
    // The answer object; a refusal or a malformed answer gives {"success": false, "error": ...}.
    [[nodiscard]] virtual QCoro::Task<Json> claimBounty(QString postId);
    [[nodiscard]] virtual QCoro::Task<Json> completeBounty(QString postId, bool satisfied);

    // "community:vandry" for the public feed, else "community:" and the workspace's or group's id.
    static QString feedTopic(const std::optional<QString>& teamId);
    // Hands the data of every "community.post" message on the feed's topic to `onEvent`; gives
    // the function that stops listening. Without a gateway nothing is heard.
    std::function<void()> listenFeed(const std::optional<QString>& teamId, std::function<void(const Json&)> onEvent);

    // The page of a Pulse answer: an entry that does not parse is logged and skipped, an item
    // that is not an object fails the page.
    static CommunityPage<PulseEntry> pulsePageFrom(const Json& answer);
    static CommunityPage<CommunityComment> commentPageFrom(const Json& answer);

private:
    [[nodiscard]] QCoro::Task<Json> postBounty(QString path, std::optional<Json> data);

    BackendJsonClient _client;
    ChatGateway* _gateway;
};

} // namespace tolvik
