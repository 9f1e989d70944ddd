#include "screens/document_editor/document_linked_work_picker.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_property_calls.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"

#include <QSet>

#include <memory>

namespace tolvik {
namespace {

const QLoggingCategory& linkedWorkPickerLog()
{
    return logCategory("documents.linked_work");
}

bool linkOfferedWithoutGoals(const Task& task)
{
    return !task->planningRole || *task->planningRole == TaskPlanningRole::project;
}

// The picker's own copy of what is linked, shared by its callbacks.
struct DocumentLinkSelection
{
    QStringList ids;
};

[[nodiscard]] QCoro::Task<void> writeDocumentLink(DocumentLinkedWorkCalls calls, QPointer<QWidget> anchor, QString taskId,
                                          QString documentId, bool attach, std::function<void()> onChanged)
{
    bool ok = false;
    try {
        auto edit = [documentId, attach](const QStringList& ids) { return attachedDocumentsWith(ids, documentId, attach); };
        QCoro::Task<bool> writing = calls.editAttachedDocuments(taskId, std::move(edit));
        ok = co_await std::move(writing);
    } catch (...) {
        logCaughtFailure(linkedWorkPickerLog(), attach ? "linking a task to a document" : "unlinking a task");
    }
    if (ok) {
        if (onChanged)
            onChanged();
        co_return;
    }
    if (calls.notifyFailure && anchor)
        calls.notifyFailure(anchor, attach ? QStringLiteral("Couldn't link it") : QStringLiteral("Couldn't unlink it"));
}

} // namespace

QStringList attachedDocumentsWith(const QStringList& ids, const QString& documentId, bool attach)
{
    QStringList out;
    if (!attach) {
        for (const QString& id : ids)
            if (id != documentId)
                out.append(id);
        return out;
    }
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    if (!seen.contains(documentId))
        out.append(documentId);
    return out;
}

DocumentLinkedWorkCalls DocumentLinkedWorkCalls::forWindow(StateContainer& state)
{
    QPointer<StateContainer> guarded(&state);
    DocumentLinkedWorkCalls calls;
    const auto search = TaskPropertyCalls::forWindow(state).searchTasksToLink;
    calls.searchTasks = [search](QString query, std::optional<QString> cursor,
                                 std::optional<QString> teamId) -> QCoro::Task<TaskLinkSearchPage> {
        QCoro::Task<TaskLinkSearchPage> read = search(std::move(query), std::move(cursor), QString(), std::move(teamId));
        co_return co_await std::move(read);
    };
    calls.editAttachedDocuments = TaskPropertyCalls::forWindow(state).editAttachedDocuments;
    calls.goalsShown = [guarded] {
        return guarded && guarded->read(featurePolicyDecisionProvider(AppFeature::goals)).state().visible;
    };
    calls.notifyFailure = [](QWidget* context, const QString& text) {
        SnackBarHost* host = SnackBarHost::forWidget(context);
        if (!host)
            return;
        host->dismissCurrent();
        SnackBarRequest request;
        request.text = text;
        request.tone = SnackBarTone::failure;
        host->show(std::move(request));
    };
    calls.showPicker = [](QWidget* context, QStringList linkedIds, QString kind, std::function<void(QString)> onPick,
                          TaskLinkPickerOptions options) -> QCoro::Task<void> {
        QCoro::Task<void> shown =
            TaskLinkPicker::show(context, std::move(linkedIds), std::move(kind), std::move(onPick), std::move(options));
        co_await std::move(shown);
    };
    return calls;
}

void pickDocumentLinkedWork(StateContainer& state, DocumentLinkedWorkRequest request)
{
    pickDocumentLinkedWork(std::move(request), DocumentLinkedWorkCalls::forWindow(state));
}

void pickDocumentLinkedWork(DocumentLinkedWorkRequest request, DocumentLinkedWorkCalls calls)
{
    const bool goals = calls.goalsShown && calls.goalsShown();
    auto selection = std::make_shared<DocumentLinkSelection>();
    selection->ids = request.linkedIds;
    QPointer<QWidget> anchor(request.anchor);
    const QString documentId = request.documentId;
    const std::function<void()> onChanged = request.onChanged;

    TaskLinkPickerOptions options;
    options.anchor = request.anchor;
    options.title = goals ? QStringLiteral("Link a goal or task") : QStringLiteral("Link a task");
    options.onRemove = [calls, selection, anchor, documentId, onChanged](QString id) {
        selection->ids.removeAll(id);
        spawn(writeDocumentLink(calls, anchor, std::move(id), documentId, false, onChanged), "unlink a task from a document");
    };
    const auto search = calls.searchTasks;
    const std::optional<QString> teamId = request.teamId;
    options.searchPage = [search, goals, teamId](QString query,
                                                 std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
        QCoro::Task<TaskLinkSearchPage> read = search(std::move(query), std::move(cursor), teamId);
        const TaskLinkSearchPage page = co_await std::move(read);
        TaskLinkPage out;
        for (const Task& found : page.tasks) {
            if (!goals && !linkOfferedWithoutGoals(found))
                continue;
            TaskLinkOption option;
            option.id = found->id;
            option.title = found->title.isEmpty() ? QStringLiteral("Untitled task") : found->title;
            option.status = found->status;
            out.options.append(std::move(option));
        }
        out.nextCursor = page.nextCursor;
        co_return out;
    };
    auto onPick = [calls, selection, anchor, documentId, onChanged](QString id) {
        if (selection->ids.contains(id))
            return;
        selection->ids.append(id);
        spawn(writeDocumentLink(calls, anchor, std::move(id), documentId, true, onChanged), "link a task to a document");
    };
    if (!calls.showPicker)
        return;
    spawn(calls.showPicker(request.anchor, request.linkedIds, QStringLiteral("goal"), std::move(onPick),
                           std::move(options)),
          "pick a document's linked work");
}

} // namespace tolvik
