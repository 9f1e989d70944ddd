#include "community/community_routes.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

const QString communityPostIdsKey = QStringLiteral("community_posts");
const QString communityUpdatesKey = QStringLiteral("community_updates");

QString communityPostKey(const QString& id)
{
    return QStringLiteral("community_post:") + id;
}

QString communityCommentKey(const QString& id)
{
    return QStringLiteral("community_comment:") + id;
}

QString communityCommentIdsKey(const QString& postId)
{
    return QStringLiteral("community_comments:") + postId;
}

std::optional<Json> communityRecord(Store& store, const QString& key)
{
    const Json record = store.metaJson(key, Json());
    if (!record.is_object())
        return std::nullopt;
    return record;
}

void communityAppendId(Store& store, const QString& key, const QString& id)
{
    Json ids = store.metaJson(key, Json::array());
    if (!ids.is_array())
        ids = Json::array();
    ids.push_back(toStd(id));
    store.setMetaJson(key, ids);
}

QString communityTeamOf(const Json& post)
{
    return jsonString(post, "team_id");
}

// A post of a team is for its members; a public post for everyone.
bool communityMayRead(Store& store, const Json& post, const QString& userId)
{
    const QString teamId = communityTeamOf(post);
    return teamId.isEmpty() || store.isTeamMember(teamId, userId);
}

// Whether the team is the workspace or one of its groups, at any depth.
bool communityTeamUnder(Store& store, const QString& teamId, const QString& workspaceId)
{
    QString current = teamId;
    for (int depth = 0; depth < 16 && !current.isEmpty(); ++depth) {
        if (current == workspaceId)
            return true;
        const std::optional<TeamRecord> team = store.team(current);
        if (!team)
            return false;
        current = team->parentId;
    }
    return false;
}

Json communityPostWire(const Json& record, const QString& viewerId)
{
    Json post = record;
    const Json likedBy = post.value("liked_by", Json::array());
    post.erase("liked_by");
    post.erase("seq");
    bool liked = false;
    for (const Json& id : likedBy)
        liked = liked || (id.is_string() && fromStd(id.get<std::string>()) == viewerId);
    post["liked_by_me"] = liked;
    return post;
}

Json communityCommentWire(const Json& record)
{
    return record;
}

QString communityTopicFor(const Json& post)
{
    const QString teamId = communityTeamOf(post);
    return teamId.isEmpty() ? QStringLiteral("community:vandry") : QStringLiteral("community:") + teamId;
}

void communityPublish(ApiContext& context, const Json& post, Json data)
{
    context.hub.publishTopic(communityTopicFor(post), QStringLiteral("community.post"), QStringLiteral("community"),
                             data);
}

void communityPublishEngaged(ApiContext& context, const Json& post, const QString& commentId = {})
{
    Json data{{"action", "engaged"},
              {"post_id", post.value("id", "")},
              {"like_count", post.value("like_count", 0)},
              {"comment_count", post.value("comment_count", 0)},
              {"boost_count", post.value("boost_count", 0)}};
    if (!commentId.isEmpty())
        data["comment_id"] = toStd(commentId);
    communityPublish(context, post, std::move(data));
}

HttpResponse communityNotFound()
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Post not found"), Json());
}

HttpResponse communityForbidden(const QString& message)
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"), message, Json());
}

HttpResponse communityInvalid(const QString& message)
{
    return HttpResponse::errorForm(422, QStringLiteral("invalid_request"), message, Json());
}

// The readable post of the path, or the refusal to answer.
std::optional<Json> communityReadablePost(ApiContext& context, const HttpRequest& request, const QString& userId,
                                          HttpResponse* refusal)
{
    const std::optional<Json> post = communityRecord(context.store, communityPostKey(request.params.value("id")));
    if (!post || !post->value("is_active", true) || !communityMayRead(context.store, *post, userId)) {
        *refusal = communityNotFound();
        return std::nullopt;
    }
    return post;
}

using CommunityPostHandler =
    std::function<HttpResponse(const HttpRequest&, const AuthContext&, Json& post, const RequestBody& body)>;

