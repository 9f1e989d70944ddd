// The product backend's JSON API under "/api/v1".
//
// Synced preferences, one store per user:
//   GET "/api/v1/preferences" answers
//     {"data": {"values": {key: JSON value}, "updated_at": {key: ISO-8601 time}}}
//   PUT "/api/v1/preferences" with {"values": {key: JSON value, or null to remove}}
//     merges the given keys, answers the same form as GET, and publishes
//     "preferences.changed" {"keys": [...], "values": {the changed keys}} on
//     the user's inbox so the user's other devices follow.
#include "api_context.h"
#include "chat/chat_send_routes.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "store.h"
#include "teams_routes.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace tolvik::devbackend {

namespace {

Json productProfile(ApiContext& context, const UserRecord& user)
{
    const QString avatar = jsonString(user.metadata, "avatar_url");
    Json profile{{"id", toStd(user.id)},
                 {"email", toStd(user.email)},
                 {"display_name", toStd(context.chat.displayName(user.id))},
                 {"avatar_url", avatar.isEmpty() ? Json() : Json(toStd(avatar))},
                 {"user_metadata", user.metadata},
                 {"created_at", toStd(isoFromMicros(user.createdAt))}};
    const Json stored = context.store.profile(user.id);
    profile["theme_pack"] = stored.contains("theme_pack") ? stored["theme_pack"] : Json();
    return profile;
}

// Profile fields a client may write; anything else is refused.
bool productProfileFieldWritable(const std::string& key, const Json& value)
{
    if (key == "skills") {
        if (!value.is_array())
            return false;
        return std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
    }
    if (key == "display_name")
        return value.is_string() && !QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
    if (key == "phone_numbers") {
        if (!value.is_array())
            return false;
        return std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
    }
    return key == "theme_pack" && (value.is_string() || value.is_null());
}

Json productTeam(ApiContext& context, const TeamRecord& team, const QString& role)
{
    return Json{{"id", toStd(team.id)},
                {"name", toStd(team.name)},
                {"team_type", toStd(team.teamType)},
                {"role", toStd(role)},
                {"parent_team_id", team.parentId.isEmpty() ? Json() : Json(toStd(team.parentId))},
                {"avatar_url", Json()},
                {"build_channel", teamBuildChannelJson(context.store, team.id)},
                {"modules", [&] {
                     // The modules the workspace turned on, as its settings keep them.
                     Json modules = Json::array();
                     for (const QString& module : standInTeamModules(context.store, team.id))
                         modules.push_back(toStd(module));
                     return modules;
                 }()},
                {"server_url", ""},
                {"server_status", "unconfigured"},
                {"member_count", context.store.teamMembers(team.id).size()},
                {"created_by", toStd(team.createdBy)},
                {"created_at", toStd(isoFromMicros(team.createdAt))}};
}

Json productPreferences(ApiContext& context, const QString& userId)
{
    Json values = Json::object();
    Json updated = Json::object();
    const Json stored = context.store.preferences(userId);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        values[it.key()] = it.value()["value"];
        updated[it.key()] = toStd(isoFromMicros(it.value()["updated_at"].get<qint64>()));
    }
    return Json{{"data", {{"values", values}, {"updated_at", updated}}}};
}

Json productList(const QList<Json>& items)
{
    Json out = Json::array();
    for (const Json& item : items)
        out.push_back(item);
    return out;
}

HttpResponse productRefusal(const ChatRefusal& refusal)
{
    if (refusal.asDetail)
        return HttpResponse::detailText(refusal.status, refusal.message);
    return HttpResponse::errorForm(refusal.status, refusal.code, refusal.message, Json::object());
}

// What the first-run seed gives a new account: a personal space and a
// welcome room with one message.
void productRunOnboardingSeed(ApiContext& context, const QString& userId)
{
    bool hasPersonal = false;
    for (const auto& [team, role] : context.store.teamsOfUser(userId))
        hasPersonal = hasPersonal || team.teamType == QLatin1String("personal");
    const qint64 now = nowMicros();
    if (!hasPersonal) {
        const TeamRecord team{newUuid(), QStringLiteral("Personal"), QStringLiteral("personal"), QString(), userId, now};
        context.store.insertTeam(team);
        context.store.setTeamMember(team.id, userId, QStringLiteral("owner"), now);
    }
    const RoomRecord room = context.chat.createRoom(QStringLiteral("group"), QStringLiteral("Getting started"), QString(),
                                                    userId, {userId});
    Json welcome = {{"id", toStd(newUuid())},
                    {"room_id", toStd(room.id)},
                    {"content", "Welcome to Tolvik. This room is yours to try things out."},
                    {"message_type", "system"},
                    {"sender_id", "system"},
                    {"sender_name", "Tolvik"},
                    {"created_at", toStd(isoFromMicros(now))}};
    const Json stored = context.store.insertMessage(room.id, welcome, QStringLiteral("system"), QString(), now);
    context.hub.publishInbox(userId, QStringLiteral("chat.message"), roomScope(room.id), stored);
    context.store.setOnboardingStatus(userId, QStringLiteral("completed"));
}

