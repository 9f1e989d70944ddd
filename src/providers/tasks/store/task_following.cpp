#include "providers/tasks/store/task_following.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/room_changes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/goals/goals_notifier.h"
#include "providers/linked_work/open_task_room.h"
#include "providers/state/state_container.h"
#include "services/auth_http/api_error_message.h"
#include "services/goals/goals_service.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskFollowingLog, "tolvik.tasks.following")

const QString& taskFollowingOwnerReason()
{
    static const QString text = QStringLiteral("You own this, so you follow it");
    return text;
}

const QString& taskFollowingAssigneeReason()
{
    static const QString text = QStringLiteral("You're assigned, so you follow it");
    return text;
}

void taskFollowingMarkGoal(StateContainer& state, const QString& taskId, bool following)
{
    state.read(goalsProvider).mapGoal(taskId, [following](const Goal& goal) { GoalChanges changes;
        changes.following = following;
        return goal.copyWith(changes); });
}

void taskFollowingNoteSections(StateContainer& state, QStringList roomIds, ChatListSection section)
{
    roomIds.removeDuplicates();
    if (!roomIds.isEmpty())
        state.read(chatProvider).actions().roomCommands().noteListSection(roomIds, section);
}

} // namespace

std::optional<QString> followLockReasonFor(const QList<TaskAssignment>& assignees, std::optional<FollowLock> lock,
                                           const std::optional<QString>& userId)
{
    if (lock == FollowLock::owner)
        return taskFollowingOwnerReason();
    if (lock == FollowLock::assignee)
        return taskFollowingAssigneeReason();
    if (!userId)
        return std::nullopt;
    for (const TaskAssignment& assignment : assignees) {
        if (assignment.actorId == *userId)
            return taskFollowingAssigneeReason();
    }
    return std::nullopt;
}

std::optional<QString> followLockReason(const Goal& goal, const std::optional<QString>& userId)
{
    return followLockReasonFor(goal.task->questTeam, goal.followLockedBy, userId);
}

QCoro::Task<std::optional<QString>> followTask(StateContainer& state, QString taskId)
{
    QPointer<StateContainer> window(&state);
    // An answer for the account signed in before a switch changes nothing of the next one's.
    const AccountCheck sameAccount = accountCheck(state);
    std::optional<QString> roomId;
    try {
        GoalsService* goals = state.read(goalsServiceProvider).state();
        roomId = co_await goals->followTask(taskId);
        if (!roomId && window && sameAccount()) {
            const OpenTaskRoom opener = window->read(openTaskRoomProvider).state();
            roomId = co_await opener(taskId);
        }
    } catch (...) {
        logCaughtFailure(taskFollowingLog(), "follow a task");
        co_return std::nullopt;
    }
    if (!roomId || roomId->isEmpty() || !window || !sameAccount())
        co_return std::nullopt;
    try {
        co_await hydrateRoom(*window, *roomId);
    } catch (...) {
        // The room shows once the list next reads it.
        logCaughtFailure(taskFollowingLog(), "list a followed task's room", QtInfoMsg);
    }
    if (!window || !sameAccount())
        co_return roomId;
    QStringList inbox{*roomId};
    inbox.append(taskRoomIds(window->read(allRoomsProvider).state(), taskId));
    taskFollowingNoteSections(*window, inbox, ChatListSection::inbox);
    taskFollowingMarkGoal(*window, taskId, true);
    co_return roomId;
}

QCoro::Task<std::optional<QString>> unfollowTask(StateContainer& state, QString taskId)
{
    QPointer<StateContainer> window(&state);
    const AccountCheck sameAccount = accountCheck(state);
    std::exception_ptr failure;
    try {
        GoalsService* goals = state.read(goalsServiceProvider).state();
        co_await goals->unfollowTask(taskId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = apiErrorMessage(failure);
        if (apiErrorCode(failure) == QStringLiteral("conflict"))
            co_return message;
        co_return QStringLiteral("Couldn't unfollow it: ") + message;
    }
    if (window && sameAccount()) {
        taskFollowingNoteSections(*window, taskRoomIds(window->read(allRoomsProvider).state(), taskId),
                                  ChatListSection::updates);
        taskFollowingMarkGoal(*window, taskId, false);
    }
    co_return std::nullopt;
}

QStringList taskRoomIds(const ChatRoomList& rooms, const QString& taskId)
{
    QStringList ids;
    for (const ChatRoom& room : rooms) {
        if (room.taskId == taskId && !room.parentRoomId)
            ids.append(room.id);
    }
    return ids;
}

const FamilyProvider<ComputedNotifier<bool>, SeatFollowingKey> seatFollowingProvider{
    "seatFollowingProvider",
    [](StateContainer& c, const SeatFollowingKey& key) {
        return ComputedNotifier<bool>::create(c, [key](Watch& w) {
            if (!key.roomId)
                return key.fallback;
            const RoomsState& rooms = w.watchKey(roomsNotifierProvider, *key.roomId);
            const std::optional<ChatRoom> room = listedRoom(rooms.chatRooms, *key.roomId);
            if (!room)
                return key.fallback;
            const ChatListSection section =
                room->listSection.value_or(room->defaultListSection.value_or(ChatListSection::inbox));
            return section == ChatListSection::inbox;
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
