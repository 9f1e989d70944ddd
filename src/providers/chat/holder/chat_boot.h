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
class ChatSteps;

// What the chat holder reads at start and for each account: the rooms, read cursors and rosters
// of the chat cache, drafts, pins, the sync domain, and the older device-held settings moved to
// the server once.
class ChatBoot final
{
public:
    ChatBoot(ChatNotifier& chat, ChatSteps& steps);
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

    // The holder's steps at its start and on each sign-in.
    void resetChatSyncStatusOnce();
    // One load of the cached rooms at a time; later callers wait for it.
    [[nodiscard]] QCoro::Task<void> loadChatRoomsFromLocalDB();
    void registerWithSyncRegistry();
    [[nodiscard]] QCoro::Task<void> loadDraftsFromDB();
    void loadPinnedChatIds();
    // Takes rows hidden for the user out of the lists that show them (`messageToRoom`: id, room).
    void dropHiddenRows(const QList<QPair<QString, QString>>& messageToRoom);

private:
    [[nodiscard]] QCoro::Task<void> runLoadChatRoomsFromLocalDB();

    ChatNotifier& _chat;
    ChatSteps& _steps;
    SharedResult<void> _localRoomsLoad;
    bool _archivedIdsMigrated = false;
};

} // namespace tolvik
