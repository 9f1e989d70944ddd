#include "galleries/tasks/task_linked_page_gallery.h"

#include "galleries/tasks/task_gallery_store.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/task_editor_views.h"
#include "screens/linked_work/linked_column_views_install.h"
#include "screens/tasks/editor/task_linked_page.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

Task linkedGalleryTask(const char* id, const char* title, TaskStatus status, const char* parent)
{
    TaskData task;
    task.id = QString::fromLatin1(id);
    task.title = QString::fromLatin1(title);
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(-3600000);
    task.updatedAt = task.createdAt;
    task.status = status;
    task.canEdit = true;
    if (parent)
        task.parentLinkIds = {QString::fromLatin1(parent)};
    return Task(std::move(task));
}

} // namespace

struct TaskLinkedPageGallery::Fixture : TaskGalleryStore
{
    Fixture() = default;
};

TaskLinkedPageGallery::TaskLinkedPageGallery(TaskLinkedPageGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("task-linked-page-gallery"));
    StateContainer& state = *_fixture->scope;
    installLinkedColumnViews(state);
    installTaskEditorViews(state);
    Task main = linkedGalleryTask("task-page-1", "Fix the login redirect", TaskStatus::inProgress, nullptr);
    {
        TaskData data = *main;
        data.description = QStringLiteral("Users land on a blank page after signing in with a passkey.");
        data.keyResults = QStringLiteral("- [x] Reproduce with a passkey\n- [ ] Redirect keeps the session");
        main = Task(std::move(data));
    }
    state.read(taskProvider).put({main,
                                  linkedGalleryTask("task-page-2", "Trace the redirect", TaskStatus::done, "task-page-1"),
                                  linkedGalleryTask("task-page-3", "Keep the cookie", TaskStatus::todo, "task-page-1")});
    resize(1440, 820);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TaskEditorConfig config;
    config.taskId = QStringLiteral("task-page-1");
    config.showBreadcrumb = true;
    auto* page = new TaskLinkedPage(state, std::move(config), this);
    column->addWidget(page);
    page->resize(size());
    if (look == TaskLinkedPageGalleryLook::item)
        page->controller()->open(LinkedColumnItem::task(QStringLiteral("task-page-3")));
}

TaskLinkedPageGallery::~TaskLinkedPageGallery()
{
    // The page lets go of the fixture's holders on its way out: it goes before them.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
