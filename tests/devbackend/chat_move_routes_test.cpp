#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice and Bob in "Deals" with one of Alice's messages, and "Ops" beside it.
class ChatMoveRoutesTest : public ::testing::Test
{
protected:
    ChatMoveRoutesTest()
    {
        server->store().insertMessage(deals, Json{{"id", "m-1"}, {"room_id", deals.toStdString()}, {"content", "Q3"},
                                                  {"sender_id", alice.userId.toStdString()}},
                                      alice.userId, QString(), 1);
    }

    Json room(const QString& id)
    {
        const HttpResult answer = http.get(QStringLiteral("/api/v1/chat/rooms/") + id, alice.accessToken);
        EXPECT_EQ(answer.status, 200);
        return answer.json();
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"));
    DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"));
    QString deals = server->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(), alice.userId,
                                       {alice.userId, bob.userId});
    QString ops = server->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
};

TEST_F(ChatMoveRoutesTest, ANewThreadAndAMovedThreadAreListedUnderTheirParent)
{
    const HttpResult moved = http.postJson(QStringLiteral("/api/v1/chat/messages/move"),
                                           Json{{"message_ids", {"m-1"}},
                                                {"mode", "move"},
                                                {"request_id", "req-1"},
                                                {"confirm_disclosure", false},
                                                {"new_thread", Json{{"title", "Q3 plan"}, {"private", true}}}},
                                           alice.accessToken);
    ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
    const QString thread = QString::fromStdString(moved.json().value("target_room_id", std::string()));
    ASSERT_FALSE(thread.isEmpty());
    Json listed = room(thread);
    EXPECT_EQ(listed["parent_room_id"], deals.toStdString());
    EXPECT_EQ(listed["root_room_id"], deals.toStdString());
    EXPECT_EQ(listed["thread_depth"], 1);
    EXPECT_EQ(listed["inherits_membership"], false);

    const HttpResult threadMoved = http.postJson(QStringLiteral("/api/v1/chat/threads/") + thread + QStringLiteral("/move"),
                                                 Json{{"target_room_id", ops.toStdString()}, {"request_id", "req-2"},
                                                      {"confirm_disclosure", true}},
                                                 alice.accessToken);
    ASSERT_EQ(threadMoved.status, 200) << threadMoved.body.toStdString();
    listed = room(thread);
    EXPECT_EQ(listed["parent_room_id"], ops.toStdString());
    EXPECT_EQ(listed["root_room_id"], ops.toStdString());
    EXPECT_EQ(listed["inherits_membership"], false);
}

} // namespace tolvik::test
