#include "providers/search/people_search_controller.h"

#include "models/user/people_search_rules.h"
#include "models/user/user.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/scripted_answers.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>


namespace tolvik {
namespace {

User engineUser(const QString& id, const QString& name)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.email = id + QStringLiteral("@x.io");
    return user;
}

QStringList engineIds(const QList<User>& users)
{
    QStringList ids;
    for (const User& user : users)
        ids.append(user.id);
    return ids;
}

const PeopleSearchCodec<User> kEngineCodec{&rosterRowToJson, &User::fromJson};

// A search function whose answers the test hands out one call at a time, or
// answers at once when `immediate` is set.
struct ScriptedSearch : test::ScriptedAnswers<QList<User>>
{
    std::optional<QList<User>> immediate;

    PeopleSearchController<User>::SearchFunction function()
    {
        return [this](QString query) -> QCoro::Task<QList<User>> {
            if (immediate) {
                queries.append(query);
                co_return *immediate;
            }
            co_return co_await next(query);
        };
    }
    void failNext() { fail(); }
};

class PeopleSearchEngineTest : public ::testing::Test
{
protected:
    PeopleSearchEngineTest() : prefs(dir.filePath(QStringLiteral("prefs.json")))
    {
        PeopleSearchCache::setStoreForTesting(&prefs);
        PeopleSearchCache::clearMemoryForTesting();
    }
    ~PeopleSearchEngineTest() override
    {
        PeopleSearchCache::clearMemoryForTesting();
        PeopleSearchCache::setStoreForTesting(nullptr);
    }

    // Every state the controller publishes, in order.
    std::shared_ptr<QList<PeopleSearchState<User>>> record(PeopleSearchController<User>& controller)
    {
        auto seen = std::make_shared<QList<PeopleSearchState<User>>>();
        QObject::connect(&controller, &PeopleSearchControllerBase::stateChanged, &controller,
                         [seen, &controller] { seen->append(controller.state()); });
        return seen;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs;
    ScriptedSearch backend;
    const QString scope = QStringLiteral("people-search:u1:t1");
};

TEST_F(PeopleSearchEngineTest, DebouncesAndNeedsTwoCharacters)
{
    PeopleSearchController<User> controller;
    auto seen = record(controller);

    controller.search(QStringLiteral("a"), backend.function(), scope);
    ASSERT_EQ(seen->size(), 1);
    EXPECT_FALSE(seen->last().loading);
    EXPECT_TRUE(seen->last().results.isEmpty());
    clock.advanceMs(1000);
    EXPECT_TRUE(backend.queries.isEmpty());

    controller.search(QStringLiteral("ab"), backend.function(), scope);
    EXPECT_TRUE(controller.state().loading);
    clock.advanceMs(200);
    controller.search(QStringLiteral("abc"), backend.function(), scope); // restarts the wait
    clock.advanceMs(299);
    EXPECT_TRUE(backend.queries.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(backend.queries, QStringList{QStringLiteral("abc")});

    // A trailing blank is the same key: nothing is published or run.
    const qsizetype published = seen->size();
    controller.search(QStringLiteral("abc "), backend.function(), scope);
    clock.advanceMs(1000);
    EXPECT_EQ(seen->size(), published);
    EXPECT_EQ(backend.queries.size(), 1);

    backend.answer({engineUser(QStringLiteral("u2"), QStringLiteral("Abcde"))});
    EXPECT_FALSE(controller.state().loading);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("u2")});
}

TEST_F(PeopleSearchEngineTest, WithoutScopeOrFunctionStaysIdle)
{
    PeopleSearchController<User> controller;
    controller.search(QStringLiteral("ana"), backend.function(), std::nullopt); // signed out
    EXPECT_FALSE(controller.state().loading);
    controller.search(QStringLiteral("ana"), {}, scope);
    EXPECT_FALSE(controller.state().loading);
    clock.advanceMs(1000);
    EXPECT_TRUE(backend.queries.isEmpty());
    controller.retry();
    EXPECT_TRUE(backend.queries.isEmpty());
}

TEST_F(PeopleSearchEngineTest, OvertakenAnswersAndFailuresAreNeverShown)
{
    PeopleSearchController<User> controller;
    auto seen = record(controller);
    controller.search(QStringLiteral("ab"), backend.function(), scope);
    clock.advanceMs(300);
    controller.search(QStringLiteral("abx"), backend.function(), scope);
    clock.advanceMs(300);
    controller.search(QStringLiteral("abc"), backend.function(), scope);
    ASSERT_EQ(backend.pendingCount(), 2u);

    const qsizetype before = seen->size();
    backend.answer({engineUser(QStringLiteral("old"), QStringLiteral("Ab"))});
    backend.failNext();
    EXPECT_EQ(seen->size(), before);
    EXPECT_TRUE(controller.state().loading);
    EXPECT_FALSE(controller.state().failed);

    clock.advanceMs(300);
    backend.answer({engineUser(QStringLiteral("new"), QStringLiteral("Abc"))});
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("new")});
    // The stale answer was not remembered either.
    EXPECT_FALSE(PeopleSearchCache::held<User>(scope, QStringLiteral("ab")).has_value());
}

