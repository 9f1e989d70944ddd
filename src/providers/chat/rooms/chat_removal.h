#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/connectors/whatsapp_records.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class StateContainer;
class SyncEngine;

// What a chat's removal from the list goes through: the account's chat service, chat cache and
// sync engine (required), and the window whose chat holder and lists follow.
struct ChatRemovalPorts
{
    QPointer<StateContainer> state;
    ChatService* chat = nullptr;
    ChatDatabaseHelper* db = nullptr;
    SyncEngine* sync = nullptr;
    // Sets which chats the account's WhatsApp link syncs; none: signed out, no chat stops syncing.
    std::function<QCoro::Task<void>(QList<WhatsAppChatSelection> chats)> setWhatsAppChatSync;
    // Marks a chat of the WhatsApp chat list synced or not; none: no list to mark.
    std::function<void(const QString& chatId, bool synced)> setWhatsAppSynced;
};

// Removes `room` for `userId` (who is in its roster or not): a chat fed from outside is deleted, a
// group the user is no member of is taken off the account, any other is queued as a "delete"
// action for the sync engine. A linked WhatsApp chat then stops syncing; the room is marked deleted
// in the cache, taken out of the chat state and the rooms read again. Answers the failure's text,
// empty when it went through.
[[nodiscard]] QCoro::Task<QString> removeChatFromList(ChatRemovalPorts ports, ChatRoom room, QString userId,
                                                      bool participant);

} // namespace tolvik
