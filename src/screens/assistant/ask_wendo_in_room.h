#pragma once

#include "providers/ask_wendo/ask_wendo.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class StateContainer;

// Opens a private thread with the assistant about the subject (or, with
// `stage`, prepares one with the prompt waiting in its composer), shows it
// beside the chats on a wide window and as a page otherwise, then sends the
// prompt unless staged. A failure the user should read is shown as a notice
// while `context` is on screen and the account unchanged. True when a thread
// was opened or staged.
[[nodiscard]] QCoro::Task<bool> askWendoInRoomOf(QPointer<QWidget> context, StateContainer& state,
                                                 WendoSubject subject, QString prompt, bool stage = false);

// Opens a known thread with the assistant by id, loading the room when the
// room list lacks it. True when it was opened.
[[nodiscard]] QCoro::Task<bool> openWendoThreadById(QPointer<QWidget> context, StateContainer& state, QString roomId);

} // namespace tolvik
