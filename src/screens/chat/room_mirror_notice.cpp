#include "screens/chat/room_mirror_notice.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/state/state_container.h"
#include "widgets/display/source_label.h"

#include <QPointer>
#include <QTimer>

namespace tolvik {

QString mirroredChannelRoomNotice(const RoomMirror& mirror)
{
    return QStringLiteral("Messages here are also posted to ") + mirror.reference + QStringLiteral(" in ")
           + sourceProductName(RoomMirror::vendor()) + QStringLiteral(", with your name on them.");
}

QString mirroredTaskRoomNotice(const TaskSource& source, bool postsAsUser)
{
    return QStringLiteral("Messages here are also posted to ") + source.reference.value_or(QStringLiteral("this issue"))
           + QStringLiteral(" in ") + sourceProductName(source.vendor) + QStringLiteral(" as comments, ")
           + (postsAsUser ? QStringLiteral("under your name") : QStringLiteral("by Tolvik with your name on them"))
           + QStringLiteral(".");
}

std::optional<QString> RoomMirrorNotice::noticeIn(StateContainer& state, const ChatRoom& room,
                                                  const std::optional<RoomMirror>& mirror)
{
    if (const std::optional<RoomMirror>& shown = mirror ? mirror : room.mirror)
        return mirroredChannelRoomNotice(*shown);
    if (room.parentRoomId || !room.taskId || room.taskId->isEmpty())
        return std::nullopt;
    const std::optional<TaskMirrorRecord> task = state.read(taskMirrorsProvider).taskById(*room.taskId);
    if (!task) {
        readTaskOnce(state, *room.taskId);
        return std::nullopt;
    }
    if (!task->source)
        return std::nullopt;
    return mirroredTaskRoomNotice(*task->source, task->postsAsUser);
}

void RoomMirrorNotice::readTaskOnce(StateContainer& state, const QString& taskId)
{
    if (_askedTaskId == taskId)
        return;
    _askedTaskId = taskId;
    QPointer<TaskMirrorsNotifier> store(&state.read(taskMirrorsProvider));
    QTimer::singleShot(0, store, [store, taskId] {
        if (store)
            store->loadTaskDetail(taskId);
    });
}

} // namespace tolvik
