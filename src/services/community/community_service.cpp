#include "services/community/community_service.h"

#include "models/common/record_json.h"
#include "services/gateway/chat_gateway.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

QString communityPostPath(const QString& postId, const char* rest = "")
{
    return QStringLiteral("/community/posts/") + BackendJsonClient::pathPart(postId) + QLatin1String(rest);
}

const Json& communityList(const Json& answer, std::string_view key, Json& empty)
{
    const Json* list = JsonRead::field(answer, key);
    if (!list)
        return empty;
    if (!list->is_array())
        throw JsonFormatError("expected a list under \"" + std::string(key) + "\"");
    return *list;
}

std::optional<QString> communityCursor(const Json& answer)
{
    return record_json::optionalText(answer, "next_cursor", "community page");
}

CommunityPost communityPostFrom(const Json& answer)
{
    const Json* post = JsonRead::field(answer, "post");
    if (!post || !post->is_object())
        throw JsonFormatError("expected a JSON object");
    return CommunityPost::fromJson(*post);
}

CommunityComment communityCommentFrom(const Json& answer)
{
    const Json* comment = JsonRead::field(answer, "comment");
    if (!comment || !comment->is_object())
        throw JsonFormatError("expected a JSON object");
    return CommunityComment::fromJson(*comment);
}

Json communityBountyRefusal(const QString& message)
{
    return Json{{"success", false}, {"error", message}};
}

} // namespace

CommunityPostEvent CommunityPostEvent::fromJson(const Json& data)
{
    CommunityPostEvent event;
    event.action = JsonRead::text(data, "action");
    event.postId = JsonRead::text(data, "post_id");
    event.hasComment = JsonRead::has(data, "comment_id");
    event.likeCount = JsonRead::truncatedInteger(data, "like_count");
    event.commentCount = JsonRead::truncatedInteger(data, "comment_count");
    event.boostCount = JsonRead::truncatedInteger(data, "boost_count");
    return event;
}

CommunityService::CommunityService(BackendJsonClient client, ChatGateway* gateway)
    : _client(std::move(client))
    , _gateway(gateway)
{
}

namespace {

// The answer itself, not a copy: a page is read in place.
const Json& communityObject(const Json& answer)
{
    if (!answer.is_object())
        throw JsonFormatError("expected a JSON object");
    return answer;
}

} // namespace

CommunityPage<PulseEntry> CommunityService::pulsePageFrom(const Json& answer)
{
    const Json& object = communityObject(answer);
    Json empty = Json::array();
    CommunityPage<PulseEntry> page;
    for (const Json& item : communityList(object, "items", empty)) {
        if (!item.is_object())
            throw JsonFormatError("expected a JSON object in \"items\"");
        // One malformed entry must not hide the rest of the page.
        try {
            if (std::optional<PulseEntry> entry = PulseEntry::fromJson(item))
                page.items.append(std::move(*entry));
        } catch (const RecordFormatError& error) {
            qCWarning(logCategory("community")).noquote()
                << QStringLiteral("skipped a Pulse entry: ") + QString::fromUtf8(error.what());
        }
    }
    page.nextCursor = communityCursor(object);
    return page;
}

CommunityPage<CommunityComment> CommunityService::commentPageFrom(const Json& answer)
{
    const Json& object = communityObject(answer);
    Json empty = Json::array();
    CommunityPage<CommunityComment> page;
    for (const Json& item : communityList(object, "comments", empty)) {
        if (!item.is_object())
            throw JsonFormatError("expected a JSON object in \"comments\"");
        page.items.append(CommunityComment::fromJson(item));
    }
    page.nextCursor = communityCursor(object);
    return page;
}

