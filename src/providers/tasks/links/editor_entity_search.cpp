#include "providers/tasks/links/editor_entity_search.h"

#include "providers/documents/documents_state.h"
#include "providers/editor/editor_lookups.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/workspace_notifier.h"

#include <QPointer>

namespace tolvik {
namespace {

constexpr int kEditorEntitySearchRecentLimit = 8;

} // namespace

QCoro::Task<QList<LinkableEntity>> searchEditorEntities(StateContainer& state, QString query, QStringList kinds)
{
    QPointer<StateContainer> container(&state);
    const std::optional<QString> workspace = state.read(activeWorkspaceTeamIdProvider).state();
    if (!query.trimmed().isEmpty()) {
        const std::shared_ptr<EditorHostService> host = state.read(editorHostProvider).service();
        auto search = host->searchLinkable(query.trimmed(), kinds, workspace);
        co_return co_await std::move(search);
    }
    QList<LinkableEntity> recent;
    if (kinds.contains(QStringLiteral("document")) && workspace && !workspace->isEmpty()) {
        AllDocumentsNotifier& documents = state.read(allDocumentsProvider);
        if (!documents.holdsActiveList()) {
            auto load = documents.loaded();
            co_await std::move(load);
        }
        if (!container)
            co_return recent;
        const QList<Document> listed = container->read(allDocumentsProvider).state().allDocuments;
        for (const Document& document : workspaceRecentDocuments(listed, *workspace, kEditorEntitySearchRecentLimit))
            recent.append({document.id, QStringLiteral("document"), document.title, std::nullopt, std::nullopt});
    }
    if (kinds.contains(QStringLiteral("task")) && workspace && !workspace->isEmpty()) {
        for (const Task& task : container->read(taskProvider).state().recentLive(*workspace, kEditorEntitySearchRecentLimit))
            recent.append({task->id, QStringLiteral("task"), task->title, std::nullopt, std::nullopt});
    }
    co_return recent;
}

} // namespace tolvik
