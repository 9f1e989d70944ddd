#include "api_context.h"
#include "core/config/app_constants.h"
#include "providers/contacts/blocked_people_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/users/blocked_people_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class BlockedPeopleTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Ana", "", "Bo"}) {
            const QString email = QStringLiteral("p%1@example.com").arg(people.size());
            people << backend.createAccount(email, QString::fromUtf8(name)).userId;
        }
    }

    // The three people blocked in order, a second apart.
    void blockAll()
    {
        qint64 at = 1'714'557'600'000'000; // 2024-05-01T10:00:00Z
        for (const QString& id : people)
            devbackend::standInBlock(backend->store(), me.userId, id, at += 1'000'000);
    }

    std::unique_ptr<BlockedPeopleNotifier> makeNotifier(std::optional<QString> owner)
    {
        return std::make_unique<BlockedPeopleNotifier>(owner, &service, [this](QString id) -> QCoro::Task<void> {
            restored << id;
            co_return;
        });
    }

    QStringList ids(const BlockedPeopleNotifier& notifier) const
    {
        QStringList out;
        for (const BlockedPerson& p : notifier.state().people)
            out << p.userId;
        return out;
    }

    QTemporaryDir dir;
    QStringList people;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    BlockedPeopleService service{tokens(), &prefs};
    QStringList restored;
};

TEST_F(BlockedPeopleTest, ARefusedUnblockPutsThePersonBackInPlace)
{
    blockAll();
    auto notifier = makeNotifier(me.userId);
    EXPECT_TRUE(notifier->state().isLoading) << "nothing cached: loaded first";
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier->state().isLoading; }));
    ASSERT_EQ(ids(*notifier), people);

    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/users/") + people[1] + QStringLiteral("/block"),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", {{"message", "nope"}}}}));
    auto unblocking = notifier->unblock(people[1]);
    EXPECT_EQ(ids(*notifier), (QStringList{people[0], people[2]})) << "gone at once";
    EXPECT_THROW(test::waitForTask(std::move(unblocking)), BackendApiException);
    EXPECT_EQ(ids(*notifier), people) << "back second";
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(service.readCache(me.userId)->size(), 3) << "the cache keeps the list as loaded";

    // Someone not in the list: nothing is sent.
    backend->clearRequestLog();
    test::waitForTask(notifier->unblock(QStringLiteral("stranger")));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(BlockedPeopleTest, ASuccessfulUnblockWritesTheCacheAndRestoresTheChat)
{
    blockAll();
    auto notifier = makeNotifier(me.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier->state().isLoading; }));
    test::waitForTask(notifier->unblock(people[1]));
    EXPECT_EQ(ids(*notifier), (QStringList{people[0], people[2]}));
    const std::optional<QList<BlockedPerson>> stored = service.readCache(me.userId);
    ASSERT_TRUE(stored);
    QStringList cached;
    for (const BlockedPerson& p : *stored)
        cached << p.userId;
    EXPECT_EQ(cached, (QStringList{people[0], people[2]}));
    EXPECT_TRUE(test::pumpUntil([&] { return !restored.isEmpty(); }));
    EXPECT_EQ(restored, QStringList{people[1]});
    EXPECT_FALSE(devbackend::standInHasBlocked(backend->store(), me.userId, people[1]));
}

TEST_F(BlockedPeopleTest, TheCacheShowsAtOnceAndAFailingRefreshLeavesIt)
{
    EXPECT_EQ(BlockedPeopleService::cacheKey(QStringLiteral("u1")), QStringLiteral("blocked_people_v1_u1"));
    prefs.setString(service.cacheKey(me.userId),
                    QStringLiteral(R"([{"user_id":"old-1","display_name":"Old"},7,{"user_id":"old-2"}])"));
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json::object());
    down.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/me/blocked"), down);
    auto notifier = makeNotifier(me.userId);
    EXPECT_FALSE(notifier->state().isLoading);
    EXPECT_EQ(ids(*notifier), (QStringList{QStringLiteral("old-1"), QStringLiteral("old-2")}));
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(QStringLiteral("/api/v1/users/me/blocked")).isEmpty(); }));
    // Let the refused answer land.
    test::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(ids(*notifier), (QStringList{QStringLiteral("old-1"), QStringLiteral("old-2")}));
    EXPECT_FALSE(notifier->state().error);

    // Without a cache, a failed load is an error until a retry works.
    prefs.remove(service.cacheKey(me.userId));
    notifier->setOwner(std::nullopt);
    EXPECT_EQ(notifier->state(), BlockedPeopleState{}) << "signed out: empty";
    notifier->setOwner(me.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier->state().isLoading; }));
    EXPECT_TRUE(notifier->state().error);
    backend->clearOverrides();
    blockAll();
    test::waitForTask(notifier->retry());
    EXPECT_FALSE(notifier->state().error);
    EXPECT_EQ(ids(*notifier), people);
}

} // namespace
} // namespace tolvik
