#include "screens/calendar/calendar_linked_work.h"

#include "providers/linked_work/beside_chat.h"
#include "providers/linked_work_state/linked_work_state.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat_list/chats_secondary_sidebar.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/linked_work/linked_work_list.h"
#include "screens/tasks/task_chat_panel.h"
#include "screens/work/linked_column_scope.h"
#include "utils/async/spawn.h"
#include "widgets/routing/router_view.h"

#include <QVBoxLayout>

namespace tolvik {

CalendarLinkedWork::CalendarLinkedWork(StateContainer& state, Subject subject, QString id, QWidget* parent)
    : QWidget(parent), _state(&state), _subject(subject), _id(std::move(id))
{
    setObjectName(subject == Subject::room ? QStringLiteral("calendar-room-work") : QStringLiteral("calendar-task-work"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    LinkedWorkListInputs inputs;
    inputs.embedded = true;
    _list = new LinkedWorkList(state, inputs, this);
    column->addWidget(_list);
    auto& view = subject == Subject::room ? state.read(roomLinkedWorkProvider(_id)) : state.read(taskLinkedWorkProvider(_id));
    _listener = QObject::connect(&view, &StateNotifierBase::changed, this, [this] { refresh(); });
    refresh();
}

CalendarLinkedWork::~CalendarLinkedWork()
{
    QObject::disconnect(_listener);
}

void CalendarLinkedWork::refresh()
{
    if (!_state)
        return;
    const LinkedWorkView view = _subject == Subject::room ? _state->read(roomLinkedWorkProvider(_id)).state()
                                                          : _state->read(taskLinkedWorkProvider(_id)).state();
    LinkedWorkListInputs inputs;
    inputs.view = view;
    inputs.embedded = true;
    inputs.onOpenThread = [this](const ChatRoom& room) { openThread(room); };
    inputs.onOpenTask = [this](const QString& taskId) { openTask(taskId); };
    inputs.onOpenPage = [this](const QString& documentId) { openPage(documentId); };
    if (const std::optional<QString> room = pinnedRoom(view)) {
        inputs.onOpenPinned = [this, room = *room] {
            if (_state)
                spawn(openChatRoom(QPointer<RouterView>(routerViewAbove(this)), *_state, room), "open a pinned conversation from the calendar");
        };
    }
    _list->setInputs(std::move(inputs));
}

std::optional<QString> CalendarLinkedWork::pinnedRoom(const LinkedWorkView& view) const
{
    if (_subject == Subject::room)
        return _id;
    if (!view.pinned)
        return std::nullopt;
    if (view.pinned->room)
        return view.pinned->room->id;
    return view.pinned->roomId;
}

void CalendarLinkedWork::openThread(const ChatRoom& room)
{
    if (LinkedColumnScope::openIn(this, LinkedColumnItem::ofRoom(room)))
        return;
    if (_state)
        openChatListThread(*_state, room, QPointer<RouterView>(routerViewAbove(this)));
}

void CalendarLinkedWork::openTask(const QString& taskId)
{
    if (_state)
        spawn(openTaskFromChat(*_state, this, taskId), "open a linked task from the calendar");
}

void CalendarLinkedWork::openPage(const QString& documentId)
{
    if (_state)
        openDocumentFromChat(*_state, this, documentId);
}

} // namespace tolvik
