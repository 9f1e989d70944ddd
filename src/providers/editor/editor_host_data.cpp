#include "providers/editor/editor_host_data.h"

#include "models/search/search_result.h"
#include "providers/documents/documents_state.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/api_error_message.h"
#include "services/documents/document_service.h"
#include "providers/search/mention_search.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace {

Json editorHostText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

// The refusal's code as the one request path decided it, whichever form the body took.
bool editorHostForbidden(const std::exception& error)
{
    if (const auto* backend = dynamic_cast<const BackendApiException*>(&error))
        return backend->code() == QLatin1String("forbidden");
    return apiErrorCode(error) == QStringLiteral("forbidden");
}

} // namespace

QCoro::Task<std::optional<Json>> getEditorPrototype(StateContainer& state, QString documentId)
{
    QPointer<StateContainer> container(&state);
    std::optional<Document> document;
    for (const Document& listed : state.read(allDocumentsProvider).state().allDocuments) {
        if (listed.id == documentId) {
            document = listed;
            break;
        }
    }
    if (!document || document->prototypeHtml.value_or(QString()).isEmpty()) {
        DocumentService& service = state.read(documentServiceProvider).service();
        try {
            auto fetch = service.getDocument(documentId);
            if (std::optional<Document> fetched = co_await std::move(fetch))
                document = std::move(fetched);
        } catch (...) {
            // The listed copy, if any, stands.
            logCaughtFailure(logCategory("editor"), "fetching the document for its prototype", QtDebugMsg);
        }
    }
    if (!document || !document->isPrototype() || document->prototypeHtml.value_or(QString()).isEmpty())
        co_return std::nullopt;
    co_return Json{{"html", document->prototypeHtml->toStdString()}, {"title", document->title.toStdString()}};
}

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
                       {"forbidden", editorHostForbidden(error)}};
    }
}

Json editorMentionHit(const SearchResult& result)
{
    Json actor;
    if (result.actor) {
        const SearchResultActor& who = *result.actor;
        actor = Json{{"id", who.id.toStdString()},
                     {"kind", who.kind.toStdString()},
                     {"agentType", editorHostText(who.agentType)},
                     {"personal", who.personal},
                     {"own", who.own},
                     {"avatarUrl", editorHostText(who.avatarUrl)},
                     {"seatable", who.seatable ? Json(*who.seatable) : Json()}};
    }
    return Json{{"type", result.rawType.toStdString()},
                {"title", result.title.toStdString()},
                {"subtitle", editorHostText(result.subtitle)},
                {"snippet", editorHostText(result.snippet)},
                {"sourceId", editorHostText(result.navigationId)},
                {"actor", std::move(actor)}};
}

QCoro::Task<Json> searchEditorMentions(MentionSearch& search, QString query, std::optional<QString> teamId)
{
    auto fetch = search.fetch(query, teamId);
    const QList<SearchResult> results = co_await std::move(fetch);
    Json hits = Json::array();
    for (const SearchResult& result : results)
        hits.push_back(editorMentionHit(result));
    co_return Json{{"hits", std::move(hits)}};
}

} // namespace tolvik
