#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// The ways across the chat screens' rank: pages below them open a room or a thread, and an
// agent's content goes into a document, whose pages sit above them. The window's root installs
// them when it is made; unset, no room or thread opens and no content moves.
struct ChatWindowHooks
{
    // Opens a room from the page `from` is on: the chats feature, the room selected, its own
    // page in the phone layout.
    std::function<QCoro::Task<void>(QWidget* from, StateContainer& state, QString roomId)> openRoom;
    // Shows a thread (or a pending one) over `context`: beside the chats when the window has room
    // for it, else where the thread navigator puts it. Returns at once; the showing goes on.
    std::function<void(QPointer<QWidget> context, StateContainer& state, ChatRoom thread)> openThread;
    // Puts an agent's chart or image into a document the user picks, over `context`'s window.
    std::function<void(QWidget* context, StateContainer& state, const Json& nodes, const QString& label)>
        addToDocument;
};

using ChatWindowHooksHolder = HooksHolder<ChatWindowHooks>;

extern const Provider<ChatWindowHooksHolder> chatWindowHooksProvider;

// Opens the room through the installed opener; nothing when none is installed.
[[nodiscard]] QCoro::Task<void> openRoomFrom(QWidget* from, StateContainer& state, QString roomId);
// Shows the thread through the installed opener; nothing when none is installed.
void openThreadFrom(QPointer<QWidget> context, StateContainer& state, const ChatRoom& thread);

} // namespace tolvik