// A route on one readable post of the path ("{id}"), with the request's object body when
// `withBody`: the refusals of a missing post or a body that is not an object come first.
Router::Handler communityPostRoute(ApiContext& context, bool withBody, CommunityPostHandler handler)
{
    return withBearer(context, [&context, withBody, handler = std::move(handler)](const HttpRequest& request,
                                                                                 const AuthContext& user) {
        HttpResponse refusal = HttpResponse::noContent();
        std::optional<Json> post = communityReadablePost(context, request, user.userId, &refusal);
        if (!post)
            return refusal;
        std::optional<RequestBody> body =
            withBody ? requestObject(request, &refusal) : std::optional<RequestBody>(RequestBody(Json::object(), request.bodyReads));
        if (!body)
            return refusal;
        return handler(request, user, *post, *body);
    });
}

std::optional<int> communityOffset(const HttpRequest& request)
{
    if (!request.hasQueryValue(QStringLiteral("cursor")))
        return 0;
    bool ok = false;
    const int offset = request.queryValue(QStringLiteral("cursor")).toInt(&ok);
    if (!ok || offset < 0)
        return std::nullopt;
    return offset;
}

const char* const communityPostTypes[] = {"discussion", "bounty", "mission", "project", "job", "announcement", "activity"};

// Influence is spent here alone, so the ledger can take this over whole.
std::optional<qint64> communitySpendInfluence(Store& store, const QString& userId, qint64 amount)
{
    const qint64 have = standInWalletBalance(store, userId, QStringLiteral("influence"));
    if (have < amount)
        return have;
    standInSetWalletBalance(store, userId, QStringLiteral("influence"), have - amount);
    return std::nullopt;
}

HttpResponse communityPulse(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    const QString teamId = request.queryValue(QStringLiteral("team_id"));
    if (!teamId.isEmpty() && !context.store.isTeamMember(teamId, user.userId))
        return communityForbidden(QStringLiteral("Not a member"));
    const QString kind = request.queryValue(QStringLiteral("kind"));
    const int limit = queryInt(request, QStringLiteral("limit"), 25, 1, 100);
    const std::optional<int> offset = communityOffset(request);
    if (!offset)
        return HttpResponse::errorForm(422, QStringLiteral("invalid_cursor"), QStringLiteral("Invalid cursor"), Json());

    struct Item
    {
        qint64 at;
        qint64 seq;
        Json entry;
    };
    std::vector<Item> items;
    const Json ids = context.store.metaJson(communityPostIdsKey, Json::array());
    if (kind.isEmpty() || kind == QLatin1String("company")) {
        for (const Json& id : ids) {
            if (!id.is_string())
                continue;
            const std::optional<Json> post = communityRecord(context.store, communityPostKey(fromStd(id.get<std::string>())));
            if (!post || !post->value("is_active", true))
                continue;
            const QString postTeam = communityTeamOf(*post);
            const bool inFeed = teamId.isEmpty()
                ? postTeam.isEmpty()
                : !postTeam.isEmpty() && communityTeamUnder(context.store, postTeam, teamId) &&
                      context.store.isTeamMember(postTeam, user.userId);
            if (!inFeed)
                continue;
            const QString created = jsonString(*post, "created_at");
            Json entry{{"id", "post:" + id.get<std::string>()}, {"source", "post"}, {"kind", "company"},
                       {"at", toStd(created)}, {"post", communityPostWire(*post, user.userId)}, {"update", nullptr}};
            items.push_back({microsFromIso(created).value_or(0), post->value("seq", qint64(0)), std::move(entry)});
        }
    }
    const Json updates = context.store.metaJson(communityUpdatesKey, Json::array());
    qint64 order = 0;
    for (const Json& row : updates) {
        ++order;
        if (!row.is_object() || fromStd(row.value("feed", "")) != teamId)
            continue;
        const Json& entry = row["entry"];
        if (!kind.isEmpty() && fromStd(entry.value("kind", "")) != kind)
            continue;
        items.push_back({microsFromIso(jsonString(entry, "at")).value_or(0), order, entry});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.at != b.at ? a.at > b.at : a.seq > b.seq;
    });
    Json page = Json::array();
    const auto start = std::min<std::size_t>(items.size(), std::size_t(*offset));
    const auto end = std::min<std::size_t>(items.size(), start + std::size_t(limit));
    for (std::size_t i = start; i < end; ++i)
        page.push_back(items[i].entry);
    const Json next = end < items.size() ? Json(std::to_string(end)) : Json(nullptr);
    return HttpResponse::json(200, Json{{"items", page}, {"next_cursor", next}});
}

