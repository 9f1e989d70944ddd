#include "galleries/linked_work/linked_work_galleries.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "galleries/tasks/task_gallery_store.h"
#include "providers/linked_work_state/room_tasks.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_tasks/room_tasks_panel.h"
#include "screens/linked_work/linked_work_list.h"
#include "screens/linked_work/room_computer_section.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

QLabel* galleryCaption(const QString& text)
{
    return new ThemedLabel(
        text, [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(50); });
}

// A page in the theme's background that owns the fixture its views read.
class LinkedWorkGalleryPage : public QWidget
{
public:
    explicit LinkedWorkGalleryPage(std::vector<ProviderOverride> overrides = {})
        : _store(std::make_unique<TaskGalleryStore>(std::move(overrides)))
    {
        resize(1200, 820);
    }
    StateContainer& state() { return *_store->scope; }
    TaskGalleryStore& store() { return *_store; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    std::unique_ptr<TaskGalleryStore> _store;
};

ChatRoom galleryThread(const char* id, const char* name, qint64 unread = 0, qint64 mentions = 0)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = QString::fromUtf8(name);
    room.parentRoomId = QStringLiteral("room-launch");
    room.type = ChatRoomType::group;
    room.unreadCount = unread;
    room.unreadMentionCount = mentions;
    room.lastMessageAt = kTaskGalleryNow.plusMillis(-3600 * 1000);
    room.createdAt = kTaskGalleryNow.plusMillis(-86400 * 1000);
    return room;
}

LinkedWorkView fullView()
{
    LinkedWorkView view;
    view.conversationsTitle = QStringLiteral("Conversations");
    view.pagesTitle = QStringLiteral("Pages");
    view.goals = {LinkedGoal{QStringLiteral("g1"), QStringLiteral("Grow revenue"), QStringLiteral("in_progress"), 2, 3},
                  LinkedGoal{QStringLiteral("g2"), QString(), std::nullopt, 0, 0}};
    ChatRoom discussion = galleryThread("room-launch", "Launch plan", 3, 1);
    discussion.parentRoomId = std::nullopt;
    view.pinned = PinnedConversation{discussion, discussion.id, QStringLiteral("Launch plan")};
    view.threads = {galleryThread("t1", "Pricing page copy", 2), galleryThread("t2", "Beta invites")};
    for (int i = 1; i <= 6; ++i)
        view.tasks.append(LinkedTaskRow{QStringLiteral("task-%1").arg(i), QStringLiteral("Task number %1").arg(i),
                                        i % 2 ? TaskStatus::inProgress : TaskStatus::todo,
                                        i == 1 ? std::optional<QString>(QStringLiteral("Ada · due 12 Mar")) : std::nullopt});
    view.moreTasks = 3;
    view.doneTasks = 4;
    view.pages = {LinkedPageRow{QStringLiteral("p1"), QStringLiteral("Mar 7"), QStringLiteral("Launch notes")},
                  LinkedPageRow{QStringLiteral("p2"), std::nullopt, QStringLiteral("Pricing")}};
    view.pagesHaveMore = true;
    return view;
}

QWidget* listColumn(StateContainer& state, const QString& caption, LinkedWorkView view, bool withRetry, bool withLink)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(galleryCaption(caption));
    LinkedWorkListInputs inputs;
    inputs.view = std::move(view);
    inputs.onOpenThread = [](const ChatRoom&) {};
    inputs.onOpenTask = [](const QString&) {};
    inputs.onOpenGoal = [](const QString&) {};
    inputs.onOpenPage = [](const QString&) {};
    inputs.onOpenPinned = [] {};
    inputs.onNew = [] {};
    inputs.newLabel = QStringLiteral("New private conversation with Wendo");
    inputs.showAlpha = true;
    if (withRetry)
        inputs.onRetry = [] {};
    if (withLink)
        inputs.onLink = [] {};
    inputs.embedded = true;
    auto* list = new LinkedWorkList(state, std::move(inputs));
    list->setFixedWidth(360);
    layout->addWidget(list);
    layout->addStretch(1);
    return column;
}

