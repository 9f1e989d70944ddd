#include "providers/chat/rooms/chat_removal.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/sync/sync_engine.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <exception>

namespace tolvik {

QCoro::Task<QString> removeChatFromList(ChatRemovalPorts ports, ChatRoom room, QString userId, bool participant)
{
    ChatService& chat = chatRequired(ports.chat, "chat service");
    ChatDatabaseHelper& db = chatRequired(ports.db, "chat cache");
    SyncEngine& sync = chatRequired(ports.sync, "sync engine");
    const QPointer<StateContainer> state = ports.state;
    const QString roomId = room.id;
    const bool group = room.type != ChatRoomType::direct;
    const bool external = !room.externalSource.value_or(QString()).isEmpty();
    QString failure;
    try {
        if (external) {
            co_await chat.deleteDirectChat(roomId);
        } else if (group && !participant && !room.leftAt) {
            co_await chat.removeGroupChatFromAccount(roomId, userId);
        } else {
            co_await db.queues().queueChatAction(QStringLiteral("delete"), formatWireTime(Clock::instance().now()),
                                                 roomId);
            sync.onMessageQueued();
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (failure.isEmpty() && room.isWhatsAppChat() && !room.whatsappJid.value_or(QString()).isEmpty()) {
        // The chat list of the link is marked unsynced only once the link took the change.
        try {
            if (!ports.setWhatsAppChatSync)
                throw NotSignedInException();
            WhatsAppChatSelection selection;
            selection.jid = *room.whatsappJid;
            selection.status = QStringLiteral("rejected");
            selection.displayName = room.name;
            selection.isGroup = group;
            QList<WhatsAppChatSelection> selections{selection};
            co_await ports.setWhatsAppChatSync(std::move(selections));
            if (ports.setWhatsAppSynced)
                ports.setWhatsAppSynced(*room.whatsappJid, false);
        } catch (...) {
            logCaughtFailure(logCategory("chat.list"), "stop syncing a WhatsApp chat");
        }
    }
    if (!failure.isEmpty())
        co_return failure;
    try {
        co_await db.rooms().markRoomDeleted(roomId, formatWireTime(Clock::instance().now()));
    } catch (...) {
        // The room is out of the state below; the cache follows at the next list load.
        logCaughtFailure(logCategory("chat.list"), "marking a left room deleted", QtDebugMsg);
    }
    try {
        if (state) {
            ChatNotifier& holder = state->read(chatProvider);
            holder.actions().roomCommands().removeChatRoomFromState(roomId, true);
            co_await holder.roomList().loadChatRooms();
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    co_return failure;
}

} // namespace tolvik
