#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class LibraryActions;
class StateContainer;

// The prompt that asks the assistant to close a page's work.
inline constexpr const char* kWrapUpPagePrompt =
    "Wrap this up: record the outcome, update anything that changed and archive it if it's finished.";

// The text addressed to the own assistant: its agent mention under the name
// others see, a space, then the text; the text alone while the assistant's
// participant is unknown.
QString addressedToAssistant(StateContainer& state, const QString& text);

// Creates a page, opens it, and on a window with room for a second pane opens
// a conversation about it with `starter` waiting for the assistant (a private
// thread beside the page where linked work can show, else the page's
// discussion room). Nothing is sent. The new page's id, or none when nothing
// was created.
[[nodiscard]] QCoro::Task<std::optional<QString>> createWithWendo(QPointer<QWidget> context, StateContainer& state,
                                                                  LibraryActions& actions,
                                                                  std::optional<QString> parentId, QString starter,
                                                                  std::optional<QString> kind = std::nullopt,
                                                                  std::optional<QString> lifecycle = std::nullopt);

// Opens an existing page and, with room for a second pane, a conversation
// about it with the wrap-up prompt waiting for the assistant.
[[nodiscard]] QCoro::Task<void> openWithWendo(QPointer<QWidget> context, StateContainer& state, QString pageId);

} // namespace tolvik
