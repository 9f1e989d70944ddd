#pragma once


#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>

class QWidget;

namespace tolvik {

class MessageListView;
class StateContainer;
struct ChatMessage;

// Gives the list's file cards their tap (open in Documents, saving the file
// there first) and the save control of others' files, over the window's
// chat file documents state.
void installChatFileDocuments(MessageListView& list, StateContainer& state);

// The save control of another user's file: hidden while Documents holds a
// file of its name; a tap downloads the file silently and opens it in Documents.
QWidget* chatFileSaveControl(StateContainer& state, QPointer<QWidget> view, const ChatMessage& message, const QColor& ink);

// One tap on a file card (or, with `download`, on its save control), told on
// the snack bars near `view`: "Saving "a.pdf" to Documents…", then "Saved
// "a.pdf" to Documents", or "Opening "a.pdf" in Documents", or "Failed to
// open: " and why.
[[nodiscard]] QCoro::Task<void> openChatFileInDocuments(StateContainer& state, QPointer<QWidget> view,
                                                        ChatMessage message, bool isOwn, bool download);

} // namespace tolvik
