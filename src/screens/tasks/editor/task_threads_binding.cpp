#include "screens/tasks/editor/task_threads_binding.h"

#include "models/task_rooms/task_threads.h"
#include "models/teams/team_member.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_chat_links_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/links/task_property_calls.h"
#include "providers/tasks/links/task_rooms.h"
#include "providers/teams/team_providers.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/sections/task_threads_section.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskThreadsLog, "tolvik.tasks.threads")

constexpr char32_t kNewThreadGlyph = 0xE13D; // plus

// What the section's own writes hold for as long as it lives, and the links last read: a list read
// again after a write starts empty in a fresh holder, and the rows keep the last list meanwhile.
struct TaskThreadsWrites
{
    QSet<QString> busy;
    QHash<QString, QString> moveErrors;
    QList<TaskChatLink> lastLinks;
    QPointer<TaskChatLinks> heard; // the links holder being listened to
};

struct TaskThreadsView
{
    QList<ChatRoom> shown;
    QList<TaskChatLink> links;
    QList<TaskChatLink> allLinks;
};

TaskIds threadsKey(const QString& taskId)
{
    return TaskIds(QStringList{taskId});
}

TaskThreadsView threadsView(StateContainer& state, const Task& task, TaskThreadsWrites& writes)
{
    TaskThreadsView view;
    const TaskChatLinksState& read = state.read(taskChatLinksProvider(threadsKey(task->id))).state();
    if (!read.isLoading)
        writes.lastLinks = read.links;
    view.allLinks = read.isLoading ? writes.lastLinks : read.links;
    for (const TaskChatLink& link : view.allLinks)
        if (link.taskId == task->id)
            view.links.append(link);
    const QList<ChatRoom>& rooms = state.read(chatRoomsProvider).state().toList();
    view.shown = roomsByTask(rooms, view.links).value(task->id);
    return view;
}

QHash<QString, QString> memberNames(StateContainer& state, const Task& task)
{
    QHash<QString, QString> names;
    if (!task->teamId || task->teamId->isEmpty())
        return names;
    const auto& members = state.read(teamMembersProvider(*task->teamId)).state();
    if (!members.value)
        return names;
    for (const TeamMember& member : *members.value)
        if (member.displayName && !member.displayName->isEmpty())
            names.insert(member.userId, *member.displayName);
    return names;
}

Instant clockNow(StateContainer& state)
{
    Clock* clock = state.read(taskRulesClockProvider).state();
    return clock ? clock->now() : Instant();
}

TaskThreadsSectionInputs threadsInputs(StateContainer& state, const Task& task, bool opening,
                                       TaskThreadsWrites& writes)
{
    const TaskThreadsView view = threadsView(state, task, writes);
    TaskThreadsSectionInputs inputs;
    inputs.rows = taskThreadRows(task, view.shown, view.links, memberNames(state, task), clockNow(state));
    inputs.hiddenCount = taskThreadHiddenCount(view.shown, view.links);
    inputs.opening = opening;
    inputs.busy = writes.busy;
    // A move error stays only while its room is listed.
    for (const TaskThreadRow& row : inputs.rows)
        if (const auto error = writes.moveErrors.constFind(row.roomId); error != writes.moveErrors.cend())
            inputs.moveErrors.insert(row.roomId, *error);
    return inputs;
}

TaskLinkOption taskOption(const Task& task)
{
    TaskLinkOption option;
    option.id = task->id;
    option.title = task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title;
    option.status = task->status;
    return option;
}

void showThreadsSnack(QWidget* from, const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(from)) {
        host->dismissCurrent();
        host->show(SnackBarRequest{text, {}, {}, 4000});
    }
}

} // namespace

