// A workspace's website embeds:
//   GET   "/api/v1/embeds?team_id=<team>" answers {"items": [embed, ...]}, oldest
//     first, to members of that team; 403 to anyone else, 422 without "team_id".
//   POST  "/api/v1/embeds" {"team_id", "name"} makes one (owners and admins).
//   PATCH "/api/v1/embeds/{id}" with the editable keys; "?dry_run=true" stores
//     nothing and only tells, under "changed", each key's {"from", "to"}.
//   POST  "/api/v1/embeds/{id}/archive" takes it out of the list.
//   POST  "/api/v1/embeds/{id}/secret/rotate" {"immediately"} makes a new secret;
//     "/secret/reveal" shows it once; "/secret/revoke-previous" {"secret_version"}
//     ends the previous one.
//   GET   "/api/v1/embeds/{id}/end-users?limit=&cursor=" pages the embed's people
//     {"items", "next_cursor"}; the cursor is the offset of the next page.
//   GET   "/api/v1/embeds/links" the caller's linked products {"items"};
//   DELETE "/api/v1/embeds/{id}/link" removes the caller's link to that embed (404 without one).
//   POST  "/api/v1/embeds/{id}/avatar" multipart "file" (an image up to 5 MB) sets the
//     assistant's picture, kept in the public "avatars" bucket.
//   POST  "/api/v1/embeds/{id}/sessions/revoke" ends the open sessions, counted in "revoked_sessions".
//   GET   "/api/v1/embeds/{id}/usage" this month's spend in rupees.
//   GET/PUT "/api/v1/embeds/{id}/instructions": the text of the embed's library page; a PUT
//     whose "base_content_sha256" is not the page's digest is refused 409 "document_modified";
//     a PUT without a page, or with the page in the trash, files a new one.
// While an embed's seats are being set up, a PATCH of its room table is refused 503
// "seating_unavailable".
// Writes answer {"embed", "revoked_sessions", "changed", "message"}. Secrets are kept
// as fingerprints; the new one in the clear only until it is revealed.
#include "embed_routes.h"

#include "api_context.h"
#include "document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDateTime>

