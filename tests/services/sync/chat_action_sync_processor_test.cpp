#include "services/sync/chat_action_sync_processor.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "services/chat/chat_commands_backend_fixture.h"
#include "services/chat/chat_service.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json_read.h"

#include "../../../devbackend/src/dev_backend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class ChatActionSyncTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatCommandsBackendTest::SetUp();
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        cache = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        test::waitForTask(cache->bindOwner(bob.userId));
    }

    // Bob's replays.
    int drain(ChatService& service)
    {
        ChatActionSyncProcessor processor([this](const QString& roomId) { released.append(roomId); }, service,
                                          *cache);
        return test::waitForTask(processor.drainChatActionQueue());
    }

    void queue(const QString& action, const QString& room, std::optional<QString> blocked = std::nullopt)
    {
        test::waitForTask(cache->queues().queueChatAction(action, QStringLiteral("2025-03-01T10:00:00Z"), room,
                                                          std::move(blocked)));
    }
    // id -> retry count of the rows still due.
    QMap<QString, int> dueRows()
    {
        QMap<QString, int> due;
        for (const Json& row : test::waitForTask(cache->queues().getPendingChatActions()))
            due.insert(JsonRead::text(row, "id").value_or(QString()), row.value("retry_count", -1));
        return due;
    }
    QString pathOf(const char* suffix) const { return QStringLiteral("/api/v1/chats/%1/%2").arg(roomId, suffix); }

    QTemporaryDir dir;
    std::unique_ptr<ChatDatabaseHelper> cache;
    QStringList released;
};

TEST_F(ChatActionSyncTest, ReplaysEachActionOnceAndReleasesOnlyReplayedReads)
{
    ChatService service = serviceFor(bob);
    queue(QStringLiteral("read"), roomId);
    queue(QStringLiteral("clear"), roomId);
    queue(QStringLiteral("pin"), roomId);
    queue(QStringLiteral("block"), roomId);
    backend->overrideRoute("POST", pathOf("block"), devbackend::ScriptedAnswer::json(200, Json::object()));
    backend->clearRequestLog();

    EXPECT_EQ(drain(service), 4) << "the unknown action counts as done";
    EXPECT_TRUE(dueRows().isEmpty());
    EXPECT_EQ(released, QStringList{roomId}) << "a replayed read releases its room, a clear does not";

    const auto read = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/read").arg(roomId), "POST");
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(Json::parse(read[0].body.toStdString())["read_at"], "2025-03-01T10:00:00Z");
    const auto cleared = backend->requestsTo(pathOf("clear"), "POST");
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_EQ(Json::parse(cleared[0].body.toStdString())["cleared_at"], "2025-03-01T10:00:00Z");
    const auto blocked = backend->requestsTo(pathOf("block"), "POST");
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(Json::parse(blocked[0].body.toStdString())["blocked_user_id"], "") << "no blocked user: the empty text";
    EXPECT_EQ(backend->requestLog().size(), 3) << "nothing is sent for the unknown action";

    EXPECT_EQ(drain(service), 0) << "nothing is replayed twice";
}

TEST_F(ChatActionSyncTest, RefusalsCountUntilTheRowIsGivenUp)
{
    ChatService service = serviceFor(bob);
    queue(QStringLiteral("delete"), roomId);
    queue(QStringLiteral("read"), roomId);
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(403, Json::object());
    refused.times = 0;
    backend->overrideRoute("DELETE", pathOf("self"), refused);
    const QString deleteId = QStringLiteral("delete:") + roomId;

    for (int pass = 1; pass <= 5; ++pass) {
        EXPECT_EQ(drain(service), pass == 1 ? 1 : 0);
        EXPECT_EQ(dueRows().value(deleteId, 5), pass) << "pass " << pass;
    }
    EXPECT_FALSE(dueRows().contains(deleteId)) << "five refusals: no longer due";
    backend->clearRequestLog();
    drain(service);
    EXPECT_TRUE(backend->requestsTo(pathOf("self")).isEmpty()) << "a given-up row is not replayed";
}

TEST_F(ChatActionSyncTest, AnUnreachableBackendEndsThePassWithoutCountingAgainstRetries)
{
    ChatService service = serviceFor(bob);
    queue(QStringLiteral("clear"), roomId);
    queue(QStringLiteral("read"), roomId);
    backend.stop();
    for (int pass = 0; pass < 10; ++pass)
        EXPECT_EQ(drain(service), 0);
    const QMap<QString, int> due = dueRows();
    EXPECT_EQ(due.value(QStringLiteral("clear:") + roomId, -1), 0);
    EXPECT_EQ(due.value(QStringLiteral("read:") + roomId, -1), 0);
    EXPECT_TRUE(released.isEmpty());

    backend.startAgain();
    EXPECT_EQ(drain(service), 2);
    EXPECT_EQ(backend->requestsTo(pathOf("clear"), "POST").size(), 1);
    EXPECT_TRUE(dueRows().isEmpty());
}

} // namespace
} // namespace tolvik
