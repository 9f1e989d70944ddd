#include "providers/sharing/send_to_data.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "services/backend/backend_json_client.h"
#include "support/process_tokens.h"

#include <gtest/gtest.h>

namespace tolvik {

class SendToDirectRoomsTest : public ChatHolderFixture
{
protected:
    SendToDirectRoomsTest() : ChatHolderFixture({.listPeople = true})
    {
        test::showProcessTokens([this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        });
    }
    ~SendToDirectRoomsTest() override { test::hideProcessTokens(); }
};

TEST_F(SendToDirectRoomsTest, APersonWithoutARoomGetsOneWhilePlanningAndBothRoomsAreQueuedInOrder)
{
    ChatHolderProbe& holder = signedInHolder(false);
    ChatRoom group = chatHolderRoom(otherRoomId, ChatRoomType::group);
    group.participantIds = {ada.userId, bob.userId};
    rooms().setRooms({group});

    QList<QStringList> queued;
    int stagedCount = 0;
    SendToDeliveryOps ops;
    ops.stage = [&stagedCount](const QString&, Json) { ++stagedCount; };
    ops.enqueue = [&queued](std::optional<QString>, QList<MessageMention>, QStringList roomIds, Json) -> QCoro::Task<void> {
        auto* out = &queued;
        out->append(roomIds);
        co_return;
    };
    ops.clearDraft = [] {};
    SendToRequest request;
    request.teamId = QString();
    request.selection = {otherRoomId, QStringLiteral("direct:") + bob.userId};
    request.item = Json{{"type", "text"}, {"content", "hello"}};

    const SendToOutcome outcome = test::waitForTask(runSendTo(request, sendToDirectChatResolver(holder), ops));

    EXPECT_FALSE(outcome.failure) << outcome.failure.value_or(QString()).toStdString();
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/direct"), "POST").size(), 1);
    ASSERT_EQ(queued.size(), 1);
    ASSERT_EQ(queued.first().size(), 2);
    EXPECT_EQ(queued.first().first(), otherRoomId);
    EXPECT_NE(queued.first().at(1), otherRoomId);
    EXPECT_FALSE(queued.first().at(1).isEmpty());
    EXPECT_EQ(stagedCount, 0);
    quiesce();
}

} // namespace tolvik
