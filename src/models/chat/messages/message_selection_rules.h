#pragma once


#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// At most this many messages move at once.
inline constexpr int kMaxMovedMessages = 25;

// The plain-text form of messages, oldest first: "[HH:MM] sender: body" per
// message (local time), plus "  [File]: name" for one with a file address.
QString messageTranscriptText(QList<ChatMessage> messages);

// Whether a message may leave its room for another thread: not placed here
// from elsewhere, not deleted or private, not a system, call or poll row, not
// bridged mail or WhatsApp, and settled on the server.
bool isMovableMessage(const ChatMessage& message, const QString& roomId);
// Moves need the feature, a server room without an external source, and 1 to
// 25 movable messages.
bool canMoveSelection(const ChatRoom& room, const QList<ChatMessage>& messages, bool movesAvailable);
// Deleting for everyone is offered only for the viewer's own messages.
bool offersDeleteForEveryone(const QList<ChatMessage>& messages, const std::optional<QString>& userId);
// Edit is offered for one own message that is neither a system nor a call row.
bool offersSelectionEdit(const QList<ChatMessage>& messages, const std::optional<QString>& userId);
// Pin and share need a selection without private messages.
bool offersSelectionPinAndShare(const QList<ChatMessage>& messages);

// "Copied 1 message", "Copied 3 messages".
QString copiedMessagesText(int count);
// "1 message pinned", "2 messages pinned"; none pinned has its own words.
QString pinnedMessagesText(int count);
// "1 message couldn't be deleted", "3 messages couldn't be deleted".
QString notDeletedText(int count);
// "Couldn't restore the message", "Couldn't restore 2 messages".
QString notRestoredText(int count);

} // namespace tolvik
