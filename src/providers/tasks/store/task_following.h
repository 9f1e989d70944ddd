#pragma once

#include "models/goals/goal.h"
#include "models/tasks/records/task.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace tolvik {

class StateContainer;

// Why following cannot be turned off, worded for the user, or none: the lock the server gave,
// else an assignment of `userId`.
std::optional<QString> followLockReasonFor(const QList<TaskAssignment>& assignees, std::optional<FollowLock> lock,
                                           const std::optional<QString>& userId);
// The same for a goal: its own task's assignees and its follow lock.
std::optional<QString> followLockReason(const Goal& goal, const std::optional<QString>& userId);

// Follows the task: the room the server names, else the task's room (opened, made when needed);
// then the room is listed, the room and the task's top rooms go to the inbox, and the goal of the
// task shows as followed. The room id, or none when following failed (nothing changed). Never throws.
[[nodiscard]] QCoro::Task<std::optional<QString>> followTask(StateContainer& state, QString taskId);
// Unfollows the task; on success its top rooms go to the updates and its goal shows as not
// followed. None on success, else the sentence to show: a "conflict" refusal's own text, any
// other failure "Couldn't unfollow it: " and its text. Never throws.
[[nodiscard]] QCoro::Task<std::optional<QString>> unfollowTask(StateContainer& state, QString taskId);

// The ids, in list order, of the task's rooms that are not threads.
QStringList taskRoomIds(const ChatRoomList& rooms, const QString& taskId);

// Whether the user follows through a room: without a room, `fallback`.
struct SeatFollowingKey
{
    bool fallback = false;
    std::optional<QString> roomId;

    bool operator==(const SeatFollowingKey&) const = default;
    std::weak_ordering operator<=>(const SeatFollowingKey& other) const
    {
        if (fallback != other.fallback)
            return fallback < other.fallback ? std::weak_ordering::less : std::weak_ordering::greater;
        if (roomId != other.roomId)
            return roomId < other.roomId ? std::weak_ordering::less : std::weak_ordering::greater;
        return std::weak_ordering::equivalent;
    }
};

// The room's list section (its own, else its default, else the inbox) is the inbox; `fallback`
// while the room is not listed. Only a change of that room recomputes it; dropped when nothing
// watches it.
extern const FamilyProvider<ComputedNotifier<bool>, SeatFollowingKey> seatFollowingProvider;

} // namespace tolvik
