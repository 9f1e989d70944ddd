#include "services/session/account_session.h"

#include "database/cache/app_cache_database.h"
#include "database/cache/document_cache_helper.h"
#include "database/cache/user_key_value_cache.h"
#include "database/cache_test_support.h"
#include "database/community/community_cache_helper.h"
#include "database/companion/companion_cache_helper.h"
#include "database/sharing/share_cache_helper.h"
#include "database/tasks/task_cache_helper.h"
#include "database/teams/team_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "models/contacts/contact_request.h"
#include "services/users/user_cache_helper.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

Task sessionCachesTask(const char* id)
{
    Task task;
    task.edit().id = QString::fromLatin1(id);
    return task;
}

// One call per cache a session hands out: a write that a read of the same cache then finds.
struct SessionCacheCase
{
    const char* name;
    std::function<QCoro::Task<void>(AccountSession&)> write;
    // Whether what `write` left is there.
    std::function<QCoro::Task<bool>(AccountSession&)> found;
};

WendoCompanionState sessionCachesCompanion(const QString& userId)
{
    WendoCompanionState state;
    state.id = state.userId = userId;
    state.totalXp = 40;
    return state;
}

QList<SessionCacheCase> sessionCacheCases()
{
    const QString scope = QStringLiteral("w1");
    return {
        {"tasks",
         [scope](AccountSession& s) { return s.taskCache().saveTasks({sessionCachesTask("t1")}, scope); },
         [scope](AccountSession& s) -> QCoro::Task<bool> { co_return !(co_await s.taskCache().getTasks(scope)).isEmpty(); }},
        {"task queue",
         [](AccountSession& s) { return s.taskCache().queueOfflineTask(QStringLiteral("t9"), Json{{"title", "later"}}); },
         [](AccountSession& s) -> QCoro::Task<bool> {
             co_return (co_await s.taskCache().getPendingOfflineTasksFor()).size() == 1;
         }},
        {"documents",
         [scope](AccountSession& s) {
             Document page;
             page.id = QStringLiteral("d1");
             return DocumentCacheHelper::of(s).saveDocuments({page}, scope);
         },
         [](AccountSession& s) -> QCoro::Task<bool> { co_return !(co_await DocumentCacheHelper::of(s).getDocuments()).isEmpty(); }},
        {"teams",
         [scope](AccountSession& s) { return s.teamCache().saveSubTeams(scope, {}); },
         [scope](AccountSession& s) -> QCoro::Task<bool> { co_return (co_await s.teamCache().getSubTeams(scope)).has_value(); }},
        {"users",
         [](AccountSession& s) {
             User other;
             other.id = QStringLiteral("someone");
             return s.userCache().saveUser(other);
         },
         [](AccountSession& s) -> QCoro::Task<bool> {
             co_return (co_await s.userCache().getUser(QStringLiteral("someone"))).has_value();
         }},
        {"shares",
         [](AccountSession& s) {
             const Share grant = Share::fromJson(Json{{"id", "g1"}, {"resource_type", "task"}, {"resource_id", "t1"},
                                                      {"target_type", "user"}, {"target_id", "me"}, {"permission", "view"}});
             return ShareCacheHelper::of(s).saveShares(std::nullopt, {grant});
         },
         [](AccountSession& s) -> QCoro::Task<bool> { co_return !(co_await ShareCacheHelper::of(s).getShares(std::nullopt)).isEmpty(); }},
        {"wallet",
         [](AccountSession& s) { return CurrencyCacheHelper::of(s).save(QStringLiteral("wallet"), Json{{"coins", 5}}); },
         [](AccountSession& s) -> QCoro::Task<bool> {
             co_return (co_await CurrencyCacheHelper::of(s).read(QStringLiteral("wallet"))).has_value();
         }},
        {"snapshots",
         [](AccountSession& s) { return UserKeyValueCache::of(s).write(QStringLiteral("k"), QStringLiteral("{}")); },
         [](AccountSession& s) -> QCoro::Task<bool> { co_return (co_await UserKeyValueCache::of(s).read(QStringLiteral("k"))).has_value(); }},
        {"companion",
         [](AccountSession& s) { return CompanionCacheHelper::of(s).saveCompanionState(sessionCachesCompanion(s.userId())); },
         [](AccountSession& s) -> QCoro::Task<bool> {
             co_return (co_await CompanionCacheHelper::of(s).getCompanionState()).has_value();
         }},
        {"owned skins",
         [](AccountSession& s) {
             return CompanionCacheHelper::of(s).saveOwnedSkins(
                 {MarketplacePack::fromJson(Json{{"id", "skin1"}, {"pack_type", "avatar_skin"}, {"name", "Moss"}})});
         },
         [](AccountSession& s) -> QCoro::Task<bool> { co_return !(co_await CompanionCacheHelper::of(s).getOwnedSkins()).isEmpty(); }},
        {"pulse",
         [](AccountSession& s) {
             const PulseEntry entry = *PulseEntry::fromJson(Json{{"post", {{"id", "p1"}, {"user_id", "u"}, {"title", "Mine"}}}});
             return CommunityCacheHelper::of(s).saveEntries({entry}, QStringLiteral("vandry"));
         },
         [](AccountSession& s) -> QCoro::Task<bool> {
             co_return !(co_await CommunityCacheHelper::of(s).getEntries(QStringLiteral("vandry"))).isEmpty();
         }},
    };
}