std::unique_ptr<QWidget> linkedWorkListGallery()
{
    auto page = std::make_unique<LinkedWorkGalleryPage>();
    page->resize(1200, 1040);
    auto* row = new QHBoxLayout(page.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    row->addWidget(listColumn(page->state(), QStringLiteral("Loaded"), fullView(), true, true), 0, Qt::AlignTop);

    LinkedWorkView loading;
    loading.loading = true;
    loading.conversationsTitle = QStringLiteral("Conversations");
    loading.pinned = PinnedConversation{std::nullopt, std::nullopt, QStringLiteral("Discussion")};
    row->addWidget(listColumn(page->state(), QStringLiteral("Loading, with the page's discussion"), loading, true, true), 0,
                   Qt::AlignTop);

    LinkedWorkView failed;
    failed.failed = true;
    failed.conversationsTitle = QStringLiteral("Conversations");
    failed.emptyText = QStringLiteral("No conversations yet");
    row->addWidget(listColumn(page->state(), QStringLiteral("Failed, nothing linked"), failed, true, true), 0, Qt::AlignTop);
    row->addStretch(1);
    return page;
}

CloudComputer galleryComputer(const char* status)
{
    CloudComputer computer;
    computer.computerId = QStringLiteral("c1");
    computer.status = QString::fromLatin1(status);
    return computer;
}

std::unique_ptr<QWidget> roomComputerGallery()
{
    auto page = std::make_unique<LinkedWorkGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto add = [&](const QString& caption, RoomComputerState state) {
        column->addWidget(galleryCaption(caption));
        auto* section = new RoomComputerSection(page->state(), QStringLiteral("room-launch"), std::move(state));
        section->setFixedWidth(360);
        column->addWidget(section);
    };
    CloudComputer setting = galleryComputer("setting_up");
    setting.setup = SetupProgress{QStringLiteral("Cloning the repository"), {QStringLiteral("Starting the computer")}};
    add(QStringLiteral("Setting up"), {setting, std::nullopt, false});
    add(QStringLiteral("None yet"), {});
    CloudComputer ready = galleryComputer("ready");
    ready.repositories = {QStringLiteral("tolvik-api"), QStringLiteral("tolvik-web")};
    ready.previewUrl = QStringLiteral("https://preview.example.com/c1");
    add(QStringLiteral("Ready with repositories and a preview"), {ready, std::nullopt, false});
    CloudComputer failed = galleryComputer("failed");
    failed.reason = QStringLiteral("The disk is full");
    add(QStringLiteral("Failed"), {failed, std::nullopt, false});
    add(QStringLiteral("Busy, with the next try"), {std::nullopt, TerminalComputersBusy{QStringLiteral("2026-03-10T15:05:00Z")}, false});
    add(QStringLiteral("Busy"), {std::nullopt, TerminalComputersBusy{}, false});
    column->addStretch(1);
    return page;
}

Task galleryRoomTask(const char* id, const char* title, TaskStatus status, TaskPriority priority, bool mine,
                     std::optional<qint64> dueInDays = std::nullopt)
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.title = QString::fromUtf8(title);
    data.status = status;
    data.priority = priority;
    if (mine) {
        TaskAssignment ada;
        ada.actorId = kTaskGalleryUser;
        ada.userName = QStringLiteral("Ada");
        data.questTeam = {ada};
    }
    if (dueInDays)
        data.dueDate = kTaskGalleryNow.plusMillis(*dueInDays * 86400 * 1000);
    if (status == TaskStatus::done)
        data.completedDate = kTaskGalleryNow.plusMillis(-86400 * 1000);
    return Task(std::move(data));
}

std::unique_ptr<QWidget> roomTasksPanelGallery()
{
    TaskRoomRead read;
    read.tasks = {
        galleryRoomTask("a", "Write the launch announcement", TaskStatus::inProgress, TaskPriority::high, true, 1),
        galleryRoomTask("b", "Fix the signup redirect", TaskStatus::todo, TaskPriority::urgent, false, -3),
        galleryRoomTask("c", "Pick the beta cohort", TaskStatus::done, TaskPriority::medium, true),
        galleryRoomTask("d", "Price the team plan", TaskStatus::backlog, TaskPriority::low, true, 10),
        galleryRoomTask("e", "Drop the old onboarding", TaskStatus::cancelled, TaskPriority::none, false),
    };
    {
        TaskData blocked = *read.tasks[1];
        blocked.isBlocked = true;
        blocked.description = QStringLiteral("Users land on a blank page after confirming their e-mail address; the "
                                             "redirect loses the workspace id.");
        read.tasks[1] = Task(std::move(blocked));
    }
    read.counts.insert(QStringLiteral("a"), TaskRoomCount{1, 3});
    read.counts.insert(QStringLiteral("c"), TaskRoomCount{2, 2});
    auto holder = std::make_shared<TaskGalleryScheduler>();
    std::vector<ProviderOverride> overrides;
    overrides.push_back(roomTasksProvider.overrideWith([read, holder](StateContainer&, const QString& roomId) {
        RoomTasksReader reader;
        reader.read = [read](QString) -> QCoro::Task<TaskRoomRead> { co_return read; };
        return std::make_unique<RoomTasksNotifier>(roomId, reader, *holder, nullptr, std::nullopt,
                                                   RoomTasksNotifier::Reconnect{});
    }));
    auto page = std::make_unique<LinkedWorkGalleryPage>(std::move(overrides));
    page->resize(760, 820);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(100, 40, 100, 0);
    RoomTasksPanelConfig config;
    config.roomId = QStringLiteral("room-launch");
    config.roomName = QStringLiteral("launch");
    config.userId = kTaskGalleryUser;
    config.clock = &page->store().clock;
    config.send = [](QString, TaskStatus) -> QCoro::Task<TaskSendOutcome> { co_return TaskSendOutcome{}; };
    column->addWidget(new RoomTasksPanel(page->state(), std::move(config)), 1);
    return page;
}

} // namespace

std::vector<GalleryScreen> linkedWorkGalleries()
{
    return {
        {QStringLiteral("linked-work-list"), [] { return linkedWorkListGallery(); }},
        {QStringLiteral("linked-work.room-computer"), [] { return roomComputerGallery(); }},
        {QStringLiteral("linked-work.room-tasks"), [] { return roomTasksPanelGallery(); }},
    };
}

} // namespace tolvik
