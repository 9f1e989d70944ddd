#include "providers/library/library_sidebar_state.h"

#include "core/features/preference_parsers.h"
#include "providers/library/library_filters_provider.h"
#include "providers/preferences/synced_preferences.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QObject>

#include <stdexcept>

namespace tolvik {
namespace {

Document found(const char* id)
{
    Document document;
    document.id = QString::fromLatin1(id);
    return document;
}

struct ScriptedSearch
{
    LibrarySidebarSearch::Search search()
    {
        return [this](QString query) -> QCoro::Task<QList<Document>> {
            asked << query;
            Completer<QList<Document>> answer;
            answers << answer;
            QCoro::Task<QList<Document>> waiting = answer.task();
            co_return co_await std::move(waiting);
        };
    }
    QStringList asked;
    QList<Completer<QList<Document>>> answers;
};

TEST(LibrarySidebarSearch, WaitsForQuietSendsOnceAndDropsAnswersOfOvertakenSearches)
{
    test::FakeClock clock;
    ScriptedSearch server;
    LibrarySidebarSearch search(&clock, server.search());

    search.setText(QStringLiteral("a"));
    clock.advanceMs(200);
    search.setText(QStringLiteral(" ab "));
    EXPECT_TRUE(search.state().searching);
    EXPECT_EQ(search.state().query, QStringLiteral("ab"));
    clock.advanceMs(299);
    EXPECT_TRUE(server.asked.isEmpty());
    clock.advanceMs(1);
    test::drainEvents();
    EXPECT_EQ(server.asked, QStringList{"ab"});
    server.answers[0].complete(QList<Document>{found("d1")});
    test::drainEvents();
    EXPECT_FALSE(search.state().searching);
    ASSERT_EQ(search.state().results.size(), 1);

    // Clearing while a search runs: the late answer changes nothing.
    search.setText(QStringLiteral("abc"));
    clock.advanceMs(300);
    test::drainEvents();
    ASSERT_EQ(server.asked.size(), 2);
    search.setText(QString());
    server.answers[1].complete(QList<Document>{found("d2"), found("d3")});
    test::drainEvents();
    EXPECT_EQ(search.state().query, QString());
    EXPECT_TRUE(search.state().results.isEmpty());
    EXPECT_FALSE(search.state().searching);
}

TEST(LibrarySidebarSearch, AFailedSearchKeepsTheEarlierResults)
{
    test::FakeClock clock;
    ScriptedSearch server;
    LibrarySidebarSearch search(&clock, server.search());
    search.setText(QStringLiteral("plan"));
    clock.advanceMs(300);
    test::drainEvents();
    server.answers[0].complete(QList<Document>{found("d1")});
    test::drainEvents();

    search.setText(QStringLiteral("plans"));
    EXPECT_EQ(search.state().results.size(), 1) << "earlier results stay while searching";
    clock.advanceMs(300);
    test::drainEvents();
    server.answers[1].fail(std::make_exception_ptr(std::runtime_error("offline")));
    test::drainEvents();
    EXPECT_TRUE(search.state().failed);
    EXPECT_FALSE(search.state().searching);
    EXPECT_EQ(search.state().results.size(), 1);
}

TEST(LibraryLensStoring, WritesOnlyTheSignedInUsersOwnDifferingValue)
{
    SyncedPreferences ada;
    ada.userId = QStringLiteral("ada");
    ada.values = Json::object({{"library.lens", "mine"}});
    struct Case
    {
        LibraryLens lens;
        std::optional<QString> signedIn;
        bool stores;
    };
    const QList<Case> cases{
        {LibraryLens::trash, QStringLiteral("ada"), true},
        {LibraryLens::mine, QStringLiteral("ada"), false},
        {LibraryLens::trash, QStringLiteral("bob"), false}, // the store still holds Ada's during a switch
        {LibraryLens::trash, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryLensNeedsStoring(c.lens, ada, c.signedIn), c.stores);
    EXPECT_EQ(libraryLensToAdopt(ada, LibraryLens::wiki), LibraryLens::mine);
    EXPECT_EQ(libraryLensToAdopt(ada, LibraryLens::mine), std::nullopt);
    ada.values = Json::object({{"library.lens", "nonsense"}});
    EXPECT_EQ(libraryLensToAdopt(ada, LibraryLens::trash), LibraryLens::wiki);
}

class LibraryLensFollowTest : public ::testing::Test
{
protected:
    LibraryLensFollowTest() { window.signIn(ada); }
    StateContainer& root() { return window.state(); }
    SyncedPreferencesNotifier& synced() { return root().read(syncedPreferencesProvider); }
    ValueNotifier<LibraryFilters>& filters() { return root().read(libraryFiltersProvider); }
    QString storedLens() { return synced_prefs::libraryLens().read(synced().state().values); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(LibraryLensFollowTest, AdoptsLensesFromElsewhereWithoutWritingBackAndWritesItsOwnOnce)
{
    if (!synced().state().userId)
        synced().load(ada.account().userId);
    ASSERT_EQ(synced().state().userId, ada.account().userId);
    QObject owner;
    followLibraryLens(root(), &owner);
    int writes = 0;
    listen(select(synced(), [](const SyncedPreferences& s) { return synced_prefs::libraryLens().read(s.values); }),
           &owner, [&writes](const QString&) { ++writes; });

    synced().applyRemote(Json::object({{"library.lens", "archive"}}));
    test::drainEvents();
    EXPECT_EQ(filters().state().lens, LibraryLens::archive);
    EXPECT_EQ(writes, 1) << "the remote change itself";
    EXPECT_FALSE(synced().pendingChanges().contains("library.lens")) << "not written back";

    filters().setState(filters().state().copyWith({.lens = LibraryLens::trash}));
    test::drainEvents();
    EXPECT_EQ(storedLens(), QStringLiteral("trash"));
    EXPECT_EQ(writes, 2);
    EXPECT_TRUE(synced().pendingChanges().contains("library.lens"));
    EXPECT_EQ(filters().state().lens, LibraryLens::trash);
}

} // namespace
} // namespace tolvik