// Stores a new post of `userId` (its fields already checked) and answers its record; `body`
// carries the optional bounty, mission and funding fields.
Json communityStorePost(Store& store, const QString& userId, const QString& authorName, const std::string& type,
                        const QString& teamId, const QString& title, const QString& text, const Json& tags,
                        const Json& body)
{
    const qint64 seq = store.metaJson(QStringLiteral("community_seq"), Json(0)).get<qint64>() + 1;
    store.setMetaJson(QStringLiteral("community_seq"), Json(seq));
    const QString id = newUuid();
    const QString now = isoFromMicros(nowMicros());
    const auto optional = [&body](const char* key) {
        const auto value = body.find(key);
        return value == body.end() ? Json(nullptr) : *value;
    };
    Json post{{"id", toStd(id)},
              {"user_id", toStd(userId)},
              {"post_type", type},
              {"title", toStd(title)},
              {"body", toStd(text)},
              {"tags", tags},
              {"authored_by", "human"},
              {"bounty_currency", optional("bounty_currency")},
              {"bounty_amount", optional("bounty_amount")},
              {"bounty_status", type == "bounty" ? Json("open") : Json(nullptr)},
              {"bounty_claimer_id", nullptr},
              {"bounty_deadline", nullptr},
              {"mission_price_currency", optional("mission_price_currency")},
              {"mission_price_amount", optional("mission_price_amount")},
              {"mission_time_saved_minutes", optional("mission_time_saved_minutes")},
              {"funding_goal_currency", optional("funding_goal_currency")},
              {"funding_goal_amount", optional("funding_goal_amount")},
              {"funding_current_amount", type == "project" ? Json(0) : Json(nullptr)},
              {"funding_deadline", nullptr},
              {"task_id", nullptr},
              {"team_id", teamId.isEmpty() ? Json(nullptr) : Json(toStd(teamId))},
              {"input_costs", Json::object()},
              {"output_rewards", Json::object()},
              {"like_count", 0},
              {"comment_count", 0},
              {"boost_count", 0},
              {"is_active", true},
              {"created_at", toStd(now)},
              {"updated_at", toStd(now)},
              {"author_display_name", toStd(authorName)},
              {"author_avatar_url", nullptr},
              {"liked_by", Json::array()},
              {"seq", seq}};
    store.transaction([&] {
        store.setMetaJson(communityPostKey(id), post);
        communityAppendId(store, communityPostIdsKey, id);
    });
    return post;
}

