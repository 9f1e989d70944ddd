#pragma once

#include "models/documents/document.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class MessageListView;
class Navigator;
class StateContainer;
struct ChatMessage;

// The views that links tapped in chat open, installed by the features that
// own them. Unset: a task leaves the chat for its location instead of a page
// over it, and a document is read in the chat's own plain document view.
struct ChatLinkViews
{
    // The task editor for a page over the chat; `close` pops the page.
    std::function<QWidget*(StateContainer& state, QString taskId, std::function<void()> close)> taskEditor;
    // The document pane of a loaded document; `back` and `close` may be empty.
    std::function<QWidget*(StateContainer& state, Document document, std::function<void()> back,
                           std::function<void()> close, bool hosted)>
        documentPane;
    // The full-screen document viewer pushed over the chat; `close` pops it.
    std::function<QWidget*(StateContainer& state, Document document, std::function<void()> close)> documentViewer;
    // Hands the item to a linked-work column around `context` (with `inPlace`, only to one that
    // takes in-place openings); false when none takes it. Unset: no column around the chat does.
    std::function<bool(QWidget* context, const LinkedColumnItem& item, bool inPlace)> openInLinkedColumn;
    // Opens the task or document behind an entity's draft, the draft shown. Unset: nothing opens.
    std::function<void(StateContainer& state, QWidget* context, QString draftId, QString entityId)> entityDraft;
    // A linked item other than a document or task, as the linked column shows it: `back` empties
    // the room's column and `open` replaces the item there. Unset: the room's column shows nothing.
    std::function<QWidget*(StateContainer& state, LinkedColumnItem item, QString subjectKey, std::function<void()> back,
                           std::function<void(const LinkedColumnItem&)> open)>
        linkedItemView;
};

using ChatLinkViewsHolder = HooksHolder<ChatLinkViews>;
extern const Provider<ChatLinkViewsHolder> chatLinkViewsProvider;

// A link tapped in a message: true when it was handled inside the app
// (meetings, shares, documents, tasks, task terminals, computer enrolment);
// false for anything else, which the bubble then opens outside.
// `state` is the tapping view's (possibly scoped) state, `context` the view.
bool routeInAppFromChat(StateContainer& state, QWidget* context, const QString& link);

// A document or task referenced from chat: beside the chat when it can be,
// else over the chat (narrow windows, pushed chat pages) or in its feature.
// A blank id does nothing.
void openDocumentFromChat(StateContainer& state, QWidget* context, const QString& documentId);
void openTaskLinkFromChat(StateContainer& state, QWidget* context, const QString& taskId);

// Opens the item beside the chat the context sits in; false when the caller
// must go on its own way (in place, sheets, no room screen, no room, the
// schedule panel is docked, or a pane without a side column).
bool openBesideChat(StateContainer& state, QWidget* context, const LinkedColumnItem& item);

// Shows the item in the room's side column, the threads directory docked under it.
void openInRoomColumn(StateContainer& state, const QString& roomId, const LinkedColumnItem& item);

// Shows a call's live transcript beside its room; it replaces the room's
// notepad, which its back action brings back. The same transcript again does nothing.
void openLiveTranscriptBesideRoom(StateContainer& state, const QString& roomId, const ChatMessage& callMessage);
// The transcript's back action: the notepad it replaced returns; false without one.
bool liveTranscriptBack(StateContainer& state);

// A call card's links. The call's transcript view, beside the call message's room (else the
// selected one); and the meeting notepad of the message, which takes the side of that room from
// the thread beside it, the threads directory, the meeting details, the live transcript and a
// linked item. With a context, each is a page over it instead on a narrow window or while no
// room is selected (the transcript also while Ctrl or Meta is held). Nothing opens without a room.
void openCallTranscript(StateContainer& state, const ChatMessage& callMessage, QWidget* context = nullptr);
// The page stack a control sits in, else its window's root one; none outside a window.
Navigator* chatLinkNavigatorOf(const QWidget* context);
void showMeetingNotepad(StateContainer& state, const ChatMessage& callMessage, QWidget* context = nullptr);

// Pushes the task's editor over the chat; completes when the page was popped.
[[nodiscard]] QCoro::Task<void> pushTaskOverChat(QPointer<Navigator> navigator, StateContainer& state,
                                                 QString taskId);

// Switches to the documents feature at the document.
void openDocumentPage(StateContainer& state, QWidget* context, const QString& documentId);

// The room screen's link taps: its transcript routes links, tasks and
// documents through the above; the primary screen also takes the window's
// "open beside the chat" requests while it lives.
void installChatLinkRouting(MessageListView& list, StateContainer& state, bool primary);

} // namespace tolvik