QCoro::Task<CommunityPage<PulseEntry>> CommunityService::getPulse(std::optional<PulseKind> kind,
                                                                  std::optional<QString> teamId,
                                                                  std::optional<QString> cursor)
{
    Json query = Json::object();
    query["team_id"] = record_json::textOrNull(teamId);
    query["kind"] = kind ? Json(pulseKindWire(*kind)) : Json(nullptr);
    query["cursor"] = record_json::textOrNull(cursor);
    query["limit"] = kPulsePageSize;
    const Json answer = co_await _client.get(QStringLiteral("/community/pulse"), std::move(query));
    co_return pulsePageFrom(answer);
}

QCoro::Task<std::optional<CommunityPost>> CommunityService::getPost(QString postId)
{
    Json query{{"scope", "all"}, {"post_id", postId}, {"limit", 1}};
    const Json answer = jsonObject(co_await _client.get(QStringLiteral("/community/feed"), std::move(query)));
    Json empty = Json::array();
    const Json& posts = communityList(answer, "posts", empty);
    if (posts.empty())
        co_return std::nullopt;
    if (!posts.front().is_object())
        throw JsonFormatError("expected a JSON object in \"posts\"");
    co_return CommunityPost::fromJson(posts.front());
}

QCoro::Task<qint64> CommunityService::getUnseenCount(QString teamId, Instant since)
{
    Json query{{"team_id", teamId}, {"since", formatWireTime(since)}};
    const Json answer = jsonObject(co_await _client.get(QStringLiteral("/community/feed/unseen"), std::move(query)));
    co_return record_json::wholeNumber(answer, "count");
}

QCoro::Task<CommunityPost> CommunityService::createPost(CommunityPostDraft draft)
{
    Json body = Json::object();
    if (draft.teamId)
        body["team_id"] = *draft.teamId;
    body["post_type"] = communityPostTypeWire(draft.postType);
    body["title"] = draft.title;
    body["body"] = draft.body;
    body["tags"] = record_json::textList(draft.tags);
    const auto add = [&body](const char* key, const auto& value) {
        if (value)
            body[key] = *value;
    };
    add("bounty_currency", draft.bountyCurrency);
    add("bounty_amount", draft.bountyAmount);
    add("mission_price_currency", draft.missionPriceCurrency);
    add("mission_price_amount", draft.missionPriceAmount);
    add("mission_time_saved_minutes", draft.missionTimeSavedMinutes);
    add("funding_goal_currency", draft.fundingGoalCurrency);
    add("funding_goal_amount", draft.fundingGoalAmount);
    const Json answer = jsonObject(co_await _client.post(QStringLiteral("/community/posts"), std::move(body)));
    co_return communityPostFrom(answer);
}

QCoro::Task<CommunityPost> CommunityService::updatePost(QString postId, QString body, QString title)
{
    const QString path = communityPostPath(postId);
    Json changes{{"title", title}, {"body", body}};
    const Json answer = jsonObject(co_await _client.patch(path, std::move(changes)));
    co_return communityPostFrom(answer);
}

QCoro::Task<void> CommunityService::deletePost(QString postId)
{
    const QString path = communityPostPath(postId);
    (void)co_await _client.del(path);
}

QCoro::Task<CommunityPost> CommunityService::restorePost(QString postId)
{
    const QString path = communityPostPath(postId, "/restore");
    const Json answer = jsonObject(co_await _client.post(path));
    co_return communityPostFrom(answer);
}

QCoro::Task<CommunityPage<CommunityComment>> CommunityService::getComments(QString postId,
                                                                           std::optional<QString> cursor)
{
    const QString path = communityPostPath(postId, "/comments");
    Json query{{"cursor", record_json::textOrNull(cursor)}, {"limit", kCommentPageSize}};
    const Json answer = co_await _client.get(path, std::move(query));
    co_return commentPageFrom(answer);
}

QCoro::Task<CommunityComment> CommunityService::addComment(QString postId, QString body,
                                                           std::optional<QString> parentCommentId)
{
    const QString path = communityPostPath(postId, "/comments");
    Json payload{{"body", body}};
    if (parentCommentId)
        payload["parent_comment_id"] = *parentCommentId;
    const Json answer = jsonObject(co_await _client.post(path, std::move(payload)));
    co_return communityCommentFrom(answer);
}

