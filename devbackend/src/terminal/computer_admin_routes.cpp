// Enrolling and managing the caller's computers, and the requests for input of their sessions:
//   POST  /api/v1/computers/enrollment-codes {"team_id","kind","suggested_name"} -> the enrolment answer
//   POST  /api/v1/computers/enrollment-codes/{id}/reissue -> a new code for it; 404 unknown, 409 used
//   GET   /api/v1/computers/enrollment-codes/{id} -> its status
//   PATCH /api/v1/computers/{id} {"display_name"|"enabled"|"shell_enabled"}; POST .../revoke, .../update-now
//   POST  /api/v1/computers/{id}/resources {"kind","display_name","logical_resource_id","target_ref"};
//   DELETE /api/v1/computers/{id}/resources/{resource}; GET .../preview/open?path= -> {"url"}
//   GET   /api/v1/execution-requests; POST /api/v1/execution-requests/{id}/respond {"response","rejected"}
// Every change publishes "computer.changed" (or "execution_request.changed") to the owner's inbox;
// standInConnectEnrollment connects a code as a computer the way a host agent would.
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

constexpr qint64 kEnrollmentCodeMinutes = 15;

QString computerAdminKey(const QString& userId)
{
    return QStringLiteral("computers:") + userId;
}

QString computerAdminCodesKey(const QString& userId)
{
    return QStringLiteral("enrollment_codes:") + userId;
}

QString computerAdminRequestsKey(const QString& userId)
{
    return QStringLiteral("execution_requests:") + userId;
}

QString computerAdminAnsweredKey(const QString& userId)
{
    return QStringLiteral("execution_requests_answered:") + userId;
}

QString computerAdminNow(qint64 plusMinutes = 0)
{
    return QDateTime::currentDateTimeUtc().addSecs(plusMinutes * 60).toString(Qt::ISODateWithMs);
}

void computerAdminChanged(ApiContext& context, const QString& userId, const QString& computerId)
{
    context.hub.publishInbox(userId, QStringLiteral("computer.changed"), QStringLiteral("computers"),
                             Json{{"computer_id", toStd(computerId)}});
}

// The caller's computer list with `change` applied to the entry of `computerId`; false when unknown.
bool computerAdminEdit(Store& store, const QString& userId, const QString& computerId,
                       const std::function<bool(Json& list, Json::iterator entry)>& change)
{
    Json list = store.metaJson(computerAdminKey(userId), Json::array());
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
        if (jsonString(*entry, "id") != computerId)
            continue;
        if (!change(list, entry))
            return false;
        store.setMetaJson(computerAdminKey(userId), list);
        return true;
    }
    return false;
}

Json computerAdminCodeAnswer(const Json& code)
{
    return Json{{"code", code.value("code", "")},
                {"code_id", code.value("code_id", "")},
                {"install_command", nullptr},
                {"install_command_windows", nullptr},
                {"expires_at", code.value("expires_at", "")}};
}

Json computerAdminStatus(const Json& code)
{
    Json status{{"code_id", code.value("code_id", "")},
                {"status", code.value("status", "waiting")},
                {"expires_at", code.value("expires_at", "")}};
    for (const char* key : {"kind", "computer_id", "computer_name", "failure"}) {
        if (code.contains(key))
            status[key] = code[key];
    }
    return status;
}

Router::Handler computerAdminOwnComputer(ApiContext& context,
                                         std::function<HttpResponse(const HttpRequest&, const AuthContext&, const QString&)> handler)
{
    return withBearer(context, [&context, handler](const HttpRequest& request, const AuthContext& user) {
        const QString computerId = request.params.value(QStringLiteral("id"));
        bool known = false;
        for (const Json& entry : context.store.metaJson(computerAdminKey(user.userId), Json::array()))
            known = known || jsonString(entry, "id") == computerId;
        if (!known)
            return HttpResponse::detailText(404, QStringLiteral("Computer not found"));
        return handler(request, user, computerId);
    });
}

} // namespace