namespace tolvik::devbackend {

namespace {

constexpr const char* kEmbedEditableKeys[] = {
    "name",           "status",          "allowed_origins",        "assistant_name",
    "accent_color",   "welcome_message", "suggested_questions",    "team_label",
    "room_table",     "product_name",    "mcp_connection_id",      "mail_address_id",
    "monthly_cap_inr", "person_monthly_cap_inr", "person_daily_answers", "avatar_url"};

std::string embedNowIso()
{
    return toStd(isoFromMicros(nowMicros()));
}

QString embedSecretMetaKey(const QString& embedId)
{
    return QStringLiteral("embed_secret:") + embedId;
}

QString embedFingerprint(const QString& secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The code a company pastes to load the embed, composed here as the backend does:
// the page's loader and its server's session start.
Json embedSnippetsJson(const QString& id)
{
    const std::string embedId = toStd(id);
    const std::string loader = "<script async src=\"https://embed.tolvik.local/v1/wendo.js\"\n"
                               "        data-embed-id=\"" + embedId + "\"></script>";
    const std::string server =
        "// Starts a visitor's chat session with the embed's secret; never send the secret to the page.\n"
        "const answer = await fetch(\"https://api.tolvik.local/api/v1/embeds/" + embedId + "/sessions\", {\n"
        "  method: \"POST\",\n"
        "  headers: { Authorization: `Bearer ${process.env.WENDO_EMBED_SECRET}`, \"Content-Type\": \"application/json\" },\n"
        "  body: JSON.stringify({ external_user_id: user.id, display_name: user.name }),\n"
        "});\n"
        "const { token } = await answer.json();";
    return Json::array({Json{{"key", "html"}, {"label", "Website"}, {"file_name", "index.html"}, {"text", loader}},
                        Json{{"key", "node"}, {"label", "Server (Node.js)"}, {"file_name", "session.js"},
                             {"text", server}}});
}

Json newEmbedJson(const QString& id, const QString& teamId, const QString& name)
{
    const std::string now = embedNowIso();
    return Json{{"id", toStd(id)},
                {"team_id", toStd(teamId)},
                {"name", toStd(name)},
                {"actor_id", toStd(QStringLiteral("embed-actor-") + id)},
                {"status", "active"},
                {"allowed_origins", Json::array()},
                {"has_secret", false},
                {"secret_version", 0},
                {"previous_secret_expires_at", nullptr},
                {"assistant_name", nullptr},
                {"avatar_url", nullptr},
                {"accent_color", nullptr},
                {"welcome_message", nullptr},
                {"suggested_questions", Json::array()},
                {"team_label", nullptr},
                {"room_table", nullptr},
                {"product_name", nullptr},
                {"mcp_connection_id", nullptr},
                {"mcp_connection", nullptr},
                {"mail_address_id", nullptr},
                {"mail_address", nullptr},
                {"instructions_doc_id", nullptr},
                {"admin_roles", Json::array({"owner", "admin"})},
                {"monthly_cap_inr", nullptr},
                {"person_monthly_cap_inr", nullptr},
                {"person_daily_answers", nullptr},
                {"snippets", embedSnippetsJson(id)},
                {"created_at", now},
                {"updated_at", now}};
}

bool embedManager(Store& store, const QString& teamId, const QString& userId)
{
    const std::optional<QString> role = store.teamRole(teamId, userId);
    return role && (*role == QLatin1String("owner") || *role == QLatin1String("admin"));
}

HttpResponse embedWriteAnswer(const Json& embed, const Json& changed = Json::object(), qint64 revoked = 0)
{
    return HttpResponse::json(200, Json{{"embed", embed}, {"revoked_sessions", revoked},
                                        {"changed", changed}, {"message", ""}});
}

// The embed of the path when the user may manage it; else the refusal in `refusal`.
std::optional<Json> managedEmbed(ApiContext& context, const HttpRequest& request, const AuthContext& user,
                                 HttpResponse* refusal)
{
    const QString id = request.params.value(QStringLiteral("id"));
    std::optional<Json> embed = context.store.embed(id);
    if (!embed || embed->value("archived", false)) {
        *refusal = HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"),
                                           Json::object());
        return std::nullopt;
    }
    if (!embedManager(context.store, fromStd(embed->value("team_id", std::string())), user.userId)) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                           QStringLiteral("Only owners and admins manage embeds."), Json::object());
        return std::nullopt;
    }
    return embed;
}

// A route over one managed embed: the caller's right is checked and the embed read before the handler runs.
template <typename Handler>
auto managedEmbedRoute(ApiContext& context, Handler handler)
{
    return withBearer(context, [&context, handler](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        std::optional<Json> embed = managedEmbed(context, request, user, &refusal);
        if (!embed)
            return refusal;
        return handler(request, user, embed);
    });
}

Json embedWire(Json embed)
{
    embed.erase("archived");
    return embed;
}

QString embedPeopleMetaKey(const QString& embedId)
{
    return QStringLiteral("embed_people:") + embedId;
}

QString embedLinksMetaKey(const QString& userId)
{
    return QStringLiteral("embed_links:") + userId;
}

QString embedSessionsMetaKey(const QString& embedId)
{
    return QStringLiteral("embed_sessions:") + embedId;
}

QString embedUsageMetaKey(const QString& embedId)
{
    return QStringLiteral("embed_usage:") + embedId;
}

QString embedSeatingMetaKey(const QString& embedId)
{
    return QStringLiteral("embed_seating_pending:") + embedId;
}

constexpr qsizetype kEmbedAvatarMaxBytes = 5 * 1024 * 1024;
constexpr qsizetype kEmbedInstructionsMaxChars = 8000;

