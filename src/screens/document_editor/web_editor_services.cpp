#include "screens/web_editor/web_editor_view.h"

#include "core/features/app_feature.h"
#include "core/links/desktop_links.h"
#include "core/theme/theme_controller.h"
#include "providers/editor/editor_host_data.h"
#include "providers/stages/editor_pipelines.h"
#include "providers/editor/editor_lookups.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/search/mention_search.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/links/editor_entity_search.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "widgets/display/web_link.h"
#include "widgets/editor/editor_host_actions.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace {

// The view's mention search, made on its first query and kept while a search runs.
struct MentionSearchSlot
{
    std::shared_ptr<MentionSearch> search;
};

QCoro::Task<Json> searchMentionsWith(std::shared_ptr<MentionSearch> search, QString query,
                                     std::optional<QString> teamId)
{
    auto hits = searchEditorMentions(*search, std::move(query), std::move(teamId));
    co_return co_await std::move(hits);
}

QCoro::Task<Json> listPeopleOf(QPointer<StateContainer> window, std::optional<QString> teamId)
{
    if (!window)
        co_return Json::array();
    auto listing = listEditorPeople(*window, std::move(teamId));
    const QList<EditorPerson> people = co_await std::move(listing);
    Json out = Json::array();
    for (const EditorPerson& person : people)
        out.push_back(person.toJson());
    co_return out;
}

QCoro::Task<Json> searchEntitiesOf(QPointer<StateContainer> window, QString query, QStringList kinds)
{
    if (!window)
        co_return Json::array();
    auto search = searchEditorEntities(*window, std::move(query), std::move(kinds));
    const QList<LinkableEntity> found = co_await std::move(search);
    Json out = Json::array();
    for (const LinkableEntity& entity : found)
        out.push_back(entity.toJson());
    co_return out;
}

QCoro::Task<Json> prototypeOf(QPointer<StateContainer> window, QString documentId)
{
    if (!window)
        co_return Json();
    auto loading = getEditorPrototype(*window, std::move(documentId));
    const std::optional<Json> prototype = co_await std::move(loading);
    co_return prototype.value_or(Json());
}

QCoro::Task<Json> pipelinesOf(QPointer<StateContainer> window, QString teamId)
{
    if (!window)
        co_return Json::object();
    auto listing = listEditorPipelines(*window, std::move(teamId));
    co_return co_await std::move(listing);
}

QCoro::Task<Json> definePipelineIn(QPointer<StateContainer> window, QString teamId, Json request)
{
    if (!window)
        throw std::runtime_error("Pipelines are off here");
    auto defining = defineEditorPipeline(*window, std::move(teamId), std::move(request));
    co_return co_await std::move(defining);
}

} // namespace

WebEditorServices WebEditorServices::forWindow(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    ThemeController* themes = windowThemes(state);
    WebEditorServices out;
    out.hosting = windowWebEditors(state);
    out.theme = [window, themes] {
        EditorTheme theme;
        if (themes) {
            theme.themePackId = themes->themePackId();
            theme.dark = themes->brightness() == Brightness::Dark;
        }
        if (window)
            theme.fontScale = window->read(fontScaleProvider).state();
        return theme;
    };
    out.watchTheme = [window, themes](QObject* context, std::function<void()> changed) {
        if (themes)
            QObject::connect(themes, &ThemeController::changed, context, changed);
        if (window)
            listen(window->read(fontScaleProvider), context, [changed](double) { changed(); });
    };
    out.pipelinesTeam = [window]() -> std::optional<QString> {
        if (!window || !window->read(featurePolicyDecisionProvider(AppFeature::phase3Work)).state().available)
            return std::nullopt;
        return window->read(activeWorkspaceTeamIdProvider).state();
    };
    out.watchPipelines = [window, team = out.pipelinesTeam](QObject* context,
                                                            std::function<void(const Json&)> changed) {
        if (!window)
            return;
        listen(window->read(stagesProvider), context, [team, changed](const StagesState& stages) {
            if (const std::optional<QString> id = team())
                changed(editorPipelinesJson(stages.groupsOf(*id)));
        });
    };
    out.listPeople = [window](std::optional<QString> teamId) { return listPeopleOf(window, std::move(teamId)); };
    auto mentions = std::make_shared<MentionSearchSlot>();
    out.searchMentions = [window, mentions](QString query, std::optional<QString> teamId) -> QCoro::Task<Json> {
        if (!mentions->search && window)
            mentions->search = MentionSearch::forWindow(*window);
        if (!mentions->search)
            throw std::runtime_error("Mentions are off here");
        if (!teamId && window)
            teamId = window->read(activeWorkspaceTeamIdProvider).state();
        return searchMentionsWith(mentions->search, std::move(query), std::move(teamId));
    };
    out.cancelMentionSearch = [mentions] {
        if (mentions->search)
            mentions->search->clear();
    };
    out.searchEntities = [window](QString query, QStringList kinds) {
        return searchEntitiesOf(window, std::move(query), std::move(kinds));
    };
    out.getPrototype = [window](QString id) { return prototypeOf(window, std::move(id)); };
    out.listPipelines = [window](QString teamId) { return pipelinesOf(window, std::move(teamId)); };
    out.definePipeline = [window](QString teamId, Json request) {
        return definePipelineIn(window, std::move(teamId), std::move(request));
    };
    out.openUrl = [](const QString& url) { return openWebLink(url); };
    out.sayNotOpened = [](QWidget* context) { sayIfNotOpened(context, false); };
    out.toast = [](QWidget* context, const QString& message, const QString& level) {
        showEditorToast(context, message, level);
    };
    out.navigate = [](QWidget* context, const QString& kind, const QString& id, const QString& rest) {
        navigateFromEditor(context, kind, id, rest);
    };
    return out;
}

} // namespace tolvik
