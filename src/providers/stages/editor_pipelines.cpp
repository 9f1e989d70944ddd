#include "providers/stages/editor_pipelines.h"

#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth_http/api_error_message.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {
namespace {

// The refusal's code as the one request path decided it, whichever form the body took.
bool editorPipelineForbidden(const std::exception& error)
{
    if (const auto* backend = dynamic_cast<const BackendApiException*>(&error))
        return backend->code() == QLatin1String("forbidden");
    return apiErrorCode(error) == QStringLiteral("forbidden");
}

} // namespace

Json editorPipelinesJson(const std::optional<QList<StageGroup>>& groups)
{
    Json pipelines = Json::array();
    for (const StageGroup& group : groups.value_or(QList<StageGroup>{})) {
        if (group.appliesToTasks())
            pipelines.push_back(group.toJson());
    }
    return pipelines;
}

QCoro::Task<Json> listEditorPipelines(StateContainer& state, QString teamId)
{
    QPointer<StagesNotifier> stages(&state.read(stagesProvider));
    const bool held = stages->state().groupsOf(teamId).has_value();
    if (held) {
        spawn(stages->loadGroups(teamId), "editor.pipelines.refresh");
    } else {
        auto load = stages->loadGroups(teamId);
        co_await std::move(load);
    }
    if (!stages || stages->isDisposed())
        co_return Json{{"pipelines", Json::array()}};
    co_return Json{{"pipelines", editorPipelinesJson(stages->state().groupsOf(teamId))}};
}

QCoro::Task<Json> defineEditorPipeline(StateContainer& state, QString teamId, Json request)
{
    const Json* draft = JsonRead::field(request, "draft");
    if (!draft || !draft->is_object())
        throw std::invalid_argument("definePipeline: no draft");
    const std::optional<QString> key = JsonRead::text(*draft, "key");
    const std::optional<QString> name = JsonRead::text(*draft, "name");
    if (!key || key->isEmpty() || !name)
        throw std::invalid_argument("definePipeline: malformed draft");
    const std::optional<QString> draftTeam = JsonRead::text(*draft, "teamId");
    const QString workspace = draftTeam && !draftTeam->isEmpty() ? *draftTeam : teamId;
    const bool create = JsonRead::boolean(request, "create") == true;
    QPointer<StagesNotifier> stages(&state.read(stagesProvider));
    try {
        QList<StageDefinition> definitions;
        if (const Json* list = JsonRead::field(*draft, "stages")) {
            if (!list->is_array())
                throw std::invalid_argument("definePipeline: stages is not a list");
            for (const Json& stage : *list) {
                const std::optional<QString> stageKey = JsonRead::text(stage, "key");
                if (stage.is_object() && stageKey)
                    definitions.append({*stageKey, JsonRead::text(stage, "name").value_or(*stageKey)});
            }
        }
        QStringList terminal;
        if (const Json* list = JsonRead::field(*draft, "terminalStages")) {
            if (!list->is_array())
                throw std::invalid_argument("definePipeline: terminalStages is not a list");
            terminal = JsonRead::stringList(*list);
        }
        if (!stages)
            throw std::runtime_error("definePipeline: the window closed");
        auto define = stages->defineGroup(*key, *name, definitions, workspace, terminal, !create);
        const StageGroup saved = co_await std::move(define);
        co_return Json{{"ok", true}, {"pipeline", saved.toJson()}};
    } catch (const std::exception& error) {
        co_return Json{{"ok", false},
                       {"message", apiErrorMessage(error, QStringLiteral("Couldn't change the pipeline")).toStdString()},
                       {"forbidden", editorPipelineForbidden(error)}};
    }
}

} // namespace tolvik