// A new first-run record, as the backend starts it.
Json productNewOnboardingRecord(const QString& userId, const QString& homeType)
{
    return Json{{"user_id", toStd(userId)},
                {"onboarding_started_at", toStd(isoFromMicros(nowMicros()))},
                {"current_day", 0},
                {"is_completed", false},
                {"companion_name", nullptr},
                {"egg_hatched_at", nullptr},
                {"permissions_granted", Json::object()},
                {"features_unlocked", Json::array({"chat"})},
                {"daily_interactions", Json::object()},
                {"knowledge_earned", 0},
                {"data_sources_connected", 0},
                {"home_type", toStd(homeType)},
                {"skipped_at", nullptr}};
}

constexpr int kProductCompanionNameMax = 64;

} // namespace

std::optional<HttpResponse> productRoomAccess(ApiContext& context, const QString& roomId, const QString& userId)
{
    if (!context.store.room(roomId))
        return HttpResponse::errorForm(404, QStringLiteral("room_not_found"), QStringLiteral("Room not found"), Json::object());
    if (!context.store.isParticipant(roomId, userId))
        return HttpResponse::errorForm(403, QStringLiteral("not_a_member"), QStringLiteral("You are not a member of this room."),
                                       Json::object());
    return std::nullopt;
}

void registerProductRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/me"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"data", productProfile(context, *context.store.userById(user.userId))}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/users/me"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<RequestBody> parsed = parseRequestBody(request);
        const RequestBody body = parsed ? *parsed : RequestBody(Json(), request.bodyReads);
        if (!body.is_object())
            return HttpResponse::errorForm(422, QStringLiteral("invalid_body"), QStringLiteral("Expected a JSON object"), Json::object());
        Json profile = context.store.profile(user.userId);
        std::optional<QString> newName;
        for (const auto& [key, value] : body.items()) {
            if (!productProfileFieldWritable(key, value))
                return HttpResponse::errorForm(422, QStringLiteral("invalid_field"), QStringLiteral("Unknown or invalid field"),
                                               Json{{"field", key}});
            // The name lives on the account, where every reader of names looks.
            if (key == "display_name")
                newName = QString::fromStdString(value.get<std::string>()).trimmed();
            else
                profile[key] = value;
        }
        if (newName) {
            auto record = context.store.userById(user.userId);
            record->metadata["display_name"] = toStd(*newName);
            context.store.updateUser(*record);
            const auto version = profile.find("profile_version");
            const qint64 previous = version != profile.end() && version->is_number_integer() ? version->get<qint64>() : 0;
            profile["profile_version"] = previous + 1;
        }
        context.store.setProfile(user.userId, profile);
        return HttpResponse::json(200, Json{{"data", productProfile(context, *context.store.userById(user.userId))}});
    }));

    // Deletes the caller's account for good; its tokens stop working at once.
    router.add("DELETE", QStringLiteral("/api/v1/users/me"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        if (!context.store.userById(user.userId))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"), Json::object());
        context.store.deleteUser(user.userId);
        return HttpResponse::noContent();
    }));

    router.add("GET", QStringLiteral("/api/v1/teams"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json teams = Json::array();
        for (const auto& [team, role] : context.store.teamsOfUser(user.userId))
            teams.push_back(productTeam(context, team, role));
        return HttpResponse::json(200, Json{{"data", teams}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/members"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.params.value(QStringLiteral("id"));
        const auto members = context.store.teamMembers(teamId);
        const bool isMember = std::any_of(members.begin(), members.end(), [&](const auto& m) { return m.first == user.userId; });
        if (!isMember)
            return HttpResponse::errorForm(404, QStringLiteral("team_not_found"), QStringLiteral("Team not found"), Json::object());
        Json out = Json::array();
        for (const auto& [memberId, role] : members) {
            const auto record = context.store.userById(memberId);
            out.push_back(Json{{"user_id", toStd(memberId)},
                               {"display_name", toStd(context.chat.displayName(memberId))},
                               {"email", record ? Json(toStd(record->email)) : Json()},
                               {"role", toStd(role)}});
        }
        return HttpResponse::json(200, Json{{"data", out}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json rooms = Json::array();
        for (const RoomRecord& room : context.store.roomsOfUser(user.userId))
            rooms.push_back(context.chat.roomJson(room, user.userId));
        return HttpResponse::json(200, Json{{"data", rooms}});
    }));

    // History by sequence: the newest page, or the page before "before_seq",
    // or the messages after "after_seq" (oldest first).
    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}/messages"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refusal = productRoomAccess(context, roomId, user.userId))
            return *refusal;
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 1000);
        const qint64 afterSeq = queryInt(request, QStringLiteral("after_seq"), 0, 0, INT_MAX);
        const qint64 beforeSeq = queryInt(request, QStringLiteral("before_seq"), 0, 0, INT_MAX);
        const bool forward = request.hasQueryValue(QStringLiteral("after_seq"));
        const QList<Json> page = context.store.roomMessages(roomId, afterSeq, beforeSeq, limit + 1, !forward, user.userId);
        const bool hasMore = page.size() > limit;
        QList<Json> messages = forward ? page.mid(0, limit) : page.mid(hasMore ? 1 : 0);
        return HttpResponse::json(200, Json{{"messages", productList(messages)}, {"has_more", hasMore}});
    }));

    // The HTTP fallback of the gateway's "send": same storage, same de-duplication.
    router.add("POST", QStringLiteral("/api/v1/chat/send"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (!body->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("body"), QStringLiteral("Input should be an object"), QStringLiteral("dict_type"));
        if (isChatSendDryRun(request))
            return chatSendDryRun(context, *body, user.userId);
        const SendOutcome outcome = context.chat.send(user.userId, *body, QString::fromUtf8(request.header("Idempotency-Key")));
        if (outcome.refusal)
            return productRefusal(*outcome.refusal);
        Json answer = outcome.message;
        answer["duplicate"] = outcome.duplicate;
        if (!outcome.duplicate)
            addChatSendSeating(context, user.userId, *body, answer);
        else
            noteWriteUnchanged(request); // a replay whose first answer was lost: told when it landed
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/api/v1/preferences"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, productPreferences(context, user.userId));
    }));

    router.add("PUT", QStringLiteral("/api/v1/preferences"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto values = body->is_object() ? body->find("values") : body->end();
        if (!body->is_object() || values == body->end() || !values->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("values"), QStringLiteral("Input should be a valid dictionary"),
                                            QStringLiteral("dict_type"));
        const qint64 now = nowMicros();
        Json keys = Json::array();
        context.store.transaction([&] {
            for (auto it = values->begin(); it != values->end(); ++it) {
                const QString key = fromStd(it.key());
                if (it.value().is_null())
                    context.store.removePreference(user.userId, key);
                else
                    context.store.setPreference(user.userId, key, it.value(), now);
                keys.push_back(it.key());
            }
        });
        if (!keys.empty())
            context.hub.publishInbox(user.userId, QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                     Json{{"keys", keys}, {"values", *values}});
        return HttpResponse::json(200, productPreferences(context, user.userId));
    }));

    router.add("GET", QStringLiteral("/api/v1/onboarding/state"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"state", context.store.onboardingRecord(user.userId)}});
    }));

    // Starts the record once; a second call answers the record already there.
    router.add("POST", QStringLiteral("/api/v1/onboarding/state"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString homeType = body->is_object() ? jsonString(*body, "home_type") : QString();
        if (homeType != QLatin1String("local"))
            return HttpResponse::detailText(422, QStringLiteral("home_type must be \"local\""));
        Json record = context.store.onboardingRecord(user.userId);
        if (!record.is_object()) {
            record = productNewOnboardingRecord(user.userId, homeType);
            context.store.setOnboardingRecord(user.userId, record);
        }
        return HttpResponse::json(200, Json{{"state", record}});
    }));

    // Names the companion; the egg counts as hatched from the first naming.
    router.add("POST", QStringLiteral("/api/v1/onboarding/name-companion"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString name = body->is_object() ? jsonString(*body, "name").trimmed() : QString();
        if (name.isEmpty() || name.size() > kProductCompanionNameMax)
            return HttpResponse::detailText(422, QStringLiteral("name must be 1 to 64 characters"));
        Json record = context.store.onboardingRecord(user.userId);
        if (!record.is_object())
            record = productNewOnboardingRecord(user.userId, QStringLiteral("local"));
        record["companion_name"] = toStd(name);
        if (record.value("egg_hatched_at", Json()).is_null())
            record["egg_hatched_at"] = toStd(isoFromMicros(nowMicros()));
        context.store.setOnboardingRecord(user.userId, record);
        return HttpResponse::json(200, Json{{"state", record}});
    }));

    router.add("GET", QStringLiteral("/api/v1/onboarding/seed/status"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        // The sign-in flow reads "seed_status"; "status" stays for older readers.
        const std::string status = toStd(context.store.onboardingStatus(user.userId));
        return HttpResponse::json(200, Json{{"seed_status", status}, {"status", status}});
    }));

    router.add("POST", QStringLiteral("/api/v1/onboarding/seed"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const QString status = context.store.onboardingStatus(user.userId);
        if (status == QLatin1String("running") || status == QLatin1String("completed"))
            return HttpResponse::json(200, Json{{"status", toStd(status)}});
        if (context.settings.onboardingSeedDelayMs <= 0) {
            productRunOnboardingSeed(context, user.userId);
        } else {
            context.store.setOnboardingStatus(user.userId, QStringLiteral("running"));
            const QString userId = user.userId;
            ApiContext* shared = &context;
            QPointer<QObject> owner(context.owner);
            Scheduler::instance().singleShot(context.settings.onboardingSeedDelayMs, [shared, owner, userId] {
                if (owner)
                    productRunOnboardingSeed(*shared, userId);
            });
        }
        return HttpResponse::json(202, Json{{"status", toStd(context.store.onboardingStatus(user.userId))}});
    }));
}

} // namespace tolvik::devbackend
