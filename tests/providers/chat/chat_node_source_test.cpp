#include "providers/chat/rooms/chat_node_source.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "utils/json/json.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

class ChatNodeSourceTest : public ChatHolderFixture
{
protected:
    bool serverHolds(const QString& content)
    {
        for (const Json& row : backend->roomMessages(roomId)) {
            if (row.value("content", std::string()) == content.toStdString())
                return true;
        }
        return false;
    }
};

TEST_F(ChatNodeSourceTest, PrimarySourceSendsIntoTheOpenRoomUnderItsAuthor)
{
    ChatHolderProbe& holder = signedInHolder();
    PrimaryChatNodeSource source(holder);
    EXPECT_TRUE(source.isPrimary());
    EXPECT_FALSE(source.retryFirstReply()) << "the primary pane has no pending first reply";

    NodeSend values;
    values.authorId = holder.signedInUserId();
    values.origin = holder.actions().sends().originIn(roomId, values.authorId);
    ASSERT_TRUE(values.origin);
    test::waitForTask(source.send(QStringLiteral("through the pane"), MessageType::text, values));
    EXPECT_TRUE(test::pumpUntil([&] { return serverHolds(QStringLiteral("through the pane")); }));
    for (const Json& row : backend->roomMessages(roomId)) {
        if (row.value("content", std::string()) == "through the pane") {
            EXPECT_EQ(QString::fromStdString(row.value("sender_id", std::string())), ada.userId);
        }
    }
    quiesce();
}

} // namespace tolvik
