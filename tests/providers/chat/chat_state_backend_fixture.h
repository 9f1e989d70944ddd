#pragma once

#include "../../services/chat/chat_service_backend_fixture.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/room_removals.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace tolvik::test {

// The room history and message writes of one window's chat state over
// alice's chat cache and the stand-in, with the holder's own fields kept here.
class ChatStateBackendTest : public ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        ChatServiceBackendTest::SetUp();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        stores = std::make_unique<RoomHistoryStores>(
            RoomHistoryHost{[this] { return selectedChatId; }, [this](const QString& id) { return openRoomId == id; },
                            [this] { ++loadedNonEmptyMarks; }},
            messages, lists, *cache, aliceSources());
        writes = std::make_unique<RoomMessageWrites>(
            RoomWritesHost{[this] { return openRoomId; }, [this] { return std::optional<QString>(alice.userId); },
                           [this](const QString& roomId, const ChatMessage& message) {
                               previewUpdates.append(roomId + QLatin1Char('/') + message.id);
                           },
                           [this] { return &roomRemovals; }},
            *stores, messages, lists, *cache);
        RoomHistorySyncHost historyHost;
        historyHost.selectedChatId = [this] { return selectedChatId; };
        historyHost.openRoomId = [this] { return openRoomId; };
        historyHost.syncTrigger = [this] { return syncTrigger; };
        historyHost.markOpenRoomLoaded = [this](bool hasMessages) { openRoomLoads.append(hasMessages); };
        historyHost.recordSyncSuccess = [this](const QString& roomId, const QString& label, Instant) {
            syncHealth.append(roomId + QStringLiteral(" ok ") + label);
        };
        historyHost.recordSyncFailure = [this](const QString& roomId, const QString& label, Instant,
                                               const QString& error) {
            syncHealth.append(roomId + QStringLiteral(" failed ") + label + QStringLiteral(": ") + error);
        };
        historyHost.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
            previewUpdates.append(roomId + QLatin1Char('/') + message.id);
        };
        historyHost.refreshPreviewFromChanges = [this](const QString& roomId, const QList<ChatMessage>& messages) {
            ++previewChangeRuns;
            for (const ChatMessage& message : messages)
                changedPreviews.append(roomId + QLatin1Char('/') + message.id + QStringLiteral(": ") + message.content);
        };
        historyHost.uncountPlacement = [this](const QString& roomId, const QString& id) {
            uncounted.append(roomId + QLatin1Char('/') + id);
        };
        historyHost.prefetchMedia = [](const QList<ChatMessage>&) {};
        history = std::make_unique<RoomHistorySync>(std::move(historyHost), *service, *cache, *stores, *writes,
                                                    messages, lists);
        QObject::connect(&roomRemovals, &RoomRemovals::removed, &removalWatch,
                         [this](const RoomRemoval& removal) { removals.append(removal); });
    }

    static Instant at(const char* iso) { return *parseIsoStrict(QString::fromLatin1(iso)); }

    ChatMessage message(const QString& id, const QString& roomId, std::optional<qint64> seq, const char* createdAt)
    {
        ChatMessage m;
        m.id = id;
        m.roomId = roomId;
        m.senderId = QStringLiteral("u-bob");
        m.content = id;
        m.serverSeqId = seq;
        m.createdAt = at(createdAt);
        return m;
    }

    StateContainer window;
    RoomsNotifier& rooms = window.read(roomsNotifierProvider);
    MessagesNotifier& messages = window.read(messagesNotifierProvider);
    MessageCacheNotifier& lists = window.read(messageCacheNotifierProvider);
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<RoomHistoryStores> stores;
    std::unique_ptr<RoomMessageWrites> writes;
    std::unique_ptr<RoomHistorySync> history;

    // The holder's fields as the parts see them.
    std::optional<QString> selectedChatId;
    std::optional<QString> openRoomId;
    std::optional<QString> syncTrigger;

    // What the parts did through their hosts.
    int loadedNonEmptyMarks = 0;
    QList<bool> openRoomLoads;
    QStringList syncHealth;
    QStringList previewUpdates;
    QStringList uncounted;
    QStringList changedPreviews;
    int previewChangeRuns = 0; // calls, each with a page's changed rows
    RoomRemovals roomRemovals;
    QObject removalWatch;
    QList<RoomRemoval> removals;
};

} // namespace tolvik::test
