#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

inline constexpr qint64 kWendoNoticeMs = 3000;

// Where the assistant's room is looked up; tests give their own.
using AssistantRoomFinder = std::function<QCoro::Task<std::optional<QString>>()>;

// The user's assistant room: the one the chat state knows, else the assistant
// home loaded again. None tells the user (while `context` is on screen and the
// account unchanged) "Couldn't reach Wendo. Check your connection." for 3 s.
// `finder` none: the lookup above.
[[nodiscard]] QCoro::Task<std::optional<QString>> wendoRoomId(QPointer<QWidget> context, StateContainer& state,
                                                              AssistantRoomFinder finder = {});

// Selects the assistant room and puts `text` into its composer, above what the
// user had typed there. Sends nothing.
[[nodiscard]] QCoro::Task<void> stageForWendo(QPointer<QWidget> context, StateContainer& state, QString text,
                                              AssistantRoomFinder finder = {});

} // namespace tolvik
