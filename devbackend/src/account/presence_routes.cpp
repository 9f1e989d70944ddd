// Presence under "/api/v1" and the derived-presence batch outside it. The
// chosen status is kept in memory for the server's lifetime; presence itself
// comes from the gateway's device frames.
//
//   PUT  /api/v1/presence/status      {"status": "busy" | "DND" | "in_meeting" | "away" | null} -> {"status"}
//   GET  /api/v1/presence/status                                                             -> {"status"}
//   POST /api/v1/presence/last-seen   {"user_ids": [...]} -> {"last_seen": {id: time}} (known times only)
//   POST /api/notifications/derived-presence/batch  {"user_ids": [...]} -> {id: report}
#include "api_context.h"
#include "gateway.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

bool presenceRoutesKnownStatus(const Json& value)
{
    if (value.is_null())
        return true;
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    return text == "busy" || text == "DND" || text == "in_meeting" || text == "away";
}

// The "user_ids" list of a body, or the refusal.
std::optional<QStringList> presenceRoutesUserIds(const HttpRequest& request, HttpResponse* refusal)
{
    const std::optional<RequestBody> body = requestObject(request, refusal);
    if (!body)
        return std::nullopt;
    const auto ids = body->find("user_ids");
    if (ids == body->end() || !ids->is_array()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("user_ids"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        return std::nullopt;
    }
    QStringList out;
    for (const Json& id : *ids) {
        if (id.is_string())
            out.append(QString::fromStdString(id.get<std::string>()));
    }
    return out;
}

} // namespace

void registerPresenceRoutes(Router& router, ApiContext& context)
{
    PresenceBoard& board = context.gateway.presence();
    router.add("PUT", QStringLiteral("/api/v1/presence/status"),
               withBearer(context, [&board](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (!body->is_object() || !body->contains("status"))
            return HttpResponse::fieldIssue(422, QStringLiteral("status"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const Json& status = (*body)["status"];
        if (!presenceRoutesKnownStatus(status))
            return HttpResponse::fieldIssue(422, QStringLiteral("status"), QStringLiteral("Unknown status"),
                                            QStringLiteral("enum"));
        if (!board.setChosen(user.userId, status))
            noteWriteUnchanged(request); // the status chosen already
        return HttpResponse::json(200, Json{{"status", status}});
    }));
    router.add("GET", QStringLiteral("/api/v1/presence/status"),
               withBearer(context, [&board](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"status", board.chosen(user.userId)}});
    }));
    router.add("POST", QStringLiteral("/api/v1/presence/last-seen"),
               withBearer(context, [&board](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const auto ids = presenceRoutesUserIds(request, &refusal);
        if (!ids)
            return refusal;
        Json seen = Json::object();
        for (const QString& id : *ids) {
            const QString at = board.lastSeen(id);
            if (!at.isEmpty())
                seen[toStd(id)] = toStd(at);
        }
        return HttpResponse::json(200, Json{{"last_seen", seen}});
    }));
    router.add("POST", QStringLiteral("/api/notifications/derived-presence/batch"),
               withBearer(context, [&board](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const auto ids = presenceRoutesUserIds(request, &refusal);
        if (!ids)
            return refusal;
        Json out = Json::object();
        for (const QString& id : *ids)
            out[toStd(id)] = board.report(id);
        return HttpResponse::json(200, out);
    }));
}

} // namespace tolvik::devbackend
