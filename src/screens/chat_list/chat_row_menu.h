#pragma once


#include <qcoro/qcorotask.h>

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "models/chat/messages/chat_enums.h"

class QWidget;

namespace tolvik {

class ChatRowCalls;
class SnackBarHost;
class StateContainer;
struct ChatRoom;

// The room-level commands of the conversations list.
enum class ChatRowMenuAction { pin, unpin, mute, unmute, archive, unarchive, moveToUpdates, moveToInbox, clearChat, block, exit, deleteChat };

// The action's value ("pin", "mute" for both mute entries, "move_to_updates", "clear_chat", "exit", ...).
QString chatRowMenuValue(ChatRowMenuAction action);

struct ChatRowMenuEntry
{
    ChatRowMenuAction action;
    QString label;
    char32_t icon = 0;
    bool destructive = false;
};

struct ChatRowMenuFacts
{
    bool pinned = false;
    bool archived = false;     // the row stands in the archived list
    bool inboxUpdates = false; // the Inbox and Updates gate is on
};

// A room that is not direct, fed from no outside source and not left.
bool chatRowOffersLeaving(const ChatRoom& room);
// The section a room is in: its own, else its default, else inbox.
ChatListSection chatRowListSection(const ChatRoom& room);
// The menu's entries in their order.
QList<ChatRowMenuEntry> chatRowMenuEntries(const ChatRoom& room, const ChatRowMenuFacts& facts);

// Kinds of the menu's snack bars.
enum class ChatRowSnackKind { plain, success, failure };

// What the commands reach: the account's row writes are required.
struct ChatRowMenuEnv
{
    QPointer<StateContainer> state;
    // Where the confirmation panel opens and, without `messenger`, whose
    // window's snack bars the outcome goes to.
    QPointer<QWidget> context;
    QPointer<SnackBarHost> messenger;
    // Whether the row that opened the menu is still shown; none: always.
    std::function<bool()> rowShown;
    std::shared_ptr<const ChatRowCalls> calls;
    // Marks a chat of the WhatsApp chat list synced or not; none: the window's list, once loaded.
    std::function<void(const QString& chatId, bool synced)> setWhatsAppSynced;
    // Asks before a destructive command; none: confirmAdaptive on `context`.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel)> confirm;
    // Where snack bars go; none: `messenger`, else the context's host.
    std::function<void(ChatRowSnackKind kind, const QString& text)> snack;
};

// Runs one command of the menu for the room, confirming first where it destroys something.
[[nodiscard]] QCoro::Task<void> runChatRowCommand(ChatRowMenuEnv env, ChatRoom room, ChatRowMenuAction action);

// Pops the menu up at `globalPos` in `row`'s window; the chosen command runs
// through runChatRowCommand. Returns the menu, deleted once it closes; none
// when the row is not in a window.
QWidget* openChatRowMenu(QWidget* row, const ChatRoom& room, QPoint globalPos, const ChatRowMenuFacts& facts,
                         ChatRowMenuEnv env);

// The facts the chat state and feature gates give for a room's row.
ChatRowMenuFacts chatRowMenuFacts(StateContainer& state, const ChatRoom& room, bool archivedList);

} // namespace tolvik
