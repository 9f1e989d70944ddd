#pragma once

#include "providers/chat/rooms/chat_removal.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatDatabaseHelper;
class ChatService;
class StateContainer;
class SyncEngine;

// The server and cache writes a chat list row's menu makes beyond the chat holder's commands:
// the cached pin and mute flags, muting, leaving a group, and what a removal runs over. Made over
// one account's chat service, chat cache and sync engine, all required.
class ChatRowCalls
{
public:
    ChatRowCalls(ChatService& chat, ChatDatabaseHelper& cache, SyncEngine& sync);
    // Over the session's; none signed out.
    static std::shared_ptr<const ChatRowCalls> over(AccountSession* session);

    // Changes only the flags given.
    [[nodiscard]] QCoro::Task<void> cacheRoomFlags(QString roomId, std::optional<bool> pinned,
                                                   std::optional<bool> muted) const;
    [[nodiscard]] QCoro::Task<void> setMuted(QString roomId, bool muted) const;
    [[nodiscard]] QCoro::Task<void> exitGroup(QString roomId, QString userId) const;
    // The removal's collaborators for the window's `state`; its WhatsApp hooks left to the caller.
    ChatRemovalPorts removalPorts(QPointer<StateContainer> state) const;

private:
    ChatService* _chat;
    ChatDatabaseHelper* _cache;
    SyncEngine* _sync;
};

} // namespace tolvik
