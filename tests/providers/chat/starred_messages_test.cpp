#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include "../../../devbackend/src/dev_backend.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

class StarredMessagesTest : public test::ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        ChatServiceBackendTest::SetUp();
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                     {alice.userId});
        for (const char* id : {"m1", "m2"}) {
            const Json body{{"id", id}, {"room_id", roomId.toStdString()}, {"content", "hello"}};
            test::waitForTask(
                service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
        }
        scope = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{starredMessagesProvider.overrideWith(
                        [this](StateContainer& c, const QString& id) {
                            return std::make_unique<StarredMessagesNotifier>(
                                id, StarredMessagesNotifier::siblingsIn(c, id), service.get());
                        })});
    }
    void TearDown() override
    {
        scope.reset();
        ChatServiceBackendTest::TearDown();
    }

    ChatMessage message(const QString& id) const
    {
        ChatMessage m;
        m.id = id;
        m.roomId = roomId;
        m.senderId = alice.userId;
        return m;
    }

    StarredMessagesNotifier& holder(const QString& id) { return scope->read(starredMessagesProvider(id)); }

    StateContainer window;
    std::unique_ptr<StateContainer> scope;
    QString roomId;
};

TEST_F(StarredMessagesTest, StarsReachSiblingHoldersThatExistAndARefusalRestoresEach)
{
    test::waitForTask(service->starMessage(QStringLiteral("m2")));
    const QString thread = QStringLiteral("pending-thread:t");
    const QString unopened = QStringLiteral("unopened");
    auto& cache = window.read(messageCacheNotifierProvider);
    cache.setCacheFor(roomId, {message("m1"), message("m2")});
    cache.setCacheFor(thread, {message("m1"), message("m2")});
    cache.setCacheFor(unopened, {message("m1")});

    StarredMessagesNotifier& room = holder(roomId);
    ASSERT_TRUE(test::pumpUntil([&] { return room.state() == QStringList{"m2"}; })) << "loaded from the backend";
    StarredMessagesNotifier& sibling = holder(thread);
    sibling.applyLocal(QStringLiteral("m2"), true);

    EXPECT_TRUE(test::waitForTask(room.setStarred(QStringLiteral("m1"), true)));
    EXPECT_EQ(room.state(), (QStringList{"m2", "m1"}));
    EXPECT_EQ(sibling.state(), (QStringList{"m2", "m1"}));
    EXPECT_FALSE(scope->contains(starredMessagesProvider(unopened))) << "no holder is made for a sibling";
    EXPECT_EQ(test::waitForTask(service->getStarredMessageIds(roomId)).size(), 2);

    // Unstarring refused: each holder goes back to its own membership.
    sibling.applyLocal(QStringLiteral("m2"), false);
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/chat/messages/m2/star"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_FALSE(test::waitForTask(room.setStarred(QStringLiteral("m2"), false)));
    EXPECT_EQ(room.state(), (QStringList{"m2", "m1"}));
    EXPECT_EQ(sibling.state(), QStringList{"m1"});
}

TEST_F(StarredMessagesTest, PendingRoomsNeverAskAndRepeatedMembershipPublishesNothing)
{
    backend->clearRequestLog();
    StarredMessagesNotifier& draft = holder(QStringLiteral("pending-room:x"));
    QSignalSpy changes(&draft, &StateNotifierBase::changed);
    draft.applyLocal(QStringLiteral("m1"), true);
    draft.applyLocal(QStringLiteral("m1"), true);
    draft.applyLocal(QStringLiteral("m9"), false);
    EXPECT_EQ(changes.size(), 1);
    test::drainEvents();
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