HttpResponse communityCreate(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    HttpResponse refusal = HttpResponse::noContent();
    const std::optional<RequestBody> body = requestObject(request, &refusal);
    if (!body)
        return refusal;
    const auto team = body->find("team_id");
    QString teamId;
    if (team != body->end() && !team->is_null()) {
        if (!team->is_string())
            return communityInvalid(QStringLiteral("team_id must be text"));
        teamId = fromStd(team->get<std::string>());
        if (!context.store.isTeamMember(teamId, user.userId))
            return communityForbidden(QStringLiteral("Not a member"));
    }
    const std::string type = body->value("post_type", std::string("discussion"));
    if (std::none_of(std::begin(communityPostTypes), std::end(communityPostTypes),
                     [&type](const char* known) { return type == known; }))
        return communityInvalid(QStringLiteral("Unknown post type"));
    for (const char* key : {"title", "body", "bounty_currency", "mission_price_currency", "funding_goal_currency"}) {
        const auto value = body->find(key);
        if (value != body->end() && !value->is_null() && !value->is_string())
            return communityInvalid(QString::fromLatin1(key) + QStringLiteral(" must be text"));
    }
    for (const char* key : {"bounty_amount", "mission_price_amount", "mission_time_saved_minutes", "funding_goal_amount"}) {
        const auto value = body->find(key);
        if (value != body->end() && !value->is_null() && (!value->is_number_integer() || value->get<qint64>() < 0))
            return communityInvalid(QString::fromLatin1(key) + QStringLiteral(" must be a whole number"));
    }
    Json tags = Json::array();
    if (const auto given = body->find("tags"); given != body->end() && !given->is_null()) {
        if (!given->is_array())
            return communityInvalid(QStringLiteral("tags must be a list"));
        for (const Json& tag : *given) {
            if (!tag.is_string())
                return communityInvalid(QStringLiteral("tags must be texts"));
            tags.push_back(tag);
        }
    }
    const QString title = jsonString(*body, "title");
    const QString text = jsonString(*body, "body");
    if (title.trimmed().isEmpty() && text.trimmed().isEmpty())
        return communityInvalid(QStringLiteral("A post needs a title or a body"));

    const Json post = communityStorePost(context.store, user.userId, context.chat.displayName(user.userId), type, teamId,
                                         title, text, tags, *body);
    const QString id = jsonString(post, "id");
    communityPublish(context, post, Json{{"action", "created"}, {"post_id", toStd(id)}});
    return HttpResponse::json(200, Json{{"post", communityPostWire(post, user.userId)}});
}

// The author's own post of the path (deleted ones too), or the refusal.
std::optional<Json> communityOwnPost(ApiContext& context, const HttpRequest& request, const AuthContext& user,
                                     HttpResponse* refusal)
{
    const std::optional<Json> post = communityRecord(context.store, communityPostKey(request.params.value("id")));
    if (!post || !communityMayRead(context.store, *post, user.userId)) {
        *refusal = communityNotFound();
        return std::nullopt;
    }
    if (jsonString(*post, "user_id") != user.userId) {
        *refusal = communityForbidden(QStringLiteral("Only the author can change this post"));
        return std::nullopt;
    }
    return post;
}

HttpResponse communityLike(ApiContext& context, const AuthContext& user, Json& post, bool like)
{
    Json likedBy = post.value("liked_by", Json::array());
    Json kept = Json::array();
    for (const Json& id : likedBy) {
        if (!(id.is_string() && fromStd(id.get<std::string>()) == user.userId))
            kept.push_back(id);
    }
    if (like)
        kept.push_back(toStd(user.userId));
    const bool changed = kept.size() != likedBy.size();
    post["liked_by"] = kept;
    post["like_count"] = kept.size();
    context.store.setMetaJson(communityPostKey(jsonString(post, "id")), post);
    if (changed)
        communityPublishEngaged(context, post);
    return HttpResponse::json(200, Json{{"liked", like}, {"like_count", kept.size()}});
}

// Stores a bounty's new step and tells its feed.
HttpResponse communityBountyStep(ApiContext& context, const AuthContext& user, const Json& post)
{
    context.store.setMetaJson(communityPostKey(jsonString(post, "id")), post);
    communityPublish(context, post, Json{{"action", "bounty"}, {"post_id", post.value("id", "")}});
    return HttpResponse::json(200, Json{{"success", true}, {"post", communityPostWire(post, user.userId)}});
}

HttpResponse communityCommentChange(ApiContext& context, const HttpRequest& request, const AuthContext& user,
                                    bool deleted)
{
    std::optional<Json> comment = communityRecord(context.store, communityCommentKey(request.params.value("id")));
    std::optional<Json> post =
        comment ? communityRecord(context.store, communityPostKey(jsonString(*comment, "post_id"))) : std::nullopt;
    if (!comment || !post || !communityMayRead(context.store, *post, user.userId))
        return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Comment not found"), Json());
    if (jsonString(*comment, "user_id") != user.userId)
        return communityForbidden(QStringLiteral("Only the author can change this comment"));
    const bool was = comment->value("is_deleted", false);
    if (was != deleted) {
        (*comment)["is_deleted"] = deleted;
        (*comment)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        const qint64 count = post->value("comment_count", qint64(0)) + (deleted ? -1 : 1);
        (*post)["comment_count"] = std::max<qint64>(0, count);
        context.store.transaction([&] {
            context.store.setMetaJson(communityCommentKey(jsonString(*comment, "id")), *comment);
            context.store.setMetaJson(communityPostKey(jsonString(*post, "id")), *post);
        });
        communityPublishEngaged(context, *post, jsonString(*comment, "id"));
    }
    return HttpResponse::json(200, Json{{"comment", communityCommentWire(*comment)}});
}

} // namespace

