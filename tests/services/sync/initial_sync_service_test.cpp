#include "services/sync/initial_sync_service.h"

#include "../chat/chat_service_backend_fixture.h"

#include "database/chat/chat_message_store.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "core/startup/initial_sync_progress.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

namespace tolvik {
namespace {

class InitialSyncTest : public test::ChatServiceBackendTest
{
protected:
    QList<QPair<double, QString>> run()
    {
        QList<QPair<double, QString>> reports;
        InitialSyncService sync(*service, *cache);
        test::waitForTask(sync.syncAfterLogin(
            [&reports](double fraction, const QString& text) { reports.append({fraction, text}); }, alice.userId));
        return reports;
    }
    void send(const QString& roomId, const QString& id)
    {
        Json body{{"id", id.toStdString()}, {"room_id", roomId.toStdString()}, {"content", "hi"}};
        test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
    }
};

TEST_F(InitialSyncTest, TwentyThreeRoomsReportInGroupsOfTenAndLandInTheCache)
{
    QStringList rooms;
    for (int i = 0; i < 23; ++i) {
        rooms << backend->createRoom(QStringLiteral("group"), QStringLiteral("Room %1").arg(i), QString(), alice.userId,
                                     {alice.userId});
        send(rooms.last(), QStringLiteral("m%1").arg(i));
    }

    const QList<QPair<double, QString>> reports = run();

    const QList<QPair<double, QString>> expected{
        {0.05, QStringLiteral("Syncing chats...")},
        {0.15, QStringLiteral("Restoring messages...")},
        {0.15 + 0.8 * 10 / 23, QStringLiteral("Preparing your messages… 10 / 23")},
        {0.15 + 0.8 * 20 / 23, QStringLiteral("Preparing your messages… 20 / 23")},
        {0.95, QStringLiteral("Preparing your messages… 23 / 23")},
        {1.0, QStringLiteral("All set!")},
    };
    ASSERT_EQ(reports.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(reports[i].first, expected[i].first, 1e-9) << i;
        EXPECT_EQ(reports[i].second, expected[i].second) << i;
    }
    for (const QString& room : {rooms.first(), rooms.last()}) {
        const QList<ChatMessage> stored = test::waitForTask(cache->messages().getMessages(room));
        ASSERT_EQ(stored.size(), 1) << room.toStdString();
    }
}

TEST_F(InitialSyncTest, NoRoomsGoesStraightToAllSet)
{
    const QList<QPair<double, QString>> reports = run();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], qMakePair(0.05, QStringLiteral("Syncing chats...")));
    EXPECT_EQ(reports[1], qMakePair(1.0, QStringLiteral("All set!")));
}

TEST(InitialSyncRanking, TheLaterOfMessageAndActivityElseCreationTime)
{
    auto at = [](qint64 seconds) { return Instant::fromMicros(seconds * 1000000); };
    auto room = [](QString id, Instant created, std::optional<Instant> message, std::optional<Instant> activity) {
        ChatRoom r;
        r.id = std::move(id);
        r.createdAt = created;
        r.lastMessageAt = message;
        r.viewerLastActivityAt = activity;
        return r;
    };
    QList<ChatRoom> rooms{
        room(QStringLiteral("old-message"), at(1), at(10), std::nullopt),
        room(QStringLiteral("created-only"), at(30), std::nullopt, std::nullopt),
        room(QStringLiteral("visited"), at(1), at(5), at(40)),
        room(QStringLiteral("new-message"), at(1), at(50), at(20)),
    };
    for (int i = 0; i < 60; ++i)
        rooms << room(QStringLiteral("filler%1").arg(i), at(0), std::nullopt, std::nullopt);

    const QList<ChatRoom> kept = InitialSyncService::recentRooms(rooms);

    ASSERT_EQ(kept.size(), InitialSyncService::kMaxRooms);
    QStringList order;
    for (int i = 0; i < 4; ++i)
        order << kept[i].id;
    EXPECT_EQ(order, QStringList({"new-message", "visited", "created-only", "old-message"}));
}

} // namespace
} // namespace tolvik
