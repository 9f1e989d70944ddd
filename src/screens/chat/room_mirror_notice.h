#pragma once

#include "models/chat/rooms/embed_room_records.h"
#include "providers/tasks/store/task_mirrors.h"

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
struct ChatRoom;

// "Messages here are also posted to <channel> in Slack, with your name on them."
QString mirroredChannelRoomNotice(const RoomMirror& mirror);
// "Messages here are also posted to <reference or "this issue"> in <tracker> as
// comments, under your name." (or "by Tolvik with your name on them.").
QString mirroredTaskRoomNotice(const TaskSource& source, bool postsAsUser);

// The room screen's warning that what is posted also goes outside: a Slack
// mirror wins; else, for a room of a task (never a thread), the task's outside
// source once the task store holds it. The store is asked for a missing task
// once per task id, right after the current turn.
class RoomMirrorNotice
{
public:
    // `mirror`: the room's mirror as the live room list reports it; none: the room's own.
    std::optional<QString> noticeIn(StateContainer& state, const ChatRoom& room,
                                    const std::optional<RoomMirror>& mirror);

    std::optional<QString> askedTaskId() const { return _askedTaskId; }

private:
    void readTaskOnce(StateContainer& state, const QString& taskId);

    std::optional<QString> _askedTaskId;
};

} // namespace tolvik
