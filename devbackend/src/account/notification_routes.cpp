// The notification routes the client uses:
//   POST "/api/v1/notifications/banner-cleared" {"room_id"?, "message_id"?, "server_seq_id"?, "panel_id"?,
//     "device_id"?}: a banner swiped away on one device; kept per user (meta "banner_clears:<uid>") and told to
//     the user's other devices as "notification.dismiss" (a room) or "notifications.read" (a panel item).
//   GET and PUT "/api/v1/notifications/settings": the user's notification settings (meta
//     "notification_settings:<uid>"); PUT lays the given known keys over them and answers the whole set,
//     422 for a value of the wrong type.
//   POST "/api/v1/dev/notifications-read" {"user_id", "ids"?, "all"?, "badge"?} (loopback stand-in only)
//     publishes "notifications.read" on the user's inbox.
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString notificationRoutesSettingsKey(const QString& userId)
{
    return QStringLiteral("notification_settings:") + userId.toLower();
}

QString notificationRoutesClearsKey(const QString& userId)
{
    return QStringLiteral("banner_clears:") + userId.toLower();
}

Json notificationRoutesDefaults()
{
    Json settings = Json::object();
    settings["notifications_enabled"] = true;
    settings["push_enabled"] = true;
    settings["message_level"] = "all";
    settings["preview_mode"] = "show";
    settings["sound"] = "default";
    settings["dnd_enabled"] = false;
    settings["quiet_hours_enabled"] = false;
    settings["quiet_hours_start"] = nullptr;
    settings["quiet_hours_end"] = nullptr;
    settings["quiet_hours_tz"] = nullptr;
    settings["thread_replies"] = true;
    settings["mobile_push_when_desktop_active"] = "always";
    settings["email_digest"] = "off";
    return settings;
}

Json notificationRoutesStored(Store& store, const QString& userId)
{
    Json settings = notificationRoutesDefaults();
    const std::optional<QString> text = store.meta(notificationRoutesSettingsKey(userId));
    if (!text || text->isEmpty())
        return settings;
    const Json saved = Json::parse(text->toStdString(), nullptr, false);
    if (saved.is_object()) {
        for (auto it = saved.begin(); it != saved.end(); ++it)
            settings[it.key()] = it.value();
    }
    return settings;
}

// The type a known key must have; "" for an unknown key.
const char* notificationRoutesKind(const std::string& key)
{
    static const char* const bools[] = {"notifications_enabled", "push_enabled", "dnd_enabled",
                                        "quiet_hours_enabled", "thread_replies"};
    static const char* const texts[] = {"message_level", "preview_mode", "sound", "mobile_push_when_desktop_active",
                                        "email_digest"};
    static const char* const optionalTexts[] = {"quiet_hours_start", "quiet_hours_end", "quiet_hours_tz"};
    for (const char* name : bools)
        if (key == name)
            return "bool";
    for (const char* name : texts)
        if (key == name)
            return "text";
    for (const char* name : optionalTexts)
        if (key == name)
            return "optional_text";
    return "";
}

} // namespace

Json standInNotificationSettings(Store& store, const QString& userId)
{
    return notificationRoutesStored(store, userId);
}

void registerNotificationRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/notifications/banner-cleared"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString roomId = jsonString(*body, "room_id");
        const QString panelId = jsonString(*body, "panel_id");
        if (roomId.isEmpty() && panelId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("room_id"), QStringLiteral("room_id or panel_id required"),
                                            QStringLiteral("missing"));
        const auto seq = body->find("server_seq_id");
        if (seq != body->end() && !seq->is_null() && !seq->is_number_integer())
            return HttpResponse::fieldIssue(422, QStringLiteral("server_seq_id"),
                                            QStringLiteral("Input should be a valid integer"), QStringLiteral("int_type"));
        Json clears = Json::parse(context.store.meta(notificationRoutesClearsKey(user.userId)).value_or(QString()).toStdString(),
                                  nullptr, false);
        if (!clears.is_array())
            clears = Json::array();
        clears.push_back(*body);
        context.store.setMeta(notificationRoutesClearsKey(user.userId), QString::fromStdString(clears.dump()));
        const Json origin = body->value("device_id", Json(nullptr));
        if (!roomId.isEmpty()) {
            Json data = Json::object();
            data["origin_device_id"] = origin;
            data["banner_only"] = true;
            data["read_through_seq"] = seq != body->end() ? *seq : Json(nullptr);
            context.hub.publishInbox(user.userId, QStringLiteral("notification.dismiss"),
                                     QStringLiteral("chat:") + roomId, data);
        } else {
            Json data = Json::object();
            data["ids"] = Json::array({toStd(panelId)});
            data["all"] = false;
            data["origin_device_id"] = origin;
            context.hub.publishInbox(user.userId, QStringLiteral("notifications.read"),
                                     QStringLiteral("user:") + user.userId, data);
        }
        return HttpResponse::json(200, Json{{"cleared", true}});
    }));

    router.add("GET", QStringLiteral("/api/v1/notifications/settings"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, notificationRoutesStored(context.store, user.userId));
    }));

    router.add("PUT", QStringLiteral("/api/v1/notifications/settings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Json settings = notificationRoutesStored(context.store, user.userId);
        for (auto it = body->begin(); it != body->end(); ++it) {
            const std::string kind = notificationRoutesKind(it.key());
            const Json& value = it.value();
            const bool fits = kind == "bool"            ? value.is_boolean()
                              : kind == "text"          ? value.is_string()
                              : kind == "optional_text" ? value.is_string() || value.is_null()
                                                        : true;
            if (!fits)
                return HttpResponse::fieldIssue(422, QString::fromStdString(it.key()), QStringLiteral("Input has the wrong type"),
                                                QStringLiteral("type_error"));
            if (!kind.empty())
                settings[it.key()] = value;
        }
        context.store.setMeta(notificationRoutesSettingsKey(user.userId), QString::fromStdString(settings.dump()));
        return HttpResponse::json(200, settings);
    }));

    router.add("POST", QStringLiteral("/api/v1/dev/notifications-read"), [&context](const HttpRequest& request) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString userId = jsonString(*body, "user_id");
        if (userId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("user_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        Json data = Json::object();
        data["ids"] = body->value("ids", Json::array());
        data["all"] = body->value("all", false);
        if (body->contains("badge"))
            data["badge"] = (*body)["badge"];
        const QString inboxId = context.hub.publishInbox(userId, QStringLiteral("notifications.read"),
                                                         QStringLiteral("user:") + userId, data);
        return HttpResponse::json(200, Json{{"inbox_id", toStd(inboxId)}});
    });
}

} // namespace tolvik::devbackend