TEST_F(PeopleSearchEngineTest, RemembersResultsAndShowsThemAtOnce)
{
    PeopleSearchController<User> controller;
    controller.search(QStringLiteral("ana"), backend.function(), scope);
    clock.advanceMs(300);
    backend.answer({engineUser(QStringLiteral("a1"), QStringLiteral("Ana"))});
    controller.search(QStringLiteral("anab"), backend.function(), scope);
    clock.advanceMs(300);
    backend.answer({});

    controller.search(QStringLiteral("ana"), backend.function(), scope);
    EXPECT_TRUE(controller.state().loading);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("a1")});
    clock.advanceMs(300);
    backend.answer({engineUser(QStringLiteral("a2"), QStringLiteral("Ana B"))});
    EXPECT_FALSE(controller.state().loading);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("a2")});

    // A conversation scope of the same team shares nothing.
    PeopleSearchController<User> other;
    other.search(QStringLiteral("ana"), backend.function(), scope + QStringLiteral(":to"));
    EXPECT_TRUE(other.state().results.isEmpty());
}

TEST_F(PeopleSearchEngineTest, AfterARestartDurableResultsShowWhileTheSearchRuns)
{
    {
        PeopleSearchController<User> first(kEngineCodec);
        first.search(QStringLiteral("ab"), backend.function(), scope);
        clock.advanceMs(300);
        backend.answer({engineUser(QStringLiteral("d1"), QStringLiteral("Abby"))});
    }
    PeopleSearchCache::clearMemoryForTesting();

    PeopleSearchController<User> controller(kEngineCodec);
    auto seen = record(controller);
    controller.search(QStringLiteral("ab"), backend.function(), scope);
    ASSERT_EQ(seen->size(), 1);
    EXPECT_TRUE(seen->at(0).results.isEmpty());
    EXPECT_TRUE(seen->at(0).loading);

    clock.advanceMs(0);
    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ(engineIds(seen->at(1).results), QStringList{QStringLiteral("d1")});
    EXPECT_TRUE(seen->at(1).loading);

    clock.advanceMs(300);
    backend.answer({engineUser(QStringLiteral("d2"), QStringLiteral("Abe"))});
    EXPECT_EQ(engineIds(seen->last().results), QStringList{QStringLiteral("d2")});
    EXPECT_FALSE(seen->last().loading);

    // Without a codec nothing durable is read.
    PeopleSearchCache::clearMemoryForTesting();
    PeopleSearchController<User> memoryOnly;
    memoryOnly.search(QStringLiteral("ab"), backend.function(), scope);
    clock.advanceMs(0);
    EXPECT_TRUE(memoryOnly.state().results.isEmpty());
}

TEST_F(PeopleSearchEngineTest, FailureKeepsResultsAndRetryRunsAtOnce)
{
    PeopleSearchController<User> controller(kEngineCodec);
    controller.search(QStringLiteral("ab"), backend.function(), scope);
    clock.advanceMs(300);
    backend.answer({engineUser(QStringLiteral("k1"), QStringLiteral("Abby"))});
    controller.search(QStringLiteral("abc"), backend.function(), scope);
    clock.advanceMs(300);
    backend.failNext();
    EXPECT_TRUE(controller.state().failed);
    EXPECT_FALSE(controller.state().loading);

    controller.search(QStringLiteral("ab"), backend.function(), scope);
    clock.advanceMs(300);
    backend.failNext();
    EXPECT_TRUE(controller.state().failed);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("k1")});

    // The durable copy holds an older answer; the retry answers at once and the
    // durable read that follows must not hide it.
    PeopleSearchCache::clearMemoryForTesting();
    backend.immediate = QList<User>{engineUser(QStringLiteral("fresh"), QStringLiteral("Abbot"))};
    const qsizetype calls = backend.queries.size();
    controller.retry();
    EXPECT_EQ(backend.queries.size(), calls + 1);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("fresh")});
    clock.advanceMs(0);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("fresh")});
    EXPECT_FALSE(controller.state().loading);
    EXPECT_FALSE(controller.state().failed);
}

TEST_F(PeopleSearchEngineTest, RetryKeepsShownResultsWhileLoading)
{
    PeopleSearchController<User> controller;
    controller.search(QStringLiteral("ab"), backend.function(), scope);
    clock.advanceMs(300);
    backend.answer({engineUser(QStringLiteral("k1"), QStringLiteral("Abby"))});
    PeopleSearchCache::clearMemoryForTesting();
    controller.retry();
    EXPECT_TRUE(controller.state().loading);
    EXPECT_EQ(engineIds(controller.state().results), QStringList{QStringLiteral("k1")});
    EXPECT_EQ(backend.pendingCount(), 1u); // no debounce
}

