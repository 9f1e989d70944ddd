// Agent tasks as the pull-request review card reads them. A summary is kept
// under the store's meta "agent-task:<id>" as {"owner", "summary"}.
#include "agent_task_routes.h"

#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString agentTaskMetaKey(const QString& taskId)
{
    return QStringLiteral("agent-task:") + taskId;
}

} // namespace

void standInPutAgentTaskSummary(Store& store, EventHub& hub, const QString& ownerId, const Json& summary)
{
    const QString taskId = jsonString(summary, "id");
    const Json entry{{"owner", ownerId.toStdString()}, {"summary", summary}};
    store.setMeta(agentTaskMetaKey(taskId), QString::fromStdString(entry.dump()));
    hub.publishInbox(ownerId, QStringLiteral("agent.run"), QStringLiteral("agent_tasks"),
                     Json{{"run_id", taskId.toStdString()}, {"status", summary.value("status", Json())}});
}

void registerAgentTaskRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/agent-tasks/tasks/{task}/summary"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.params.value(QStringLiteral("task"));
        const std::optional<QString> stored = context.store.meta(agentTaskMetaKey(taskId));
        const Json entry = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json();
        if (!entry.is_object() || jsonString(entry, "owner") != user.userId)
            return HttpResponse::detailText(404, QStringLiteral("Agent task not found"));
        return HttpResponse::json(200, entry.value("summary", Json::object()));
    }));
}

} // namespace tolvik::devbackend