void standInPutExecutionRequest(Store& store, const QString& userId, const Json& request)
{
    Json list = store.metaJson(computerAdminRequestsKey(userId), Json::array());
    list.push_back(request);
    store.setMetaJson(computerAdminRequestsKey(userId), list);
}

bool standInConnectEnrollment(Store& store, EventHub& hub, const QString& userId, const QString& codeId,
                              const QString& computerName)
{
    Json codes = store.metaJson(computerAdminCodesKey(userId), Json::object());
    if (!codes.contains(toStd(codeId)))
        return false;
    Json& code = codes[toStd(codeId)];
    const QString computerId = QStringLiteral("computer-") + codeId;
    code["status"] = "connected";
    code["computer_id"] = toStd(computerId);
    code["computer_name"] = toStd(computerName);
    store.setMetaJson(computerAdminCodesKey(userId), codes);
    standInPutComputer(store, userId,
                       Json{{"id", toStd(computerId)},
                            {"kind", code.value("kind", "personal")},
                            {"location", "desk"},
                            {"state", "online"},
                            {"display_name", toStd(computerName)},
                            {"platform", "linux"},
                            {"host_version", "0.3.0"},
                            {"team_id", code.value("team_id", "")},
                            {"can_use", true},
                            {"can_administer", true},
                            {"shell_enabled", false},
                            {"last_seen_at", toStd(computerAdminNow())},
                            {"capabilities", {{"terminal", {{"ready", true}, {"interactive", true}, {"persistent", true}}}}},
                            {"in_use", Json::object()},
                            {"resources", Json::array()}});
    hub.publishInbox(userId, QStringLiteral("computer.enrollment_changed"), QStringLiteral("computers"),
                     computerAdminStatus(code));
    hub.publishInbox(userId, QStringLiteral("computer.changed"), QStringLiteral("computers"),
                     Json{{"computer_id", toStd(computerId)}});
    return true;
}

void registerComputerAdminRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("POST", QStringLiteral("/api/v1/computers/enrollment-codes"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "team_id"))
            return HttpResponse::fieldIssue(422, QStringLiteral("team_id"), QStringLiteral("Field required"), QStringLiteral("missing"));
        // A "personal" machine is the caller's own; a "shared" one serves the workspace.
        const QString kind = body->contains("kind") && !(*body)["kind"].is_null() ? jsonString(*body, "kind") : QStringLiteral("personal");
        if (kind != QLatin1String("personal") && kind != QLatin1String("shared"))
            return HttpResponse::fieldIssue(422, QStringLiteral("kind"), QStringLiteral("Input should be 'personal' or 'shared'"),
                                            QStringLiteral("enum"));
        const QString teamId = jsonString(*body, "team_id");
        const std::optional<QString> role = store.teamRole(teamId, user.userId);
        if (standInForeignTeam(store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        if (kind == QLatin1String("shared") && (!role || (*role != QLatin1String("owner") && *role != QLatin1String("admin"))))
            return HttpResponse::detailText(403, QStringLiteral("Only an owner or admin can add a shared computer"));
        const QString codeId = newUuid();
        Json code{{"code_id", toStd(codeId)},
                  {"code", toStd(newUuid().remove(QLatin1Char('-')).left(20))},
                  {"status", "waiting"},
                  {"team_id", toStd(teamId)},
                  {"kind", toStd(kind)},
                  {"suggested_name", toStd(jsonString(*body, "suggested_name"))},
                  {"expires_at", toStd(computerAdminNow(kEnrollmentCodeMinutes))}};
        Json codes = store.metaJson(computerAdminCodesKey(user.userId), Json::object());
        codes[toStd(codeId)] = code;
        store.setMetaJson(computerAdminCodesKey(user.userId), codes);
        return HttpResponse::json(200, computerAdminCodeAnswer(code));
    }));

    router.add("POST", QStringLiteral("/api/v1/computers/enrollment-codes/{id}/reissue"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        Json codes = store.metaJson(computerAdminCodesKey(user.userId), Json::object());
        const std::string codeId = toStd(request.params.value(QStringLiteral("id")));
        if (!codes.contains(codeId))
            return HttpResponse::detailText(404, QStringLiteral("That code is gone."));
        Json& code = codes[codeId];
        const QString status = jsonString(code, "status");
        if (status == QLatin1String("connected") || status == QLatin1String("redeemed"))
            return HttpResponse::detailText(409, QStringLiteral("That code was already used."));
        code["code"] = toStd(newUuid().remove(QLatin1Char('-')).left(20));
        code["status"] = "waiting";
        code["expires_at"] = toStd(computerAdminNow(kEnrollmentCodeMinutes));
        code.erase("failure");
        const Json answer = computerAdminCodeAnswer(code);
        store.setMetaJson(computerAdminCodesKey(user.userId), codes);
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/api/v1/computers/enrollment-codes/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const Json codes = store.metaJson(computerAdminCodesKey(user.userId), Json::object());
        const std::string codeId = toStd(request.params.value(QStringLiteral("id")));
        if (!codes.contains(codeId))
            return HttpResponse::detailText(404, QStringLiteral("That code is gone."));
        return HttpResponse::json(200, computerAdminStatus(codes[codeId]));
    }));

    router.add("PATCH", QStringLiteral("/api/v1/computers/{id}"),
               computerAdminOwnComputer(context, [&context](const HttpRequest& request, const AuthContext& user,
                                                            const QString& computerId) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        computerAdminEdit(context.store, user.userId, computerId, [&body](Json&, Json::iterator entry) {
            if (hasString(*body, "display_name"))
                (*entry)["display_name"] = toStd(jsonString(*body, "display_name"));
            if (body->contains("enabled") && (*body)["enabled"].is_boolean())
                (*entry)["state"] = (*body)["enabled"].get<bool>() ? "online" : "disabled";
            if (body->contains("shell_enabled") && (*body)["shell_enabled"].is_boolean())
                (*entry)["shell_enabled"] = (*body)["shell_enabled"];
            return true;
        });
        computerAdminChanged(context, user.userId, computerId);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/computers/{id}/revoke"),
               computerAdminOwnComputer(context, [&context](const HttpRequest&, const AuthContext& user,
                                                            const QString& computerId) {
        computerAdminEdit(context.store, user.userId, computerId, [](Json& list, Json::iterator entry) {
            list.erase(entry);
            return true;
        });
        computerAdminChanged(context, user.userId, computerId);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/computers/{id}/update-now"),
               computerAdminOwnComputer(context, [&context](const HttpRequest&, const AuthContext& user,
                                                            const QString& computerId) {
        computerAdminEdit(context.store, user.userId, computerId, [](Json&, Json::iterator entry) {
            entry->erase("pending_update");
            return true;
        });
        computerAdminChanged(context, user.userId, computerId);
        return HttpResponse::json(202, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/computers/{id}/resources"),
               computerAdminOwnComputer(context, [&context](const HttpRequest& request, const AuthContext& user,
                                                            const QString& computerId) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json* target = body->contains("target_ref") ? &(*body)["target_ref"] : nullptr;
        if (!target || !target->is_object() || !hasString(*target, "path"))
            return HttpResponse::fieldIssue(422, QStringLiteral("target_ref"), QStringLiteral("Field required"), QStringLiteral("missing"));
        Json resource{{"id", toStd(newUuid())},
                      {"kind", "repository"},
                      {"display_name", toStd(jsonString(*body, "display_name"))},
                      {"logical_resource_id", toStd(jsonString(*body, "logical_resource_id"))},
                      {"target_ref", *target},
                      {"busy", false}};
        computerAdminEdit(context.store, user.userId, computerId, [&resource](Json&, Json::iterator entry) {
            if (!entry->contains("resources") || !(*entry)["resources"].is_array())
                (*entry)["resources"] = Json::array();
            (*entry)["resources"].push_back(resource);
            return true;
        });
        computerAdminChanged(context, user.userId, computerId);
        return HttpResponse::json(201, resource);
    }));

    router.add("DELETE", QStringLiteral("/api/v1/computers/{id}/resources/{resource}"),
               computerAdminOwnComputer(context, [&context](const HttpRequest& request, const AuthContext& user,
                                                            const QString& computerId) {
        const QString resourceId = request.params.value(QStringLiteral("resource"));
        bool found = false;
        computerAdminEdit(context.store, user.userId, computerId, [&](Json&, Json::iterator entry) {
            Json kept = Json::array();
            for (const Json& resource : entry->value("resources", Json::array())) {
                if (jsonString(resource, "id") == resourceId)
                    found = true;
                else
                    kept.push_back(resource);
            }
            (*entry)["resources"] = kept;
            return found;
        });
        if (!found)
            return HttpResponse::detailText(404, QStringLiteral("Resource not found"));
        computerAdminChanged(context, user.userId, computerId);
        return HttpResponse::noContent();
    }));

    // The caller's own computer, or the cloud computer of a room the caller may read.
    router.add("GET", QStringLiteral("/api/v1/computers/{id}/preview/open"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString computerId = request.params.value(QStringLiteral("id"));
        bool own = false;
        for (const Json& entry : context.store.metaJson(computerAdminKey(user.userId), Json::array()))
            own = own || jsonString(entry, "id") == computerId;
        if (!own) {
            const Json room = context.store.metaJson(QStringLiteral("room_computer_of:") + computerId, Json(""));
            const QString roomId = room.is_string() ? QString::fromStdString(room.get<std::string>()) : QString();
            if (roomId.isEmpty())
                return HttpResponse::detailText(404, QStringLiteral("Computer not found"));
            if (const std::optional<HttpResponse> refused = productRoomAccess(context, roomId, user.userId))
                return *refused;
        }
        const QString path = request.queryValue(QStringLiteral("path"));
        return HttpResponse::json(200, Json{{"url", toStd(QStringLiteral("http://127.0.0.1/preview/") + computerId
                                                           + (path.isEmpty() ? QStringLiteral("/") : path))}});
    }));

    router.add("GET", QStringLiteral("/api/v1/execution-requests"),
               withBearer(context, [&store](const HttpRequest&, const AuthContext& user) {
        if (store.metaJson(QStringLiteral("computers_switched_off"), false).get<bool>())
            return HttpResponse::detailText(503, QStringLiteral("Computers are switched off"));
        return HttpResponse::json(200, store.metaJson(computerAdminRequestsKey(user.userId), Json::array()));
    }));

    router.add("POST", QStringLiteral("/api/v1/execution-requests/{id}/respond"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString requestId = request.params.value(QStringLiteral("id"));
        Json answered = context.store.metaJson(computerAdminAnsweredKey(user.userId), Json::array());
        for (const Json& id : answered) {
            if (id.is_string() && QString::fromStdString(id.get<std::string>()) == requestId)
                return HttpResponse::json(200, Json{{"status", "already_answered"}});
        }
        Json open = context.store.metaJson(computerAdminRequestsKey(user.userId), Json::array());
        Json kept = Json::array();
        bool found = false;
        for (const Json& entry : open) {
            if (jsonString(entry, "id") == requestId)
                found = true;
            else
                kept.push_back(entry);
        }
        if (!found)
            return HttpResponse::detailText(404, QStringLiteral("Request not found"));
        context.store.setMetaJson(computerAdminRequestsKey(user.userId), kept);
        answered.push_back(toStd(requestId));
        context.store.setMetaJson(computerAdminAnsweredKey(user.userId), answered);
        context.hub.publishInbox(user.userId, QStringLiteral("execution_request.changed"), QStringLiteral("computers"),
                                 Json{{"id", toStd(requestId)}, {"rejected", body->value("rejected", false)}});
        return HttpResponse::json(200, Json{{"status", "accepted"}});
    }));
}

} // namespace tolvik::devbackend
