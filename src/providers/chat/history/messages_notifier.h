#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/chat/history/message_list.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct SeatFloors;

// The open room's messages as the room screen shows them.
struct MessagesState
{
    QList<ChatMessage> messages;          // display order
    QSet<QString> messageIds;             // the ids of `messages`
    QSet<QString> deletedForMeMessageIds; // hidden for me, removal still under way

    bool operator==(const MessagesState& other) const
    {
        return isSameMessageList(messages, other.messages) && messageIds == other.messageIds
            && deletedForMeMessageIds == other.deletedForMeMessageIds;
    }
};

// The active message list. Publishes only on a real change: a list with the
// same ids and update times in the same places is taken only when forced.
class MessagesNotifier final : public StateNotifier<MessagesState>
{
public:
    MessagesNotifier() : StateNotifier(MessagesState{}) {}

    struct SetOptions
    {
        bool force = false;
        std::optional<QSet<QString>> overrideMessageIds; // used only when no moved message was dropped
    };
    void setActiveMessages(const QList<ChatMessage>& messages, const SetOptions& options);
    void setActiveMessages(const QList<ChatMessage>& messages) { setActiveMessages(messages, SetOptions{}); }
    void setActiveFromCache(const QList<ChatMessage>& messages) { setActiveMessages(QList<ChatMessage>(messages)); }
    void appendActive(const ChatMessage& message);
    void replaceActive(const ChatMessage& message);
    // The deleted-for-me ids survive.
    void clearActive();

    void markDeletedForMe(const QString& messageId);
    void unmarkDeletedForMe(const QString& messageId);
    void retainReadableActive(const SeatFloors& floors);

private:
    void setDeletedForMe(const QString& messageId, bool hidden);
};

extern const Provider<MessagesNotifier> messagesNotifierProvider;

// The active list with messages hidden for me shown as deleted with no content.
extern const Computed<MessageList> activeMessagesProvider;

// Room id -> the active list, whatever the id. A scope (the thread pane)
// overrides it to give its own room's messages.
MessageList activeRoomMessages(Watch& watch, const QString& roomId);
extern const FamilyProvider<ComputedNotifier<MessageList>, QString> roomMessagesProvider;

} // namespace tolvik
