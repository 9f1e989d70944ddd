#pragma once

#include "utils/async/shared_result.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;

// What the chat holder reads at start and for each account: the rooms, read cursors and rosters
// of the chat cache, drafts, pins, the sync domain, and the older device-held settings moved to
// the server once.
class ChatBoot final
{
public:
    explicit ChatBoot(ChatNotifier& chat);
    ChatBoot(const ChatBoot&) = delete;
    ChatBoot& operator=(const ChatBoot&) = delete;

    // Fills a room's cached list from the chat cache (up to 500 rows).
    [[nodiscard]] QCoro::Task<void> hydrateChatFromDB(QString roomId);
    // The signed-in user, else the hosted session's; none before either is known.
    std::optional<QString> resolveBootUserId() const;

    // Messages hidden for the user on this device are deleted for them at the server once.
    [[nodiscard]] QCoro::Task<void> migrateDeletedForMeMessageIds();
    // Rooms archived on this device are archived at the server once per holder.
    [[nodiscard]] QCoro::Task<void> migrateDeviceArchivedChatIds(
        std::function<QCoro::Task<bool>(QString roomId)> setArchived);

private:
    // The holder and its other parts reach each other's steps.
    friend class ChatNotifier;
    friend class MessageCommands;

    void resetChatSyncStatusOnce();
    [[nodiscard]] QCoro::Task<void> loadChatRoomsFromLocalDB();
    [[nodiscard]] QCoro::Task<void> runLoadChatRoomsFromLocalDB();
    void registerWithSyncRegistry();
    [[nodiscard]] QCoro::Task<void> loadDraftsFromDB();
    void loadPinnedChatIds();
    void dropHiddenRows(const QList<QPair<QString, QString>>& messageToRoom);

    ChatNotifier& _chat;
    SharedResult<void> _localRoomsLoad;
    bool _archivedIdsMigrated = false;
};

} // namespace tolvik
