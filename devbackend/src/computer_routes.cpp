// The least of the computers and terminal sessions API that starting a task's terminal uses:
//   GET  /api/v1/computers                          -> the caller's computer entries (a list)
//   POST /api/v1/computers/{id}/terminal-sessions   {"owning_task_id","team_id","program"}
//        -> {"execution_id","needs_github","note"} (201); 404 unless the caller's computer,
//        409 when its shells are switched off
//   GET  /api/v1/runs?owning_task_id=&kind=terminal -> the caller's runs of that task (a list)
// Computers are seeded by tests (standInPutComputer); runs are kept in the meta table.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString computerRoutesKey(const QString& userId)
{
    return QStringLiteral("computers:") + userId;
}

const QString kComputerRoutesRuns = QStringLiteral("terminal_runs");

} // namespace

void standInPutComputer(Store& store, const QString& userId, const Json& entry)
{
    Json list = store.metaJson(computerRoutesKey(userId), Json::array());
    Json kept = Json::array();
    for (const Json& known : list) {
        if (jsonString(known, "id") != jsonString(entry, "id"))
            kept.push_back(known);
    }
    kept.push_back(entry);
    store.setMetaJson(computerRoutesKey(userId), kept);
}

void registerComputerRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/computers"),
               withBearer(context, [&store](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, store.metaJson(computerRoutesKey(user.userId), Json::array()));
    }));

    router.add("POST", QStringLiteral("/api/v1/computers/{id}/terminal-sessions"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString computerId = request.params.value(QStringLiteral("id"));
        std::optional<Json> computer;
        for (const Json& entry : store.metaJson(computerRoutesKey(user.userId), Json::array())) {
            if (jsonString(entry, "id") == computerId)
                computer = entry;
        }
        if (!computer)
            return HttpResponse::detailText(404, QStringLiteral("Computer not found"));
        const auto shell = computer->find("shell_enabled");
        if (shell == computer->end() || !shell->is_boolean() || !shell->get<bool>())
            return HttpResponse::detailText(409, QStringLiteral("Shells are switched off on this computer"));
        const QString runId = newUuid();
        const QString executionId = newUuid();
        const QString taskId = jsonString(*body, "owning_task_id");
        Json run{{"id", toStd(runId)},
                 {"owning_task_id", taskId.isEmpty() ? Json() : Json(toStd(taskId))},
                 {"created_by", toStd(user.userId)},
                 {"executions", Json::array({Json{{"id", toStd(executionId)},
                                                  {"execution_run_id", toStd(runId)},
                                                  {"kind", "terminal"},
                                                  {"status", "queued"},
                                                  {"attempt", 1},
                                                  {"computer_id", toStd(computerId)}}})}};
        Json runs = store.metaJson(kComputerRoutesRuns, Json::array());
        runs.push_back(run);
        store.setMetaJson(kComputerRoutesRuns, runs);
        return HttpResponse::json(201, Json{{"execution_id", toStd(executionId)}, {"needs_github", false}, {"note", nullptr}});
    }));

    router.add("GET", QStringLiteral("/api/v1/runs"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("owning_task_id"));
        Json answer = Json::array();
        for (const Json& run : store.metaJson(kComputerRoutesRuns, Json::array())) {
            if (jsonString(run, "created_by") != user.userId)
                continue;
            if (!taskId.isEmpty() && jsonString(run, "owning_task_id") != taskId)
                continue;
            answer.push_back(run);
        }
        return HttpResponse::json(200, answer);
    }));
}

} // namespace tolvik::devbackend
