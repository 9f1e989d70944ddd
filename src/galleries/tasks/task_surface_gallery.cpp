#include "galleries/tasks/task_surface_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/list/task_view_providers.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_search_field.h"
#include "screens/tasks/tasks_surface.h"
#include "screens/tasks/tasks_surface_list_view.h"
#include "services/account/account_cleanup.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/tasks/list/task_lens_row.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

std::vector<ProviderOverride> taskSurfaceGalleryOverrides()
{
    std::vector<ProviderOverride> overrides;
    overrides.push_back(chatRoomsProvider.overrideWithValue(ChatRoomList()));
    overrides.push_back(isGamificationAvailableProvider.overrideWithValue(true));
    overrides.push_back(isGraphViewAvailableProvider.overrideWithValue(false));
    overrides.push_back(availableTaskViewsProvider.inScope());
    overrides.push_back(taskBoardLocationProvider.overrideWithValue(std::nullopt));
    return overrides;
}

} // namespace

struct TaskSurfaceGallery::Fixture : TaskGalleryStore
{
    Fixture() : TaskGalleryStore(taskSurfaceGalleryOverrides(), TaskGalleryStoreOptions{.signedIn = false}) {}
};

TaskSurfaceGallery::TaskSurfaceGallery(QWidget* parent) : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("task-surface-gallery"));
    resize(1280, 800);
    StateContainer& state = *_fixture->scope;
    TaskNotifier& store = state.read(taskProvider);
    store.view().setAssigneeMode(TaskAssigneeFilter::all);

    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto section = [column](const char* title) {
        auto* header = new AppSectionHeader(QString::fromLatin1(title));
        header->setContentsMargins(16, 0, 16, 0);
        column->addWidget(header);
    };

    section("Board-lens headers");
    TaskLensHeaderConfig trash;
    trash.path = QStringLiteral("/tasks/trash");
    trash.title = QStringLiteral("Trash");
    trash.subtitle = QStringLiteral("Restore deleted tasks");
    trash.navigate = [](const QString&) {};
    column->addWidget(new TaskLensHeader(state, trash));
    TaskLensHeaderConfig cycle;
    cycle.path = QStringLiteral("/tasks/cycles/c8");
    cycle.backButton = new PanelBackButton(QStringLiteral("Cycles"));
    cycle.titleView = plainTextLabel(QStringLiteral("Cycle 8"), ColorRole::TextPrimary, 14, true);
    cycle.subtitle = QStringLiteral("Mar 2 \u2013 Mar 15");
    cycle.navigate = [](const QString&) {};
    column->addWidget(new TaskLensHeader(state, cycle));

    section("Search and lens rows");
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(24);
    auto* search = new TaskSearchField(state);
    search->setFixedWidth(300);
    row->addWidget(search, 0, Qt::AlignTop);
    auto* lensRows = new QVBoxLayout;
    lensRows->setSpacing(4);
    for (const char* cycle : {"Cycle 8 \u00b7 Mar 2 \u2013 Mar 15", "Cycle 9 \u00b7 Mar 16 \u2013 Mar 29"})
        lensRows->addWidget(new LensRow(plainTextLabel(QString::fromUtf8(cycle), ColorRole::TextPrimary, 14)));
    row->addLayout(lensRows, 1);
    column->addLayout(row);

    section("Surface of an empty workspace");
    auto* surface = new TasksSurface(state, TasksSurfaceInputs{}, tasksListSurfaceViews(), [](const QString&) {});
    column->addWidget(surface, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->addWidget(_content);
}

TaskSurfaceGallery::~TaskSurfaceGallery()
{
    // The widgets read the fixture's store while they go.
    delete _content;
}

void TaskSurfaceGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
