// The user endpoints under "/api/v1":
//   GET  /users/me                         the caller's profile (a bare object, with "skills")
//   POST /users/identities                 {"user_ids": [...]} (at most 500) ->
//                                          {"identities": [{"user_id", "display_name", "avatar_url", "profile_version"}]}
//   GET  /chat/users/search?q=&team_id=    {"users": [...]}: with a team, its members whose name or
//                                          e-mail holds q (403 for a non-member); without, the account
//                                          whose e-mail is exactly q. With a team, "addable=true"
//                                          leaves out the caller and "contacts=true" adds the matching
//                                          people the caller shares a room with
//   POST /users/me/avatar                  multipart "file" -> {"avatar_url"}; bumps the profile version
//                                          and publishes "profile.changed" on "people:<id>"
//   PUT  /users/{id}/skills                {"skills": [...]}: the caller's own, or as owner or admin of
//                                          a team both belong to
//   PUT  /users/me/address-links           {"address", "member_id"}
//   POST /users/me/address-links/unlink    {"address"}
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QUuid>

namespace tolvik::devbackend {

namespace {

constexpr int kUserRoutesIdentityLimit = 500;
constexpr qsizetype kUserRoutesAvatarLimit = 8 * 1024 * 1024;

qint64 userRoutesProfileVersion(const Json& profile)
{
    const auto it = profile.find("profile_version");
    return it != profile.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

Json userRoutesAvatar(const UserRecord& user)
{
    const QString avatar = jsonString(user.metadata, "avatar_url");
    return avatar.isEmpty() ? Json() : Json(toStd(avatar));
}

// The public identity of an account: no e-mail.
Json userRoutesIdentity(ApiContext& context, const UserRecord& user)
{
    return Json{{"user_id", toStd(user.id)},
                {"display_name", toStd(context.chat.displayName(user.id))},
                {"avatar_url", userRoutesAvatar(user)},
                {"profile_version", userRoutesProfileVersion(context.store.profile(user.id))}};
}

Json userRoutesRow(ApiContext& context, const UserRecord& user)
{
    return Json{{"id", toStd(user.id)},
                {"email", toStd(user.email)},
                {"display_name", toStd(context.chat.displayName(user.id))},
                {"avatar_url", userRoutesAvatar(user)},
                {"profile_version", userRoutesProfileVersion(context.store.profile(user.id))}};
}

QString userRoutesRole(ApiContext& context, const QString& teamId, const QString& userId)
{
    return context.store.teamRole(teamId, userId).value_or(QString());
}

bool userRoutesMaySetSkills(ApiContext& context, const QString& callerId, const QString& targetId)
{
    if (callerId == targetId)
        return true;
    for (const auto& [team, role] : context.store.teamsOfUser(callerId)) {
        if ((role == QLatin1String("owner") || role == QLatin1String("admin"))
            && !userRoutesRole(context, team.id, targetId).isEmpty())
            return true;
    }
    return false;
}

std::optional<Json> userRoutesStringList(const RequestBody& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array())
        return std::nullopt;
    for (const Json& item : *it) {
        if (!item.is_string())
            return std::nullopt;
    }
    return *it;
}

HttpResponse userRoutesInvalid(const QString& message)
{
    return HttpResponse::errorForm(422, QStringLiteral("invalid_body"), message, Json::object());
}

} // namespace

void registerUserRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/users/me"), withBearer(context, [&context](const HttpRequest&, const AuthContext& caller) {
        const auto user = context.store.userById(caller.userId);
        if (!user)
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"), Json::object());
        Json row = userRoutesRow(context, *user);
        const Json profile = context.store.profile(caller.userId);
        row["skills"] = profile.contains("skills") && profile["skills"].is_array() ? profile["skills"] : Json::array();
        row["phone_numbers"] =
            profile.contains("phone_numbers") && profile["phone_numbers"].is_array() ? profile["phone_numbers"] : Json::array();
        row["created_at"] = toStd(isoFromMicros(user->createdAt));
        return HttpResponse::json(200, row);
    }));

    router.add("POST", QStringLiteral("/api/v1/users/identities"), withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const std::optional<Json> ids = userRoutesStringList(*body, "user_ids");
        if (!ids)
            return userRoutesInvalid(QStringLiteral("\"user_ids\" must be a list of ids"));
        if (ids->size() > kUserRoutesIdentityLimit)
            return userRoutesInvalid(QStringLiteral("At most 500 ids per request"));
        Json identities = Json::array();
        for (const Json& id : *ids) {
            if (const auto user = context.store.userById(QString::fromStdString(id.get_ref<const std::string&>())))
                identities.push_back(userRoutesIdentity(context, *user));
        }
        return HttpResponse::json(200, Json{{"identities", identities}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/users/search"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& caller) {
        const QString query = request.queryValue(QStringLiteral("q")).trimmed().toLower();
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        Json users = Json::array();
        if (teamId.isEmpty()) {
            // Outside a workspace only an exact address finds someone.
            if (const auto user = context.store.userByEmail(query); user && !query.isEmpty())
                users.push_back(userRoutesRow(context, *user));
            return HttpResponse::json(200, Json{{"users", users}});
        }
        if (userRoutesRole(context, teamId, caller.userId).isEmpty())
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace"),
                                           Json::object());
        // "addable": people the caller may add to a conversation, so never the caller;
        // "contacts": also the people the caller already shares a room with.
        const bool addable = request.queryValue(QStringLiteral("addable")) == QLatin1String("true");
        const bool contacts = request.queryValue(QStringLiteral("contacts")) == QLatin1String("true");
        QSet<QString> listed;
        const auto consider = [&](const QString& userId) {
            if (listed.contains(userId) || (addable && userId == caller.userId))
                return;
            const auto user = context.store.userById(userId);
            if (!user)
                return;
            const QString name = context.chat.displayName(userId).toLower();
            if (query.isEmpty() || name.contains(query) || user->email.toLower().contains(query)) {
                listed.insert(userId);
                users.push_back(userRoutesRow(context, *user));
            }
        };
        for (const auto& [memberId, role] : context.store.teamMembers(teamId))
            consider(memberId);
        if (contacts) {
            for (const RoomRecord& room : context.store.roomsOfUser(caller.userId)) {
                for (const QString& participant : context.store.participants(room.id))
                    consider(participant);
            }
        }
        return HttpResponse::json(200, Json{{"users", users}});
    }));

    router.add("POST", QStringLiteral("/api/v1/users/me/avatar"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& caller) {
        const auto parts = request.formParts();
        const FormPart* file = nullptr;
        if (parts) {
            for (const FormPart& part : *parts) {
                if (part.name == "file" && !part.fileName.isEmpty())
                    file = &part;
            }
        }
        if (!file || file->data.isEmpty())
            return userRoutesInvalid(QStringLiteral("Expected a file part named \"file\""));
        if (file->data.size() > kUserRoutesAvatarLimit)
            return HttpResponse::errorForm(413, QStringLiteral("too_large"), QStringLiteral("The image is too large"), Json::object());
        auto user = context.store.userById(caller.userId);
        if (!user)
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"), Json::object());

        // A fresh name per upload, so caches of the old address never serve the new face.
        const QString path = caller.userId + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        StoredObject object;
        object.ownerId = caller.userId;
        object.contentType = file->contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                         : QString::fromLatin1(file->contentType);
        object.data = file->data;
        object.createdAt = nowMicros();
        context.store.putObject(QStringLiteral("avatars"), path, object);
        const QString host = QString::fromLatin1(request.header("Host"));
        const QString url = QStringLiteral("http://") + host + QStringLiteral("/storage/v1/object/public/avatars/") + path;

        user->metadata["avatar_url"] = toStd(url);
        context.store.updateUser(*user);
        Json profile = context.store.profile(caller.userId);
        profile["profile_version"] = userRoutesProfileVersion(profile) + 1;
        context.store.setProfile(caller.userId, profile);
        context.hub.publishTopic(QStringLiteral("people:") + caller.userId, QStringLiteral("profile.changed"), QString(),
                                 userRoutesIdentity(context, *user));
        return HttpResponse::json(200, Json{{"avatar_url", toStd(url)}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/users/{id}/skills"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& caller) {
        const QString target = request.params.value(QStringLiteral("id"));
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const std::optional<Json> skills = userRoutesStringList(*body, "skills");
        if (!skills)
            return userRoutesInvalid(QStringLiteral("\"skills\" must be a list of texts"));
        if (!context.store.userById(target))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"), Json::object());
        if (!userRoutesMaySetSkills(context, caller.userId, target))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot change this member's skills"),
                                           Json::object());
        Json profile = context.store.profile(target);
        profile["skills"] = *skills;
        context.store.setProfile(target, profile);
        return HttpResponse::json(200, Json{{"skills", *skills}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/users/me/address-links"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& caller) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString address = jsonString(*body, "address").trimmed().toLower();
        const QString member = jsonString(*body, "member_id");
        if (address.isEmpty() || member.isEmpty())
            return userRoutesInvalid(QStringLiteral("\"address\" and \"member_id\" are required"));
        Json profile = context.store.profile(caller.userId);
        if (!profile.contains("address_links") || !profile["address_links"].is_object())
            profile["address_links"] = Json::object();
        profile["address_links"][toStd(address)] = toStd(member);
        context.store.setProfile(caller.userId, profile);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/users/me/address-links/unlink"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& caller) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString address = jsonString(*body, "address").trimmed().toLower();
        Json profile = context.store.profile(caller.userId);
        if (profile.contains("address_links") && profile["address_links"].is_object())
            profile["address_links"].erase(toStd(address));
        context.store.setProfile(caller.userId, profile);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));
}

} // namespace tolvik::devbackend