// The instructions answer for the embed's page; no page reads as an empty one,
// with the empty text's digest, so two first saves cannot both go through.
Json embedInstructionsJson(Store& store, const Json& embed)
{
    const std::string embedId = embed.value("id", std::string());
    const Json docId = embed.value("instructions_doc_id", Json());
    const std::optional<Json> page =
        docId.is_string() ? documentRoutesRead(store, fromStd(docId.get<std::string>())) : std::nullopt;
    if (!page)
        return Json{{"embed_id", embedId}, {"document_id", nullptr}, {"title", nullptr},
                    {"content", ""}, {"content_sha256", toStd(documentRoutesContentHash(QString()))},
                    {"trashed", false}};
    const QString content = jsonString(*page, "content");
    const bool trashed = page->contains("deleted_at") && !(*page)["deleted_at"].is_null();
    return Json{{"embed_id", embedId},
                {"document_id", page->value("id", std::string())},
                {"title", page->value("title", std::string())},
                {"content", toStd(content)},
                {"content_sha256", toStd(documentRoutesContentHash(content))},
                {"trashed", trashed}};
}

} // namespace

void standInSetEmbedSessions(Store& store, const QString& embedId, qint64 openSessions)
{
    store.setMetaJson(embedSessionsMetaKey(embedId), Json{{"open", openSessions}});
}

void standInSetEmbedUsage(Store& store, const QString& embedId, const Json& usage)
{
    store.setMetaJson(embedUsageMetaKey(embedId), usage.is_object() ? usage : Json::object());
}

void standInSetEmbedSeatingPending(Store& store, const QString& embedId, bool pending)
{
    store.setMetaJson(embedSeatingMetaKey(embedId), Json(pending));
}

void standInSetEmbedPeople(Store& store, EventHub& hub, const QString& embedId, const Json& people)
{
    standInSetEmbedPeople(store, embedId, people);
    const std::optional<Json> embed = store.embed(embedId);
    if (!embed)
        return;
    // Everyone who manages the embed may have its People list open.
    const QString teamId = fromStd(embed->value("team_id", std::string()));
    for (const auto& member : store.teamMembers(teamId)) {
        if (embedManager(store, teamId, member.first))
            hub.publishInbox(member.first, QStringLiteral("embed.people_changed"), QStringLiteral("embeds"),
                             Json{{"embed_id", toStd(embedId)}});
    }
}

void standInSetEmbedLinks(Store& store, const QString& userId, const Json& links)
{
    store.setMetaJson(embedLinksMetaKey(userId), links.is_array() ? links : Json::array());
}

void standInSetEmbedPeople(Store& store, const QString& embedId, const Json& people)
{
    store.setMetaJson(embedPeopleMetaKey(embedId), people.is_array() ? people : Json::array());
}

void registerEmbedRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/embeds"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
        if (!context.store.isTeamMember(teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        Json items = Json::array();
        for (const Json& embed : context.store.embedsOfTeam(teamId))
            if (!embed.value("archived", false))
                items.push_back(embedWire(embed));
        return HttpResponse::json(200, Json{{"items", items}});
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = fromStd(body->value("team_id", std::string()));
        const QString name = fromStd(body->value("name", std::string())).trimmed();
        if (teamId.isEmpty() || name.isEmpty())
            return HttpResponse::errorForm(422, QStringLiteral("invalid"), QStringLiteral("A name is required."),
                                           Json::object());
        if (!embedManager(context.store, teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                           QStringLiteral("Only owners and admins manage embeds."), Json::object());
        const Json embed = newEmbedJson(QStringLiteral("emb_") + randomToken(6), teamId, name);
        context.store.putEmbed(embed);
        return embedWriteAnswer(embed);
    }));

    router.add("PATCH", QStringLiteral("/api/v1/embeds/{id}"),
               managedEmbedRoute(context, [&context](const HttpRequest& request, const AuthContext& /*user*/, std::optional<Json>& embed) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (const auto name = body->find("name"); name != body->end() && (!name->is_string() || name->empty()))
            return HttpResponse::errorForm(422, QStringLiteral("invalid"), QStringLiteral("A name is required."),
                                           Json::object());
        const QString embedId = request.params.value(QStringLiteral("id"));
        if (body->contains("room_table") && context.store.metaJson(embedSeatingMetaKey(embedId), Json(false)) == Json(true))
            return HttpResponse::errorForm(503, QStringLiteral("seating_unavailable"),
                                           QStringLiteral("The conversations are still being seated. Try again shortly."),
                                           Json::object());
        Json changed = Json::object();
        for (const char* key : kEmbedEditableKeys) {
            const auto it = body->find(key);
            if (it == body->end())
                continue;
            const Json before = embed->value(key, Json());
            if (before != *it)
                changed[key] = Json{{"from", before}, {"to", *it}};
            (*embed)[key] = *it;
        }
        if (request.queryValue(QStringLiteral("dry_run")) == QLatin1String("true")) {
            std::optional<Json> stored = context.store.embed(request.params.value(QStringLiteral("id")));
            return embedWriteAnswer(embedWire(*stored), changed);
        }
        (*embed)["updated_at"] = embedNowIso();
        context.store.putEmbed(*embed);
        return embedWriteAnswer(embedWire(*embed), changed);
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds/{id}/archive"),
               managedEmbedRoute(context, [&context](const HttpRequest& /*request*/, const AuthContext& /*user*/, std::optional<Json>& embed) {
        (*embed)["archived"] = true;
        (*embed)["status"] = "disabled";
        context.store.putEmbed(*embed);
        return embedWriteAnswer(embedWire(*embed));
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds/{id}/secret/rotate"),
               managedEmbedRoute(context, [&context](const HttpRequest& request, const AuthContext& /*user*/, std::optional<Json>& embed) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const bool immediately = body->value("immediately", false);
        const qint64 version = embed->value("secret_version", qint64(0)) + 1;
        const QString secret = QStringLiteral("es_") + randomToken(24);
        context.store.setMetaJson(embedSecretMetaKey(fromStd(embed->value("id", std::string()))),
                                  Json{{"version", version},
                                       {"fingerprint", toStd(embedFingerprint(secret))},
                                       {"unrevealed", toStd(secret)}});
        (*embed)["secret_version"] = version;
        (*embed)["has_secret"] = false;
        // The previous secret keeps working for a day unless ended now.
        (*embed)["previous_secret_expires_at"] =
            immediately || version == 1 ? Json(nullptr)
                                        : Json(toStd(isoFromMicros(nowMicros() + 24LL * 3600 * 1000 * 1000)));
        context.store.putEmbed(*embed);
        return embedWriteAnswer(embedWire(*embed));
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds/{id}/secret/reveal"),
               managedEmbedRoute(context, [&context](const HttpRequest& /*request*/, const AuthContext& /*user*/, std::optional<Json>& embed) {
        const QString key = embedSecretMetaKey(fromStd(embed->value("id", std::string())));
        Json kept = context.store.metaJson(key, Json::object());
        const auto unrevealed = kept.find("unrevealed");
        if (unrevealed == kept.end() || !unrevealed->is_string())
            return HttpResponse::errorForm(409, QStringLiteral("already_revealed"),
                                           QStringLiteral("This secret was already shown. Rotate it for a new one."),
                                           Json::object());
        const std::string secret = unrevealed->get<std::string>();
        kept.erase("unrevealed");
        context.store.setMetaJson(key, kept);
        (*embed)["has_secret"] = true;
        context.store.putEmbed(*embed);
        return HttpResponse::json(200, Json{{"embed", embedWire(*embed)}, {"secret", secret}});
    }));

    router.add("GET", QStringLiteral("/api/v1/embeds/{id}/end-users"),
               managedEmbedRoute(context, [&context](const HttpRequest& request, const AuthContext& /*user*/, std::optional<Json>& /*embed*/) {
        const Json people =
            context.store.metaJson(embedPeopleMetaKey(request.params.value(QStringLiteral("id"))), Json::array());
        const int limit = queryInt(request, QStringLiteral("limit"), 25, 1, 100);
        const int total = int(people.size());
        const int offset = std::clamp(queryInt(request, QStringLiteral("cursor"), 0, 0, total), 0, total);
        Json items = Json::array();
        for (int i = offset; i < std::min(total, offset + limit); ++i)
            items.push_back(people[std::size_t(i)]);
        const int next = offset + limit;
        return HttpResponse::json(200, Json{{"items", items},
                                            {"next_cursor", next < total ? Json(std::to_string(next)) : Json()}});
    }));

    router.add("GET", QStringLiteral("/api/v1/embeds/links"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"items", context.store.metaJson(embedLinksMetaKey(user.userId),
                                                                             Json::array())}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/embeds/{id}/link"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        const Json links = context.store.metaJson(embedLinksMetaKey(user.userId), Json::array());
        Json kept = Json::array();
        for (const Json& link : links)
            if (link.value("embed_id", std::string()) != id)
                kept.push_back(link);
        if (kept.size() == links.size())
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"),
                                           Json::object());
        context.store.setMetaJson(embedLinksMetaKey(user.userId), kept);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds/{id}/avatar"),
               managedEmbedRoute(context, [&context](const HttpRequest& request, const AuthContext& user, std::optional<Json>& embed) {
        const auto parts = request.formParts();
        const FormPart* file = nullptr;
        if (parts)
            for (const FormPart& part : *parts)
                if (part.name == "file")
                    file = &part;
        if (!file || file->data.isEmpty())
            return HttpResponse::errorForm(422, QStringLiteral("invalid"), QStringLiteral("Choose a picture."),
                                           Json::object());
        if (file->data.size() > kEmbedAvatarMaxBytes)
            return HttpResponse::errorForm(413, QStringLiteral("too_large"),
                                           QStringLiteral("The picture is larger than 5 MB."), Json::object());
        const QByteArray type = file->contentType.isEmpty() ? QByteArrayLiteral("image/png") : file->contentType;
        if (!type.startsWith("image/"))
            return HttpResponse::errorForm(422, QStringLiteral("invalid"), QStringLiteral("That file is not a picture."),
                                           Json::object());
        const QString embedId = fromStd(embed->value("id", std::string()));
        // A fresh name per upload, so caches of the old address never serve the new picture.
        const QString path = QStringLiteral("embeds/") + embedId + QLatin1Char('/') + randomToken(8);
        StoredObject object;
        object.ownerId = user.userId;
        object.contentType = QString::fromLatin1(type);
        object.data = file->data;
        object.createdAt = nowMicros();
        context.store.putObject(QStringLiteral("avatars"), path, object);
        (*embed)["avatar_url"] = toStd(QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))
                                       + QStringLiteral("/storage/v1/object/public/avatars/") + path);
        (*embed)["updated_at"] = embedNowIso();
        context.store.putEmbed(*embed);
        return embedWriteAnswer(embedWire(*embed));
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds/{id}/sessions/revoke"),
               managedEmbedRoute(context, [&context](const HttpRequest& /*request*/, const AuthContext& /*user*/, std::optional<Json>& embed) {
        const QString key = embedSessionsMetaKey(fromStd(embed->value("id", std::string())));
        const qint64 open = context.store.metaJson(key, Json::object()).value("open", qint64(0));
        context.store.setMetaJson(key, Json{{"open", 0}});
        return embedWriteAnswer(embedWire(*embed), Json::object(), open);
    }));

    router.add("GET", QStringLiteral("/api/v1/embeds/{id}/usage"),
               managedEmbedRoute(context, [&context](const HttpRequest& /*request*/, const AuthContext& /*user*/, std::optional<Json>& embed) {
        Json usage = context.store.metaJson(embedUsageMetaKey(fromStd(embed->value("id", std::string()))),
                                            Json::object());
        if (!usage.contains("month"))
            usage["month"] = toStd(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM")));
        for (const char* key : {"spent_inr", "other_people_inr"})
            if (!usage.contains(key))
                usage[key] = 0;
        if (!usage.contains("people"))
            usage["people"] = Json::array();
        usage["cap_inr"] = embed->value("monthly_cap_inr", Json());
        return HttpResponse::json(200, usage);
    }));

    router.add("GET", QStringLiteral("/api/v1/embeds/{id}/instructions"),
               managedEmbedRoute(context, [&context](const HttpRequest& /*request*/, const AuthContext& /*user*/, std::optional<Json>& embed) {
        return HttpResponse::json(200, embedInstructionsJson(context.store, *embed));
    }));

    router.add("PUT", QStringLiteral("/api/v1/embeds/{id}/instructions"),
               managedEmbedRoute(context, [&context](const HttpRequest& request, const AuthContext& user, std::optional<Json>& embed) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto contentAt = body->find("content");
        if (contentAt == body->end() || !contentAt->is_string())
            return HttpResponse::errorForm(422, QStringLiteral("invalid"), QStringLiteral("content is required"),
                                           Json::object());
        const QString content = fromStd(contentAt->get<std::string>());
        if (content.size() > kEmbedInstructionsMaxChars)
            return HttpResponse::errorForm(422, QStringLiteral("too_long"),
                                           QStringLiteral("Instructions are limited to 8000 characters."), Json::object());
        const Json current = embedInstructionsJson(context.store, *embed);
        const bool livePage = current["document_id"].is_string() && !current.value("trashed", false);
        const Json base = body->value("base_content_sha256", Json());
        if (!current.value("trashed", false) && base.is_string() && base != current["content_sha256"])
            return HttpResponse::errorForm(409, QStringLiteral("document_modified"),
                                           QStringLiteral("Someone changed these instructions meanwhile."),
                                           Json::object());
        const std::string now = embedNowIso();
        const QString teamId = fromStd(embed->value("team_id", std::string()));
        Json page;
        QString change = QStringLiteral("updated");
        if (livePage) {
            page = *documentRoutesRead(context.store, fromStd(current["document_id"].get<std::string>()));
        } else {
            change = QStringLiteral("created");
            const QString docId = QStringLiteral("doc_embed_") + randomToken(6);
            page = Json{{"id", toStd(docId)},
                        {"title", toStd(fromStd(embed->value("name", std::string())) + QStringLiteral(" instructions"))},
                        {"type", "markdown"},
                        {"team_id", toStd(teamId)},
                        {"created_by", toStd(user.userId)},
                        {"user_id", toStd(user.userId)},
                        {"created_at", now}};
            documentRoutesIndex(context.store, teamId, docId);
            (*embed)["instructions_doc_id"] = toStd(docId);
            context.store.putEmbed(*embed);
        }
        page["content"] = toStd(content);
        page["character_count"] = content.size();
        page["content_sha256"] = toStd(documentRoutesContentHash(content));
        page["updated_at"] = now;
        documentRoutesWrite(context.store, page);
        documentRoutesPublishChanged(context, page, change, user.userId);
        return HttpResponse::json(200, embedInstructionsJson(context.store, *embed));
    }));

    router.add("POST", QStringLiteral("/api/v1/embeds/{id}/secret/revoke-previous"),
               managedEmbedRoute(context, [&context](const HttpRequest& request, const AuthContext& /*user*/, std::optional<Json>& embed) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (body->value("secret_version", qint64(-1)) != embed->value("secret_version", qint64(0)))
            return HttpResponse::errorForm(409, QStringLiteral("secret_changed"),
                                           QStringLiteral("The secret changed meanwhile."), Json::object());
        (*embed)["previous_secret_expires_at"] = nullptr;
        context.store.putEmbed(*embed);
        return embedWriteAnswer(embedWire(*embed));
    }));
}

} // namespace tolvik::devbackend