TaskThreadsSection* makeBoundThreadsSection(StateContainer& state, const Task& task, bool opening,
                                            TaskThreadsActions actions)
{
    auto writes = std::make_shared<TaskThreadsWrites>();
    auto held = std::make_shared<Task>(task);
    auto* section = new TaskThreadsSection(threadsInputs(state, task, opening, *writes));
    QPointer<TaskThreadsSection> guard(section);
    QPointer<StateContainer> container(&state);
    const QString taskId = task->id;

    // Redraws at most once a turn, whatever changed.
    auto* redraw = new QTimer(section);
    redraw->setSingleShot(true);
    redraw->setInterval(0);
    auto again = [redraw](const auto&) { redraw->start(); };
    // The links are read again in a fresh holder after every write: the section follows that one.
    auto followLinks = [guard, container, writes, again, taskId] {
        if (!guard || !container)
            return;
        TaskChatLinks& links = container->read(taskChatLinksProvider(threadsKey(taskId)));
        if (writes->heard == &links)
            return;
        writes->heard = &links;
        listen(links, guard.data(), again);
    };
    QObject::connect(redraw, &QTimer::timeout, section, [guard, container, held, writes, taskId, followLinks] {
        if (!guard || !container)
            return;
        followLinks();
        if (const std::optional<Task> now = container->read(taskProvider).state().taskById(taskId))
            *held = *now;
        guard->setInputs(threadsInputs(*container, *held, guard->inputs().opening, *writes));
    });
    followLinks();
    listen(state.read(chatRoomsProvider), section, again);
    listen(state.read(taskProvider), section, again);
    if (task->teamId && !task->teamId->isEmpty())
        listen(state.read(teamMembersProvider(*task->teamId)), section, again);

    // One connection write: the room is busy until it ends; then every link list is read again.
    auto write = [guard, container, writes, redraw](QString roomId, bool connect, QString forTask) {
        if (!container || writes->busy.contains(roomId))
            return;
        writes->busy.insert(roomId);
        redraw->start();
        spawn([](QPointer<TaskThreadsSection> view, QPointer<StateContainer> window,
                 std::shared_ptr<TaskThreadsWrites> marks, QTimer* again, QString room, bool linking,
                 QString id) -> QCoro::Task<void> {
            bool done = false;
            try {
                QCoro::Task<bool> sending =
                    linking ? connectTaskChat(*window, id, room) : disconnectTaskChat(*window, id, room);
                done = co_await std::move(sending);
            } catch (const std::exception&) {
                logCaughtFailure(taskThreadsLog(), "changing a task's chat link", QtInfoMsg);
            }
            marks->busy.remove(room);
            if (!view || !window)
                co_return;
            again->start();
            invalidateTaskChatLinks(*window);
            if (!done)
                showThreadsSnack(view, QStringLiteral("Couldn't change that connection"));
        }(guard, container, writes, redraw, roomId, connect, forTask),
              "changing a task's chat link");
    };

    QObject::connect(section, &TaskThreadsSection::disconnectRequested, section,
                     [write, taskId](const QString& roomId) { write(roomId, false, taskId); });

    QObject::connect(section, &TaskThreadsSection::addRequested, section,
                     [guard, container, held, write, start = actions.startDiscussion](QWidget* anchor) {
        if (!guard || !container)
            return;
        const Task current = *held;
        QStringList linked;
        for (const TaskThreadRow& row : guard->inputs().rows)
            linked.append(row.roomId);
        QStringList locked;
        for (const TaskThreadRow& row : guard->inputs().rows)
            if (row.locked)
                locked.append(row.roomId);
        TaskLinkPickerOptions options;
        options.anchor = anchor;
        options.lockedIds = locked;
        TaskLinkAction newThread;
        newThread.label = QStringLiteral("New thread");
        newThread.icon = kNewThreadGlyph;
        newThread.primary = true;
        newThread.closesPicker = true;
        newThread.run = [start]() -> QCoro::Task<void> {
            if (start)
                start();
            co_return;
        };
        options.actions = {newThread};
        QPointer<StateContainer> window = container;
        options.search = [window, current](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
            QList<TaskLinkOption> options;
            if (!window)
                co_return options;
            const QString q = query.trimmed().toLower();
            for (const ChatRoom& room : window->read(chatRoomsProvider).state().toList()) {
                if (room.teamId != current->teamId)
                    continue;
                TaskLinkOption option;
                option.id = room.id;
                option.title = taskThreadLabel(room, current->title);
                if (room.parentRoomId && !room.parentRoomId->isEmpty())
                    option.badge = QStringLiteral("Thread");
                if (q.isEmpty() || option.title.toLower().contains(q))
                    options.append(std::move(option));
            }
            co_return options;
        };
        const QString id = current->id;
        options.onRemove = [write, id](QString roomId) { write(roomId, false, id); };
        spawn(TaskLinkPicker::show(guard, linked, QStringLiteral("room"),
                                   [write, id, linked](QString roomId) {
                                       if (linked.contains(roomId))
                                           write(roomId, false, id);
                                       else
                                           write(roomId, true, id);
                                   },
                                   std::move(options)),
              "choosing a task's rooms");
    });

    QObject::connect(section, &TaskThreadsSection::moveRequested, section,
                     [guard, container, held, writes, redraw](const QString& roomId, QWidget* anchor) {
        if (!guard || !container)
            return;
        const Task current = *held;
        TaskLinkPickerOptions options;
        options.anchor = anchor;
        options.title = QStringLiteral("Move to task");
        options.noun = QStringLiteral("tasks");
        options.emptyLabel = QStringLiteral("No other projects");
        options.closeOnSelect = true;
        QPointer<StateContainer> window = container;
        const TaskPropertyCalls calls = TaskPropertyCalls::forWindow(*container);
        options.searchPage = [window, current, calls](QString query,
                                                      std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
            TaskLinkPage page;
            if (!window)
                co_return page;
            const QString trimmed = query.trimmed();
            if (trimmed.isEmpty()) {
                for (const Task& target : taskMoveTargets(window->read(taskProvider).state().tasks, current))
                    page.options.append(taskOption(target));
                co_return page;
            }
            QCoro::Task<TaskLinkSearchPage> searching =
                calls.searchTasksToLink(trimmed, std::move(cursor), current->id, current->teamId);
            const TaskLinkSearchPage found = co_await std::move(searching);
            for (const Task& target : found.tasks)
                if (target->id != current->id)
                    page.options.append(taskOption(target));
            page.nextCursor = found.nextCursor;
            co_return page;
        };
        const QString fromId = current->id;
        auto move = [guard, window, writes, redraw, fromId, roomId](QString toId) {
            if (!window || writes->busy.contains(roomId))
                return;
            writes->busy.insert(roomId);
            writes->moveErrors.remove(roomId);
            redraw->start();
            spawn([](QPointer<TaskThreadsSection> view, QPointer<StateContainer> state,
                     std::shared_ptr<TaskThreadsWrites> marks, QTimer* again, QString from, QString to,
                     QString room) -> QCoro::Task<void> {
                if (!state)
                    co_return;
                QPointer<TaskChatLinks> links(&state->read(taskChatLinksProvider(threadsKey(from))));
                QCoro::Task<std::optional<QString>> moving = links->move(from, to, room);
                const std::optional<QString> error = co_await std::move(moving);
                if (!view || !state)
                    co_return;
                marks->busy.remove(room);
                if (error)
                    marks->moveErrors.insert(room, *error);
                again->start();
                if (!error)
                    invalidateTaskChatLinks(*state);
            }(guard, window, writes, redraw, fromId, toId, roomId),
                  "moving a conversation to another task");
        };
        spawn(TaskLinkPicker::show(guard, {fromId}, QStringLiteral("task"), move, std::move(options)),
              "choosing where a conversation moves");
    });

    QObject::connect(section, &TaskThreadsSection::openRequested, section,
                     [open = actions.openRoom](const ChatRoom& room) {
                         if (open)
                             open(room);
                     });
    return section;
}

} // namespace tolvik
