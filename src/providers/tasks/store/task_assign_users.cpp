#include "providers/tasks/store/task_assign_users.h"

#include "models/chat/rooms/chat_participant.h"
#include "models/user/user.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <exception>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskAssignLog, "tolvik.tasks.assign")

// The session the flow started under, while the window still holds it (a sign-out or a switch
// ends the flow where it stands).
AccountSession* liveSession(const QPointer<StateContainer>& container, AccountSession* started)
{
    if (!container)
        return nullptr;
    AccountSession* now = sessionOf(*container);
    return now == started ? now : nullptr;
}

QString ownerOf(const Task& task)
{
    if (task->ownerUserId && !task->ownerUserId->isEmpty())
        return *task->ownerUserId;
    return task->createdBy;
}

} // namespace

QCoro::Task<TaskAssignResult> assignUsersToTask(StateContainer& state, Task task, QList<User> users,
                                                QHash<QString, std::optional<QString>> roles,
                                                std::function<bool()> stillOpen)
{
    QPointer<StateContainer> container(&state);
    AccountSession* session = sessionOf(state);
    const std::optional<QString> me = state.read(taskProvider).state().currentUserId;
    if (users.isEmpty() || !session || !me)
        co_return TaskAssignResult{};
    const QString taskId = task->id;
    const auto open = [&stillOpen] { return !stillOpen || stillOpen(); };

    bool allStored = true;
    for (const User& user : users) {
        AccountSession* live = liveSession(container, session);
        if (!live)
            co_return TaskAssignResult{TaskAssignOutcome::someFailed, {}};
        const bool stored = co_await TaskService::of(*live).assignUserToTask(
            user.id, *me, taskId, user.avatarUrl.value_or(QString()), user.displayName, roles.value(user.id));
        allStored = allStored && stored;
    }
    if (!allStored)
        co_return TaskAssignResult{TaskAssignOutcome::someFailed, {}};

    AccountSession* live = liveSession(container, session);
    if (!live)
        co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
    const std::optional<QList<TaskAssignment>> assignments = co_await TaskService::of(*live).findTaskAssignments(taskId);
    live = liveSession(container, session);
    if (!live)
        co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
    // An unreadable list is not "nobody": syncing against it would strip the room.
    if (assignments) {
        QStringList members;
        for (const TaskAssignment& assignment : *assignments)
            if (!assignment.isAgent() && !members.contains(assignment.actorId))
                members.append(assignment.actorId);
        const QString owner = ownerOf(task);
        if (!owner.isEmpty() && !members.contains(owner))
            members.append(owner);

        QString roomId;
        QSet<QString> present;
        try {
            roomId = co_await live->chat().materializePendingTaskChat(taskId);
            live = liveSession(container, session);
            if (!live)
                co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
            const QList<ChatParticipant> participants = co_await live->chat().getParticipants(roomId);
            for (const ChatParticipant& participant : participants)
                present.insert(participant.id);
        } catch (const std::exception& error) {
            co_return TaskAssignResult{TaskAssignOutcome::failed, QString::fromUtf8(error.what())};
        }
        for (const QString& id : members) {
            if (present.contains(id))
                continue;
            live = liveSession(container, session);
            if (!live)
                co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
            try {
                (void)co_await live->chat().addParticipant(roomId, id);
            } catch (const std::exception&) {
                logCaughtFailure(taskAssignLog(), "task room member add", QtInfoMsg);
            }
        }
        for (const QString& id : present) {
            if (members.contains(id))
                continue;
            live = liveSession(container, session);
            if (!live)
                co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
            try {
                co_await live->chat().removeParticipant(roomId, id);
            } catch (const std::exception&) {
                logCaughtFailure(taskAssignLog(), "task room member removal", QtInfoMsg);
            }
        }
        if (!liveSession(container, session))
            co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
        if (!task->chatRoomId || task->chatRoomId->isEmpty()) {
            TaskPatchMap patch;
            patch.set(QStringLiteral("chatRoomId"), Json(roomId.toStdString()));
            // A failed record is heard through the store's own save state.
            (void)co_await container->read(taskProvider).edits().updateTask(taskId, std::move(patch));
        }
        try {
            if (!liveSession(container, session))
                co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
            ChatNotifier& chat = container->read(chatProvider);
            QPointer<ChatNotifier> chatGuard(&chat);
            co_await chat.rosters().refreshParticipantsForChat(roomId);
            if (chatGuard)
                co_await chatGuard->actions().roomCommands().refreshChatRoom(roomId);
            if (chatGuard)
                co_await chatGuard->roomList().loadChatRooms();
        } catch (const std::exception&) {
            logCaughtFailure(taskAssignLog(), "chat refresh after task assignment", QtInfoMsg);
        }
    }
    if (liveSession(container, session) && open())
        (void)co_await container->read(taskProvider).list().loadTasks();
    co_return TaskAssignResult{TaskAssignOutcome::assigned, {}};
}

std::optional<QString> taskAssignMessage(const TaskAssignResult& result, qsizetype count)
{
    switch (result.outcome) {
    case TaskAssignOutcome::skipped:
        return std::nullopt;
    case TaskAssignOutcome::assigned:
        return QStringLiteral("Assigned %1 user(s) to task - notification sent").arg(count);
    case TaskAssignOutcome::someFailed:
        return QStringLiteral("Some users could not be assigned");
    case TaskAssignOutcome::failed:
        return QStringLiteral("Failed to assign users: ") + result.failure;
    }
    return std::nullopt;
}

} // namespace tolvik
