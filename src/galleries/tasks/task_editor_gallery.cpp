#include "galleries/tasks/task_editor_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "screens/tasks/editor/task_editor.h"
#include "services/account/account_cleanup.h"
#include "providers/history/entity_history_calls.h"
#include "widgets/drafts/entity_draft_banner.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Task taskEditorGalleryTask(bool trashed)
{
    TaskData task;
    task.id = QStringLiteral("task-page-1");
    task.title = QStringLiteral("Fix the login redirect");
    task.description = QStringLiteral("Users land on a blank page after signing in with a passkey.\n\n"
                                      "Steps:\n1. Sign out\n2. Sign in with a passkey\n3. The page stays blank");
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(-3600000);
    task.updatedAt = task.createdAt;
    task.status = TaskStatus::inProgress;
    task.canEdit = true;
    task.keyResults = QStringLiteral("- [x] Reproduce with a passkey\n- [ ] Redirect keeps the session");
    if (trashed)
        task.deletedAt = kTaskGalleryNow;
    return Task(std::move(task));
}

Task taskEditorGalleryChild(const char* id, const char* title, TaskStatus status)
{
    TaskData task;
    task.id = QString::fromLatin1(id);
    task.title = QString::fromLatin1(title);
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(-1800000);
    task.updatedAt = task.createdAt;
    task.status = status;
    task.parentLinkIds = {QStringLiteral("task-page-1")};
    task.canEdit = true;
    return Task(std::move(task));
}

HistoryEntry taskEditorGalleryVersion(const char* id, qint64 number, qint64 minutesAgo, const char* summary, Json snapshot)
{
    HistoryEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.versionNumber = number;
    if (summary)
        entry.summary = QString::fromLatin1(summary);
    entry.snapshot = std::move(snapshot);
    entry.timestamp = kTaskGalleryNow.plusMillis(-minutesAgo * 60000);
    return entry;
}

QList<HistoryEntry> taskEditorGalleryHistory()
{
    HistoryEntry restored = taskEditorGalleryVersion("version-4", 4, 12, "Restored version 2", Json::object());
    restored.changeType = QStringLiteral("restore");
    return {restored,
            taskEditorGalleryVersion("version-3", 3, 95, nullptr,
                                     Json{{"title", "Fix the login redirect"},
                                          {"description", "Users land on a blank page after a passkey sign-in."}}),
            taskEditorGalleryVersion(
                "version-2", 2, 60 * 26, "Named the passkey case",
                Json{{"title", "Fix the passkey redirect"},
                     {"status", "todo"},
                     {"priority", "high"},
                     {"description", "The redirect after a passkey sign-in drops the session."},
                     {"depends_on", {"task-page-2"}},
                     {"attached_document_ids", {"doc-auth-notes", "doc-session-design"}},
                     {"quest_document", "Reproduce with a passkey, then keep the session cookie across the redirect."}}),
            taskEditorGalleryVersion("version-1", 1, 60 * 24 * 3, nullptr, Json{{"title", "Login bug"}})};
}

EntityHistoryCalls taskEditorGalleryHistoryCalls()
{
    EntityHistoryCalls calls;
    calls.history = [](QString) -> QCoro::Task<QList<HistoryEntry>> { co_return taskEditorGalleryHistory(); };
    calls.restore = [](QString, qint64) -> QCoro::Task<bool> { co_return false; };
    calls.now = [] { return kTaskGalleryNow; };
    return calls;
}

} // namespace

struct TaskEditorGallery::Fixture : TaskGalleryStore
{
    Fixture() = default;
};

TaskEditorGallery::TaskEditorGallery(TaskEditorGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("task-editor-gallery"));
    StateContainer& state = *_fixture->scope;
    const bool held = look != TaskEditorGalleryLook::notFound;
    if (held)
        state.read(taskProvider).put({taskEditorGalleryTask(look == TaskEditorGalleryLook::trashed),
                                      taskEditorGalleryChild("task-page-2", "Trace the redirect", TaskStatus::done),
                                      taskEditorGalleryChild("task-page-3", "Keep the cookie", TaskStatus::todo)});
    const bool history = look == TaskEditorGalleryLook::history || look == TaskEditorGalleryLook::version;
    resize(look == TaskEditorGalleryLook::narrow ? 390 : history ? 1440 : 1024, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TaskEditorConfig config;
    config.taskId = held ? QStringLiteral("task-page-1") : QStringLiteral("task-page-missing");
    config.showBreadcrumb = true;
    if (look == TaskEditorGalleryLook::draft) {
        config.drafts.activeDraft = [](const QString&) {
            return std::optional<EntityDraft>(EntityDraft{
                QStringLiteral("draft-1"), Json{{"title", "Fix the passkey sign-in redirect"},
                                                {"description", "The redirect drops the session cookie."}}});
        };
        config.drafts.edit = [](QString, Json) -> QCoro::Task<bool> { co_return true; };
    }
    if (history)
        config.historyCalls = taskEditorGalleryHistoryCalls();
    auto* page = new TaskEditor(state, std::move(config), this);
    column->addWidget(page);
    if (history) {
        page->resize(size());
        page->setHistoryOpen(true);
        if (look == TaskEditorGalleryLook::version)
            page->setPreviewEntry(taskEditorGalleryHistory()[2]);
    }
    if (look == TaskEditorGalleryLook::draft) {
        // The banner where the page puts it, filled as the account's drafts would fill it.
        auto* banner = new EntityDraftBanner(page);
        EntityDraftBannerInputs inputs;
        inputs.hasDraft = true;
        inputs.roomLabel = draftRoomLabel(QStringLiteral("Sign-in bugs"));
        inputs.summary = QStringLiteral("Names the cause of the failed redirect");
        inputs.canEdit = true;
        banner->setInputs(inputs);
        auto* outer = static_cast<QVBoxLayout*>(page->layout());
        outer->insertWidget(outer->indexOf(page->findChild<QWidget*>(QStringLiteral("task-page-stage"))), banner);
    }
}

TaskEditorGallery::~TaskEditorGallery() = default;

} // namespace tolvik
