#include "galleries/tasks/tasks_graph_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "core/routing/app_redirect.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_graph_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_view_providers.h"
#include "screens/shell/window_router.h"
#include "screens/tasks/tasks_shell.h"
#include "utils/json/json.h"
#include "widgets/routing/router_view.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

const QStringList kTasksGraphGalleryFeatures{
    QStringLiteral("Billing"),  QStringLiteral("Onboarding"), QStringLiteral("Search"),  QStringLiteral("Mobile"),
    QStringLiteral("Payments"), QStringLiteral("Reporting"),  QStringLiteral("Sharing"), QStringLiteral("Settings"),
};

Task tasksGraphGalleryTask(int n, const QString& prefix = QStringLiteral("task"))
{
    static const QStringList titles{
        QStringLiteral("Draft the launch announcement"), QStringLiteral("Review the onboarding flow"),
        QStringLiteral("Fix the login redirect"),       QStringLiteral("Plan the roadmap workshop"),
        QStringLiteral("Migrate the invoices"),         QStringLiteral("Write release notes"),
        QStringLiteral("Tune the search ranking"),      QStringLiteral("Clean up feature flags"),
        QStringLiteral("Update the pricing page"),      QStringLiteral("Benchmark the search index"),
    };
    TaskData task;
    task.id = QStringLiteral("%1-%2").arg(prefix).arg(n, 3, 10, QLatin1Char('0'));
    task.title = titles[n % titles.size()];
    if (n % 4 == 0)
        task.description = QStringLiteral("Agree the scope with the team, then split the work into steps");
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(-3600000LL * (n + 1));
    task.updatedAt = task.createdAt;
    task.status = TaskStatus(n % 6);
    task.position = double(n);
    task.canEdit = true;
    // Every seventh task names no feature and hangs from the workspace project.
    if (n % 7 != 3) {
        Json metadata = Json::object();
        metadata["feature"] = kTasksGraphGalleryFeatures[n % kTasksGraphGalleryFeatures.size()].toStdString();
        task.metadata = std::make_shared<const Json>(std::move(metadata));
        if (n >= 16 && n % 3 == 0)
            task.dependsOn = {QStringLiteral("%1-%2").arg(prefix).arg(n - 8, 3, 10, QLatin1Char('0'))};
    }
    return Task(std::move(task));
}

std::vector<ProviderOverride> tasksGraphGalleryOverrides()
{
    std::vector<ProviderOverride> overrides;
    overrides.push_back(chatRoomsProvider.overrideWithValue(ChatRoomList()));
    // The feature policy withholds the graph everywhere; the gallery shows it as offered.
    overrides.push_back(isGraphViewAvailableProvider.overrideWithValue(true));
    overrides.push_back(availableTaskViewsProvider.inScope());
    overrides.push_back(graphFocusEntityIdProvider.inScope());
    return overrides;
}

} // namespace

struct TasksGraphGallery::Fixture : TaskGalleryStore
{
    Fixture() : TaskGalleryStore(tasksGraphGalleryOverrides()) {}
};

TasksGraphGallery::TasksGraphGallery(TasksGraphGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("tasks-graph-gallery"));
    StateContainer& state = *_fixture->scope;
    TaskNotifier& store = state.read(taskProvider);
    QList<Task> tasks;
    for (int n = 0; n < 200; ++n)
        tasks.append(tasksGraphGalleryTask(n));
    Task withChildren = tasks[0];
    withChildren.edit().subtaskCount = 2;
    tasks[0] = withChildren;
    store.put(tasks);
    store.setSubtasks(withChildren->id, {tasksGraphGalleryTask(201, QStringLiteral("sub")),
                                         tasksGraphGalleryTask(202, QStringLiteral("sub"))});
    store.view().setAssigneeMode(TaskAssigneeFilter::all);
    store.view().setViewMode(TaskViewMode::graph);
    store.view().setFiltersOpen(true);
    if (look == TasksGraphGalleryLook::focused)
        state.read(graphFocusEntityIdProvider).setState(QStringLiteral("feature:Billing"));

    resize(1440, 900);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
    _router = makeWindowRouter(std::move(sources), &state, this);
    column->addWidget(_router);
    // The fixture store has no backend to read from.
    TasksShellParts parts = tasksShellParts();
    parts.readTasks = {};
    installTasksShell(*_router, state, std::move(parts));
}

TasksGraphGallery::~TasksGraphGallery()
{
    delete _router;
}

void TasksGraphGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_router->currentLocation() != QStringLiteral("/tasks"))
        _router->go(QStringLiteral("/tasks"));
}

} // namespace tolvik
