#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class StateContainer;
struct ChatRoom;

// Finding the rooms of tasks and documents and starting private threads with the own assistant.
// None of these shows a message: each gives none when something is missing or fails, and the
// caller words it.

// The document's top-level room from the rooms store, else the one the server opens for it
// (loaded into the store).
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> ensureDocumentRoom(StateContainer& state, QString documentId);
// With `following` the task's top-level room from the store when held; otherwise (and always
// with `following` false) the one the server opens (openTaskRoomProvider), loaded into the store.
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> ensureTaskRoom(StateContainer& state, QString taskId,
                                                                  bool following);
// A new pending private thread under the document's room with the own assistant seated first,
// then `seat` (each once); `hint` (kept unless blank) waits in its composer. Not opened. None
// signed out, without an assistant or a room; nothing is staged then.
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> startPrivateWendoThread(StateContainer& state, QString documentId,
                                                                           std::optional<QString> hint = std::nullopt,
                                                                           QStringList seat = {});
// The same under the task's room (ensureTaskRoom), staged with the task.
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> startPrivateWendoThreadOnTask(StateContainer& state, QString taskId,
                                                                                 bool following, QStringList seat = {});

// Whether the user follows the goal of the task; none when the goals store does not know.
std::optional<bool> followsTaskGoal(StateContainer& state, const QString& taskId);

// Fills the window's composer routing hooks that address tasks and documents with the calls above.
void installLinkedWorkComposerHooks(StateContainer& state);

} // namespace tolvik