QCoro::Task<CommunityComment> CommunityService::trashComment(QString commentId)
{
    const QString path = QStringLiteral("/community/comments/") + BackendJsonClient::pathPart(commentId);
    const Json answer = jsonObject(co_await _client.del(path));
    co_return communityCommentFrom(answer);
}

QCoro::Task<CommunityComment> CommunityService::restoreComment(QString commentId)
{
    const QString path =
        QStringLiteral("/community/comments/") + BackendJsonClient::pathPart(commentId) + QStringLiteral("/restore");
    const Json answer = jsonObject(co_await _client.post(path));
    co_return communityCommentFrom(answer);
}

QCoro::Task<CommunityBoostResult> CommunityService::boostPost(QString postId, qint64 amount)
{
    const QString path = communityPostPath(postId, "/boost");
    Json offer{{"amount", amount}};
    const Json answer = jsonObject(co_await _client.post(path, std::move(offer)));
    CommunityBoostResult result;
    result.boostCount = record_json::wholeNumber(answer, "boost_count");
    result.spent = record_json::optionalWholeNumber(answer, "spent").value_or(amount);
    co_return result;
}

QCoro::Task<CommunityLikeResult> CommunityService::setLike(QString postId, bool liked)
{
    const QString path = communityPostPath(postId, "/like");
    Json reply;
    if (liked)
        reply = co_await _client.put(path);
    else
        reply = co_await _client.del(path);
    const Json answer = jsonObject(std::move(reply));
    CommunityLikeResult result;
    result.liked = record_json::flagOr(answer, "liked", liked);
    result.likeCount = record_json::wholeNumber(answer, "like_count");
    co_return result;
}

QCoro::Task<Json> CommunityService::claimBounty(QString postId)
{
    QString path;
    try {
        path = QStringLiteral("/community/bounties/") + BackendJsonClient::pathPart(postId) + QStringLiteral("/claim");
    } catch (const BackendApiException& refused) {
        co_return communityBountyRefusal(refused.message());
    }
    co_return co_await postBounty(std::move(path), std::nullopt);
}

QCoro::Task<Json> CommunityService::completeBounty(QString postId, bool satisfied)
{
    QString path;
    try {
        path = QStringLiteral("/community/bounties/") + BackendJsonClient::pathPart(postId) + QStringLiteral("/complete");
    } catch (const BackendApiException& refused) {
        co_return communityBountyRefusal(refused.message());
    }
    Json verdict{{"satisfied", satisfied}};
    co_return co_await postBounty(std::move(path), std::move(verdict));
}

QCoro::Task<Json> CommunityService::postBounty(QString path, std::optional<Json> data)
{
    try {
        BackendRequestBody body;
        if (data)
            body = BackendRequestBody(std::move(*data));
        co_return jsonObject(co_await _client.post(path, std::move(body)));
    } catch (const BackendApiException& refused) {
        co_return communityBountyRefusal(refused.message());
    } catch (const JsonFormatError&) {
        co_return communityBountyRefusal(QStringLiteral("Unexpected response"));
    } catch (const RecordFormatError&) {
        co_return communityBountyRefusal(QStringLiteral("Unexpected response"));
    }
}

QString CommunityService::feedTopic(const std::optional<QString>& teamId)
{
    return teamId ? QStringLiteral("community:") + *teamId : QStringLiteral("community:vandry");
}

std::function<void()> CommunityService::listenFeed(const std::optional<QString>& teamId,
                                                   std::function<void(const Json&)> onEvent)
{
    if (!_gateway)
        return [] {};
    return _gateway->listenTopic(feedTopic(teamId), [onEvent = std::move(onEvent)](const QString& type, const QString&,
                                                                                 const Json& data) {
        if (type == QLatin1String(kPostEvent) && onEvent)
            onEvent(data);
    });
}

} // namespace tolvik