TEST_F(PeopleSearchEngineTest, DisposeDropsLateAnswersAndTimers)
{
    PeopleSearchController<User> controller;
    auto seen = record(controller);
    controller.search(QStringLiteral("ab"), backend.function(), scope);
    clock.advanceMs(300);
    controller.search(QStringLiteral("abc"), backend.function(), scope);
    controller.dispose();
    const qsizetype before = seen->size();
    backend.answer({engineUser(QStringLiteral("late"), QStringLiteral("Ab"))});
    clock.advanceMs(1000);
    EXPECT_EQ(backend.queries.size(), 1);
    EXPECT_EQ(seen->size(), before);
    EXPECT_TRUE(controller.state().loading);
}

TEST_F(PeopleSearchEngineTest, CacheKeepsThirtyQueriesPerScopeInDurableForm)
{
    User agent = engineUser(QStringLiteral("bot"), QStringLiteral("Helper"));
    agent.actorKind = QStringLiteral("agent");
    agent.isPurposeBuilt = true;
    User outsider = engineUser(QStringLiteral("out"), QStringLiteral("Ana"));
    outsider.standing = QStringLiteral("outside");
    outsider.avatarUrl = QStringLiteral("https://x.io/a.png");

    for (int i = 1; i <= 31; ++i)
        PeopleSearchCache::save<User>(scope, kEngineCodec, QStringLiteral("q%1").arg(i), {agent, outsider});
    EXPECT_FALSE(PeopleSearchCache::held<User>(scope, QStringLiteral("q1")).has_value());
    EXPECT_TRUE(PeopleSearchCache::held<User>(scope, QStringLiteral("q2")).has_value());

    const std::optional<Json> stored = parseJson(prefs.getString(QStringLiteral("people_search_cache:people-search:u1:t1")).value_or(QString()));
    ASSERT_TRUE(stored && stored->is_object());
    ASSERT_EQ(stored->size(), 30u);
    EXPECT_EQ(stored->begin().key(), "q2");
    const Json& rows = (*stored)["q31"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Json{{"id", "bot"}, {"display_name", "Helper"}, {"email", "bot@x.io"}, {"avatar_url", nullptr},
                             {"actor_kind", "agent"}, {"standing", nullptr}, {"is_default", false}}));
    EXPECT_EQ(rows[1], (Json{{"id", "out"}, {"display_name", "Ana"}, {"email", "out@x.io"},
                             {"avatar_url", "https://x.io/a.png"}, {"actor_kind", nullptr}, {"standing", "outside"}}));

    // Searching an old query again makes it the newest.
    PeopleSearchCache::save<User>(scope, kEngineCodec, QStringLiteral("q2"), {});
    PeopleSearchCache::save<User>(scope, kEngineCodec, QStringLiteral("q32"), {});
    EXPECT_TRUE(PeopleSearchCache::held<User>(scope, QStringLiteral("q2")).has_value());
    EXPECT_FALSE(PeopleSearchCache::held<User>(scope, QStringLiteral("q3")).has_value());

    // Read back after a restart: the same people, in the same order.
    PeopleSearchCache::clearMemoryForTesting();
    const PeopleSearchQueries<User> loaded = PeopleSearchCache::load<User>(scope, kEngineCodec);
    ASSERT_EQ(loaded.size(), 30);
    EXPECT_EQ(loaded.first().first, QStringLiteral("q4"));
    EXPECT_EQ(loaded.last().first, QStringLiteral("q32"));
    const QList<User> people = loaded[loaded.size() - 3].second; // q31
    ASSERT_EQ(people.size(), 2);
    EXPECT_TRUE(people[0].sameFields(agent));
    EXPECT_TRUE(people[1].sameFields(outsider));
}

TEST_F(PeopleSearchEngineTest, UnreadableDurableTextReadsAsEmpty)
{
    const QString key = PeopleSearchCache::prefsKey(scope);
    for (const char* text : {"not json", "[1,2]", "{\"ab\": 3}", "{\"ab\": [{\"display_name\": \"no id\"}]}"}) {
        prefs.setString(key, QString::fromLatin1(text));
        EXPECT_TRUE(PeopleSearchCache::load<User>(scope, kEngineCodec).isEmpty()) << text;
    }
    // Names whose values are not lists and elements that are not objects are skipped.
    prefs.setString(key, QStringLiteral("{\"x\": 1, \"ab\": [2, {\"id\": \"u9\", \"display_name\": \"Abe\"}]}"));
    const PeopleSearchQueries<User> loaded = PeopleSearchCache::load<User>(scope, kEngineCodec);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(engineIds(loaded[0].second), QStringList{QStringLiteral("u9")});
    // The memory keeps working over a bad durable copy.
    prefs.setString(key, QStringLiteral("garbage"));
    PeopleSearchCache::save<User>(scope, kEngineCodec, QStringLiteral("ab"), {engineUser(QStringLiteral("u1"), QStringLiteral("Ab"))});
    EXPECT_EQ(engineIds(*PeopleSearchCache::held<User>(scope, QStringLiteral("ab"))), QStringList{QStringLiteral("u1")});
}

} // namespace
} // namespace tolvik
