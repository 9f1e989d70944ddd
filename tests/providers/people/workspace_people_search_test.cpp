#include "providers/teams/workspace_people_search.h"

#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

struct RosterCall
{
    QString kind;
    QString query;
    std::optional<QString> teamId;
};

class WorkspacePeopleSearchTest : public ::testing::Test
{
protected:
    WorkspacePeopleSearchTest()
        : prefs(dir.filePath(QStringLiteral("prefs.json"))),
          scope(root, {ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))),
                       workspaceRosterSearchProvider.overrideWithValue(recorder(QStringLiteral("workspace"))),
                       conversationRosterSearchProvider.overrideWithValue(recorder(QStringLiteral("conversation"))),
                       peopleSearchScopeProvider.inScope()})
    {
        PeopleSearchCache::setStoreForTesting(&prefs);
        PeopleSearchCache::clearMemoryForTesting();
    }
    ~WorkspacePeopleSearchTest() override
    {
        PeopleSearchCache::clearMemoryForTesting();
        PeopleSearchCache::setStoreForTesting(nullptr);
    }

    RosterSearch recorder(const QString& kind)
    {
        auto function = std::make_shared<const RosterSearchFunction>(
            [this, kind](QString query, std::optional<QString> teamId) -> QCoro::Task<QList<User>> {
                calls.append({kind, query, teamId});
                User user;
                user.id = kind + QLatin1Char('-') + query;
                user.displayName = query;
                co_return QList<User>{user};
            });
        return RosterSearch{function};
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs;
    StateContainer root;
    StateContainer scope;
    QList<RosterCall> calls;
};

TEST_F(WorkspacePeopleSearchTest, ScopeCarriesUserTeamAndConversationMark)
{
    EXPECT_EQ(scope.read(peopleSearchScopeProvider(QStringLiteral("t1"))).state(), QStringLiteral("people-search:u1:t1"));
    EXPECT_EQ(scope.read(peopleSearchScopeProvider(std::nullopt)).state(), QStringLiteral("people-search:u1:"));
    EXPECT_FALSE(peopleSearchScopeFor(std::nullopt, QStringLiteral("t1")).has_value());

    WorkspacePeopleSearch search;
    search.searchWorkspace(scope, QStringLiteral("ana"), QStringLiteral("t1"));
    EXPECT_EQ(search.scope(), QStringLiteral("people-search:u1:t1"));
    clock.advanceMs(300);
    search.searchWorkspace(scope, QStringLiteral("ana"), QStringLiteral("t1"), true);
    EXPECT_EQ(search.scope(), QStringLiteral("people-search:u1:t1:to"));
    // The conversation scope remembers nothing of the workspace search.
    EXPECT_TRUE(search.state().results.isEmpty());
    clock.advanceMs(300);

    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].kind, QStringLiteral("workspace"));
    EXPECT_EQ(calls[0].teamId, QStringLiteral("t1"));
    EXPECT_EQ(calls[1].kind, QStringLiteral("conversation"));
    EXPECT_EQ(calls[1].query, QStringLiteral("ana"));
    ASSERT_EQ(search.state().results.size(), 1);
    EXPECT_EQ(search.state().results[0].id, QStringLiteral("conversation-ana"));
    // Found users are kept durably with the roster codec.
    EXPECT_TRUE(prefs.getString(QStringLiteral("people_search_cache:people-search:u1:t1:to")).has_value());
}

TEST_F(WorkspacePeopleSearchTest, SignedOutSearchStaysIdle)
{
    StateContainer signedOut(root, {ownUserIdProvider.overrideWithValue(std::optional<QString>()),
                                    workspaceRosterSearchProvider.overrideWithValue(recorder(QStringLiteral("workspace"))),
                                    peopleSearchScopeProvider.inScope()});
    WorkspacePeopleSearch search;
    search.searchWorkspace(signedOut, QStringLiteral("ana"), QStringLiteral("t1"));
    clock.advanceMs(1000);
    EXPECT_FALSE(search.state().loading);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(WorkspaceName, FirstTeamWithTheId)
{
    Team a;
    a.id = QStringLiteral("t1");
    a.name = QStringLiteral("Acme");
    Team b = a;
    b.name = QStringLiteral("Later");
    EXPECT_EQ(workspaceNameIn({a, b}, QStringLiteral("t1")), QStringLiteral("Acme"));
    EXPECT_FALSE(workspaceNameIn({a}, QStringLiteral("t2")).has_value());
    EXPECT_FALSE(workspaceNameIn({a}, std::nullopt).has_value());
}

} // namespace
} // namespace tolvik
