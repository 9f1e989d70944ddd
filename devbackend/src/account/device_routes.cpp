// This device's push registration and the client's entry traces:
//   POST "/api/notifications/register-device" (outside "/api/v1") with "user_id"
//     (the bearer's own), "device_id", "platform" and optional "fcm_token",
//     "apns_token", "voip_token", "environment", "device_info": stores or
//     replaces the row of (user, device id, platform) -> {"data": row}.
//   GET "/api/v1/devices" -> {"devices": [row, ...]} of the bearer, newest first.
//   DELETE "/api/v1/devices?device_id=..&platform=.." removes that row
//     -> {"deleted": n}.
//   POST "/api/v1/devices/clear-voip" {"device_id", "platform"} drops the
//     "voip_token" of that row -> {"cleared": n}.
//   POST "/api/v1/client/entry-trace" {"source","platform","events"} stores the
//     events per user -> {"accepted": n}; tests script refusals with overrideRoute.
//   POST "/api/v1/dev/alerts" {"user_id", "alert": {...}} (loopback stand-in only)
//     publishes "notify.alert" on the user's inbox, carrying the ids of the
//     user's registered devices as "device_ids".
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString deviceRoutesKey(const QString& userId)
{
    return QStringLiteral("devices:") + userId.toLower();
}

QString deviceRoutesTraceKey(const QString& userId)
{
    return QStringLiteral("entry_traces:") + userId.toLower();
}

Json deviceRoutesRows(Store& store, const QString& userId)
{
    const std::optional<QString> text = store.meta(deviceRoutesKey(userId));
    if (!text || text->isEmpty())
        return Json::array();
    Json rows = Json::parse(text->toStdString(), nullptr, false);
    return rows.is_array() ? rows : Json::array();
}

void deviceRoutesSave(Store& store, const QString& userId, const Json& rows)
{
    store.setMeta(deviceRoutesKey(userId), QString::fromStdString(rows.dump()));
}

bool deviceRoutesOptionalText(const RequestBody& body, const char* key)
{
    const auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_string();
}

} // namespace

Json standInDeviceIds(Store& store, const QString& userId)
{
    Json ids = Json::array();
    for (const Json& row : deviceRoutesRows(store, userId)) {
        if (row.contains("device_id") && row["device_id"].is_string())
            ids.push_back(row["device_id"]);
    }
    return ids;
}

void registerDeviceRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/notifications/register-device"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString userId = jsonString(*body, "user_id");
        const QString deviceId = jsonString(*body, "device_id");
        const QString platform = jsonString(*body, "platform");
        if (deviceId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("device_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        if (platform.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("platform"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        for (const char* key : {"fcm_token", "apns_token", "voip_token", "environment"}) {
            if (!deviceRoutesOptionalText(*body, key))
                return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Input should be a valid string"),
                                                QStringLiteral("string_type"));
        }
        // A device is registered for its own user only.
        if (userId.compare(user.userId, Qt::CaseInsensitive) != 0)
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"),
                                            QStringLiteral("Cannot register a device for another user"));
        Json row{{"user_id", toStd(user.userId.toLower())},
                 {"device_id", toStd(deviceId)},
                 {"platform", toStd(platform)}};
        for (const char* key : {"fcm_token", "apns_token", "voip_token", "environment", "device_info"}) {
            if (body->contains(key) && !(*body)[key].is_null())
                row[key] = (*body)[key];
        }
        Json rows = deviceRoutesRows(context.store, user.userId);
        Json kept = Json::array();
        for (const Json& old : rows) {
            if (old.value("device_id", std::string()) == toStd(deviceId) && old.value("platform", std::string()) == toStd(platform)) {
                // A registration without a token keeps the tokens it already had.
                for (const char* key : {"fcm_token", "apns_token", "voip_token"}) {
                    if (!row.contains(key) && old.contains(key))
                        row[key] = old[key];
                }
                continue;
            }
            kept.push_back(old);
        }
        row["updated_at"] = toStd(isoFromMicros(nowMicros()));
        Json updated = Json::array({row});
        for (const Json& old : kept)
            updated.push_back(old);
        deviceRoutesSave(context.store, user.userId, updated);
        return HttpResponse::json(200, Json{{"data", row}});
    }));

    router.add("GET", QStringLiteral("/api/v1/devices"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"devices", deviceRoutesRows(context.store, user.userId)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/devices/clear-voip"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString deviceId = jsonString(*body, "device_id");
        const QString platform = jsonString(*body, "platform");
        if (deviceId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("device_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        Json rows = deviceRoutesRows(context.store, user.userId);
        int cleared = 0;
        for (Json& row : rows) {
            const bool same = row.value("device_id", std::string()) == toStd(deviceId)
                && (platform.isEmpty() || row.value("platform", std::string()) == toStd(platform));
            if (same && row.contains("voip_token")) {
                row.erase("voip_token");
                ++cleared;
            }
        }
        deviceRoutesSave(context.store, user.userId, rows);
        return HttpResponse::json(200, Json{{"cleared", cleared}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/devices"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString deviceId = request.queryValue(QStringLiteral("device_id"));
        const QString platform = request.queryValue(QStringLiteral("platform"));
        if (deviceId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("device_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        Json kept = Json::array();
        int deleted = 0;
        for (const Json& row : deviceRoutesRows(context.store, user.userId)) {
            const bool same = row.value("device_id", std::string()) == toStd(deviceId)
                && (platform.isEmpty() || row.value("platform", std::string()) == toStd(platform));
            if (same)
                ++deleted;
            else
                kept.push_back(row);
        }
        deviceRoutesSave(context.store, user.userId, kept);
        return HttpResponse::json(200, Json{{"deleted", deleted}});
    }));

    router.add("POST", QStringLiteral("/api/v1/client/entry-trace"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto events = body->is_object() ? body->find("events") : body->end();
        if (!body->is_object() || events == body->end() || !events->is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("events"), QStringLiteral("Input should be a valid list"),
                                            QStringLiteral("list_type"));
        const std::optional<QString> text = context.store.meta(deviceRoutesTraceKey(user.userId));
        Json stored = text ? Json::parse(text->toStdString(), nullptr, false) : Json::array();
        if (!stored.is_array())
            stored = Json::array();
        for (const Json& event : *events)
            stored.push_back(event);
        context.store.setMeta(deviceRoutesTraceKey(user.userId), QString::fromStdString(stored.dump()));
        return HttpResponse::json(200, Json{{"accepted", events->size()}});
    }));

    router.add("POST", QStringLiteral("/api/v1/dev/alerts"), [&context](const HttpRequest& request) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString userId = jsonString(*body, "user_id");
        const auto alert = body->find("alert");
        if (userId.isEmpty() || alert == body->end() || !alert->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("alert"), QStringLiteral("Input should be a valid dictionary"),
                                            QStringLiteral("dict_type"));
        Json data = *alert;
        data["device_ids"] = standInDeviceIds(context.store, userId);
        const QString inboxId = context.hub.publishInbox(userId, QStringLiteral("notify.alert"),
                                                         QStringLiteral("user:") + userId, data);
        return HttpResponse::json(200, Json{{"inbox_id", toStd(inboxId)}, {"data", data}});
    });
}

} // namespace tolvik::devbackend
