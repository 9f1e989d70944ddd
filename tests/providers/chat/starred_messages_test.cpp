#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/starred_messages_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "support/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include "../../../devbackend/src/dev_backend.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {
namespace {

class StarredMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        database = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        test::waitForTask(database->bindOwner(alice.userId));
        const QString token = alice.accessToken;
        const QString userId = alice.userId;
        ChatService::Options options{[token] { return std::optional<QString>(token); },
                                     [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                     [userId] { return std::optional<QString>(userId); }, nullptr, 0};
        options.chatCache = database.get();
        service = std::make_unique<ChatService>(options);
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
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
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

    QTemporaryDir dir;
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    std::unique_ptr<ChatDatabaseHelper> database;
    std::unique_ptr<ChatService> service;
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