class SessionCachesTest : public test::CacheFolderTest
{
protected:
    test::TestProcessContext process;
    test::DevBackendAccount adaAccount = process.account(QStringLiteral("ada@example.com"));
    test::DevBackendAccount bobAccount = process.account(QStringLiteral("bob@example.com"));
};

} // namespace

// Each cache the session hands out reads and writes its own user's rows; once the session has
// closed it refuses both with CacheSessionEnded, and the rows wait for that user's next session.
TEST_F(SessionCachesTest, ACacheAnswersForItsSessionsUserAndRefusesOnceTheSessionEnds)
{
    auto ada = std::make_unique<test::TestSession>(process, adaAccount);
    test::TestSession bob(process, bobAccount);
    const QList<SessionCacheCase> cases = sessionCacheCases();
    for (const SessionCacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::waitForTask(c.write(ada->session()));
        EXPECT_TRUE(test::waitForTask(c.found(ada->session())));
        EXPECT_FALSE(test::waitForTask(c.found(bob.session()))) << "another account's session reads none of it";
    }

    test::waitForTask(ada->session().close());
    for (const SessionCacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(test::waitForTask(c.write(ada->session())), CacheSessionEnded);
        EXPECT_THROW(test::waitForTask(c.found(ada->session())), CacheSessionEnded);
        EXPECT_NO_THROW(test::waitForTask(c.found(bob.session()))) << "the other session's caches go on";
    }
    ada.reset();

    test::TestSession again(process, adaAccount);
    for (const SessionCacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(test::waitForTask(c.found(again.session()))) << "kept for the user's next session";
    }
}

// The process's own cache (own profile, contact requests, agent tasks) outlives sessions: the next
// account to sign in finds none of the last one's rows, even when the last sign-out never ran its
// clearers and the app started again between. Pulse pages and the companion are kept per user.
TEST_F(SessionCachesTest, TheNextAccountAfterARestartSeesNoneOfTheLastOnesRows)
{
    const ContactRequest request = ContactRequest::fromJson(
        Json{{"id", "r1"}, {"from_user_id", "u-from"}, {"to_user_id", "u-to"}, {"status", "pending"},
             {"created_at", "2024-05-01T10:00:00Z"}, {"updated_at", "2024-05-01T10:00:00Z"}});
    // The process cache may still hold an earlier test's folder open.
    test::waitForTask(AppCacheDatabase::instance().close());
    const QList<SessionCacheCase> cases = sessionCacheCases();
    {
        test::TestSession ada(process, adaAccount);
        for (const SessionCacheCase& c : cases)
            test::waitForTask(c.write(ada.session()));
        test::waitForTask(AppCacheDatabase::instance().saveContactRequests({request}));
        // The session ends without sign-out's clearers (the app quit or was killed).
        test::waitForTask(ada.session().close());
    }
    // A restart: the process cache's file opens again.
    test::waitForTask(AppCacheDatabase::instance().close());
    ASSERT_EQ(test::waitForTask(AppCacheDatabase::instance().getContactRequests()).size(), 1);

    test::TestSession bob(process, bobAccount);
    for (const SessionCacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(test::waitForTask(c.found(bob.session())));
    }
    EXPECT_TRUE(test::waitForTask(AppCacheDatabase::instance().getContactRequests()).isEmpty());
    EXPECT_TRUE(test::waitForTask(AppCacheDatabase::instance().ownedBy(bob.session().userId())));
    EXPECT_FALSE(test::waitForTask(AppCacheDatabase::instance().ownedBy(adaAccount.userId)));

    // The same account again keeps what it wrote.
    test::waitForTask(AppCacheDatabase::instance().saveContactRequests({request}));
    test::waitForTask(bob.session().close());
    test::TestSession bobAgain(process, bobAccount);
    EXPECT_EQ(test::waitForTask(AppCacheDatabase::instance().getContactRequests()).size(), 1);
}

// A read that was still opening the file when its session ended does not hand the rows on.
TEST_F(SessionCachesTest, AReadStillOpeningTheFileWhenTheSessionEndsIsRefused)
{
    test::TestSession ada(process, adaAccount);
    QCoro::Task<QList<Task>> reading = ada.session().taskCache().getTasks(QStringLiteral("w1"));
    QCoro::Task<void> closing = ada.session().close();
    EXPECT_THROW(test::waitForTask(std::move(reading)), CacheSessionEnded);
    test::waitForTask(std::move(closing));
}

// A cache a tool or a test binds to a user id alone lasts as long as the cache does.
TEST(CacheBindingTest, ABindingWithoutASessionNeverEndsAndOneWithASessionEndsWithIt)
{
    const CacheBinding alone(QStringLiteral("u1"));
    EXPECT_FALSE(alone.ended());
    EXPECT_EQ(alone.userId(), QStringLiteral("u1"));

    AliveToken open;
    const CacheBinding bound(QStringLiteral("u1"), open.guard());
    EXPECT_EQ(bound.userId(), QStringLiteral("u1"));
    open.invalidate();
    EXPECT_TRUE(bound.ended());
    EXPECT_THROW(static_cast<void>(bound.userId()), CacheSessionEnded);
}

} // namespace tolvik
