#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

class StateContainer;
struct ChatRoom;
struct LinkedThreadCalls;

// Opening linked conversations in the chat rail beside what is shown. None shows a message.

// Closes the secondary document pane, shows the chat rail and selects the room.
[[nodiscard]] QCoro::Task<void> openLinkedRoom(StateContainer& state, QString roomId);
// Closes the secondary document pane and shows the room or pending thread in the chat rail.
[[nodiscard]] QCoro::Task<void> openLinkedThread(StateContainer& state, ChatRoom room);
// After a send from the floating assistant bar: the room (loaded when not held) in the rail, a
// thread as a thread; nothing for a room that cannot be loaded.
[[nodiscard]] QCoro::Task<void> openBarSendInRail(StateContainer& state, QString roomId);
// Starts a private thread with the assistant about the document and opens it; false when none
// could be started.
[[nodiscard]] QCoro::Task<bool> openPrivateWendoThread(StateContainer& state, QString documentId);

// The page threads over the calls above, for linkedThreadCallsProvider.
LinkedThreadCalls linkedThreadCallsOver(StateContainer& state);
// Installs the window's page threads, the composer's task and document room hooks, what
// linked columns embed and the chat's ways into them.
void installLinkedWork(StateContainer& state);

} // namespace tolvik