bool communityTopicReadable(Store& store, const QString& topic, const QString& userId)
{
    const QString teamId = topic.section(QLatin1Char(':'), 1);
    if (teamId == QLatin1String("vandry"))
        return true;
    return !teamId.isEmpty() && store.isTeamMember(teamId, userId);
}

Json standInPutCommunityPost(Store& store, const QString& teamId, const QString& userId, const QString& authorName,
                             const QString& title, const QString& body)
{
    return communityStorePost(store, userId, authorName, "discussion", teamId, title, body, Json::array(), Json::object());
}

void standInAddPulseUpdate(Store& store, const QString& teamId, const Json& entry)
{
    Json updates = store.metaJson(communityUpdatesKey, Json::array());
    if (!updates.is_array())
        updates = Json::array();
    updates.push_back(Json{{"feed", toStd(teamId)}, {"entry", entry}});
    store.setMetaJson(communityUpdatesKey, updates);
}

void registerCommunityRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/community/pulse"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return communityPulse(context, request, user);
    }));
    router.add("GET", QStringLiteral("/api/v1/community/feed"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json posts = Json::array();
        const std::optional<Json> post =
            communityRecord(context.store, communityPostKey(request.queryValue(QStringLiteral("post_id"))));
        if (post && post->value("is_active", true) && communityMayRead(context.store, *post, user.userId))
            posts.push_back(communityPostWire(*post, user.userId));
        return HttpResponse::json(200, Json{{"posts", posts}});
    }));
    router.add("GET", QStringLiteral("/api/v1/community/feed/unseen"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty() || !context.store.isTeamMember(teamId, user.userId))
            return communityForbidden(QStringLiteral("Not a member"));
        const std::optional<qint64> since = microsFromIso(request.queryValue(QStringLiteral("since")));
        if (!since)
            return communityInvalid(QStringLiteral("since must be an ISO-8601 time"));
        qint64 count = 0;
        for (const Json& id : context.store.metaJson(communityPostIdsKey, Json::array())) {
            if (!id.is_string())
                continue;
            const std::optional<Json> post = communityRecord(context.store, communityPostKey(fromStd(id.get<std::string>())));
            if (!post || !post->value("is_active", true) || jsonString(*post, "user_id") == user.userId)
                continue;
            if (communityTeamOf(*post) != teamId)
                continue;
            if (microsFromIso(jsonString(*post, "created_at")).value_or(0) > *since)
                ++count;
        }
        return HttpResponse::json(200, Json{{"count", count}});
    }));
    router.add("POST", QStringLiteral("/api/v1/community/posts"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return communityCreate(context, request, user);
    }));
    router.add("PATCH", QStringLiteral("/api/v1/community/posts/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal = HttpResponse::noContent();
        std::optional<Json> post = communityOwnPost(context, request, user, &refusal);
        if (!post)
            return refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        for (const char* key : {"title", "body"}) {
            const auto value = body->find(key);
            if (value == body->end() || value->is_null())
                continue;
            if (!value->is_string())
                return communityInvalid(QString::fromLatin1(key) + QStringLiteral(" must be text"));
            (*post)[key] = *value;
        }
        (*post)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        context.store.setMetaJson(communityPostKey(jsonString(*post, "id")), *post);
        // The feed's readers read the edited post again.
        communityPublish(context, *post, Json{{"action", "edited"}, {"post_id", post->value("id", "")}});
        return HttpResponse::json(200, Json{{"post", communityPostWire(*post, user.userId)}});
    }));
    for (const bool restoring : {false, true}) {
        router.add(restoring ? "POST" : "DELETE",
                   restoring ? QStringLiteral("/api/v1/community/posts/{id}/restore") : QStringLiteral("/api/v1/community/posts/{id}"),
                   withBearer(context, [&context, restoring](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal = HttpResponse::noContent();
            std::optional<Json> post = communityOwnPost(context, request, user, &refusal);
            if (!post)
                return refusal;
            (*post)["is_active"] = restoring;
            context.store.setMetaJson(communityPostKey(jsonString(*post, "id")), *post);
            communityPublish(context, *post, Json{{"action", restoring ? "restored" : "deleted"}, {"post_id", post->value("id", "")}});
            if (!restoring)
                return HttpResponse::json(200, Json::object());
            return HttpResponse::json(200, Json{{"post", communityPostWire(*post, user.userId)}});
        }));
    }
    router.add("GET", QStringLiteral("/api/v1/community/posts/{id}/comments"),
               communityPostRoute(context, false, [&context](const HttpRequest& request, const AuthContext&, Json& post, const Json&) {
        const std::optional<int> offset = communityOffset(request);
        if (!offset)
            return HttpResponse::errorForm(422, QStringLiteral("invalid_cursor"), QStringLiteral("Invalid cursor"), Json());
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 50);
        const Json ids = context.store.metaJson(communityCommentIdsKey(jsonString(post, "id")), Json::array());
        Json comments = Json::array();
        const auto total = std::size_t(ids.size());
        const auto start = std::min<std::size_t>(total, std::size_t(*offset));
        const auto end = std::min<std::size_t>(total, start + std::size_t(limit));
        for (std::size_t i = start; i < end; ++i) {
            if (const std::optional<Json> comment = communityRecord(context.store, communityCommentKey(fromStd(ids[i].get<std::string>()))))
                comments.push_back(communityCommentWire(*comment));
        }
        const Json next = end < total ? Json(std::to_string(end)) : Json(nullptr);
        return HttpResponse::json(200, Json{{"comments", comments}, {"next_cursor", next}});
    }));
    router.add("POST", QStringLiteral("/api/v1/community/posts/{id}/comments"),
               communityPostRoute(context, true, [&context](const HttpRequest&, const AuthContext& user, Json& post, const RequestBody& body) {
        const auto text = body.find("body");
        if (text == body.end() || !text->is_string() || fromStd(text->get<std::string>()).trimmed().isEmpty())
            return communityInvalid(QStringLiteral("A comment needs a body"));
        Json parent = nullptr;
        if (const auto given = body.find("parent_comment_id"); given != body.end() && !given->is_null()) {
            const std::optional<Json> parentComment =
                given->is_string() ? communityRecord(context.store, communityCommentKey(fromStd(given->get<std::string>())))
                                   : std::nullopt;
            if (!parentComment || jsonString(*parentComment, "post_id") != jsonString(post, "id"))
                return communityInvalid(QStringLiteral("Unknown parent comment"));
            parent = *given;
        }
        const QString id = newUuid();
        const QString now = isoFromMicros(nowMicros());
        const Json comment{{"id", toStd(id)},
                           {"post_id", post.value("id", "")},
                           {"user_id", toStd(user.userId)},
                           {"parent_comment_id", parent},
                           {"body", *text},
                           {"is_deleted", false},
                           {"like_count", 0},
                           {"created_at", toStd(now)},
                           {"updated_at", toStd(now)},
                           {"author_display_name", toStd(context.chat.displayName(user.userId))},
                           {"author_avatar_url", nullptr}};
        post["comment_count"] = post.value("comment_count", qint64(0)) + 1;
        context.store.transaction([&] {
            context.store.setMetaJson(communityCommentKey(id), comment);
            communityAppendId(context.store, communityCommentIdsKey(jsonString(post, "id")), id);
            context.store.setMetaJson(communityPostKey(jsonString(post, "id")), post);
        });
        communityPublishEngaged(context, post, id);
        return HttpResponse::json(200, Json{{"comment", communityCommentWire(comment)}});
    }));
    router.add("DELETE", QStringLiteral("/api/v1/community/comments/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return communityCommentChange(context, request, user, true);
    }));
    router.add("POST", QStringLiteral("/api/v1/community/comments/{id}/restore"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return communityCommentChange(context, request, user, false);
    }));
    for (const bool like : {true, false}) {
        router.add(like ? "PUT" : "DELETE", QStringLiteral("/api/v1/community/posts/{id}/like"),
                   communityPostRoute(context, false, [&context, like](const HttpRequest&, const AuthContext& user, Json& post, const Json&) {
            return communityLike(context, user, post, like);
        }));
    }
    router.add("POST", QStringLiteral("/api/v1/community/posts/{id}/boost"),
               communityPostRoute(context, true, [&context](const HttpRequest&, const AuthContext& user, Json& post, const RequestBody& body) {
        const auto amount = body.find("amount");
        if (amount == body.end() || !amount->is_number_integer() || amount->get<qint64>() < 1)
            return communityInvalid(QStringLiteral("The amount must be a whole number above 0"));
        const qint64 need = amount->get<qint64>();
        std::optional<qint64> shortOf;
        context.store.transaction([&] {
            shortOf = communitySpendInfluence(context.store, user.userId, need);
            if (shortOf)
                return;
            post["boost_count"] = post.value("boost_count", qint64(0)) + 1;
            context.store.setMetaJson(communityPostKey(jsonString(post, "id")), post);
        });
        if (shortOf) {
            return HttpResponse::errorForm(
                409, QStringLiteral("insufficient_balance"),
                QStringLiteral("You only have %1 Influence, so this boost of %2 can't be made.").arg(*shortOf).arg(need),
                Json{{"have", *shortOf}, {"need", need}});
        }
        communityPublishEngaged(context, post);
        return HttpResponse::json(200, Json{{"boost_count", post.value("boost_count", qint64(0))}, {"spent", need}});
    }));
    router.add("POST", QStringLiteral("/api/v1/community/bounties/{id}/claim"),
               communityPostRoute(context, false, [&context](const HttpRequest&, const AuthContext& user, Json& post, const Json&) {
        if (jsonString(post, "post_type") != QLatin1String("bounty") || jsonString(post, "bounty_status") != QLatin1String("open"))
            return HttpResponse::errorForm(409, QStringLiteral("bounty_not_open"), QStringLiteral("This bounty is not open."), Json());
        if (jsonString(post, "user_id") == user.userId)
            return communityForbidden(QStringLiteral("You can't claim your own bounty."));
        post["bounty_status"] = "claimed";
        post["bounty_claimer_id"] = toStd(user.userId);
        return communityBountyStep(context, user, post);
    }));
    router.add("POST", QStringLiteral("/api/v1/community/bounties/{id}/complete"),
               communityPostRoute(context, true, [&context](const HttpRequest&, const AuthContext& user, Json& post, const RequestBody& body) {
        const auto satisfied = body.find("satisfied");
        if (satisfied == body.end() || !satisfied->is_boolean())
            return communityInvalid(QStringLiteral("satisfied must be true or false"));
        const QString status = jsonString(post, "bounty_status");
        if (jsonString(post, "post_type") != QLatin1String("bounty") ||
            (status != QLatin1String("claimed") && status != QLatin1String("submitted")))
            return HttpResponse::errorForm(409, QStringLiteral("bounty_not_claimed"),
                                           QStringLiteral("This bounty has no claimed work to approve."), Json());
        if (jsonString(post, "user_id") != user.userId)
            return communityForbidden(QStringLiteral("Only the bounty's author can approve it."));
        // Approved work completes the bounty; rejected work opens it to others again.
        post["bounty_status"] = satisfied->get<bool>() ? "completed" : "open";
        if (!satisfied->get<bool>())
            post["bounty_claimer_id"] = nullptr;
        return communityBountyStep(context, user, post);
    }));
}

} // namespace tolvik::devbackend
