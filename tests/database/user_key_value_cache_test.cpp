#include "database/cache/user_key_value_cache.h"

#include "cache_test_support.h"
#include "support/fakes/fake_clock.h"
#include "support/main_thread_gaps.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace tolvik {
namespace {

class UserKeyValueCacheTest : public test::CacheFolderTest
{
protected:
    test::FakeClock clock;
};

TEST_F(UserKeyValueCacheTest, EachUserReadsOnlyTheirOwnSnapshots)
{
    UserKeyValueCache ada(QStringLiteral("u1"), clock);
    UserKeyValueCache bea(QStringLiteral("u2"), clock);
    EXPECT_FALSE(test::waitForTask(ada.read(QStringLiteral("k"))));
    test::waitForTask(ada.write(QStringLiteral("k"), QStringLiteral("[1]")));
    test::waitForTask(bea.write(QStringLiteral("k"), QStringLiteral("[2]")));
    EXPECT_EQ(test::waitForTask(ada.read(QStringLiteral("k"))), QStringLiteral("[1]"));
    EXPECT_EQ(test::waitForTask(bea.read(QStringLiteral("k"))), QStringLiteral("[2]"));

    test::waitForTask(ada.write(QStringLiteral("k"), QStringLiteral("[3]")));
    EXPECT_EQ(test::waitForTask(ada.read(QStringLiteral("k"))), QStringLiteral("[3]")) << "a write replaces";
    test::waitForTask(ada.remove(QStringLiteral("k")));
    EXPECT_FALSE(test::waitForTask(ada.read(QStringLiteral("k"))));
    test::waitForTask(bea.clearUser());
    EXPECT_FALSE(test::waitForTask(bea.read(QStringLiteral("k"))));
}

// The bytes read back are the written text's UTF-8, letters past ASCII and an empty text included.
TEST_F(UserKeyValueCacheTest, TextReadsBackAsItsUtf8Bytes)
{
    UserKeyValueCache ada(QStringLiteral("u1"), clock);
    UserKeyValueCache bea(QStringLiteral("u2"), clock);
    const QString text = QStringLiteral("[\"Zoë\", \"\U0001F389\", \"日本\"]");
    test::waitForTask(ada.write(QStringLiteral("k"), text));
    test::waitForTask(ada.write(QStringLiteral("empty"), QString()));
    EXPECT_EQ(test::waitForTask(ada.readUtf8(QStringLiteral("k"))), text.toUtf8());
    EXPECT_EQ(test::waitForTask(ada.readUtf8(QStringLiteral("empty"))), QByteArray());
    EXPECT_FALSE(test::waitForTask(ada.readUtf8(QStringLiteral("missing"))));
    EXPECT_FALSE(test::waitForTask(bea.readUtf8(QStringLiteral("k")))) << "another user's text";
}

TEST_F(UserKeyValueCacheTest, APrefixListsItsEntriesLiterallyWithTheirWriteTimes)
{
    UserKeyValueCache ada(QStringLiteral("u1"), clock);
    UserKeyValueCache bea(QStringLiteral("u2"), clock);
    const Instant first = clock.now();
    test::waitForTask(ada.write(QStringLiteral("task_stages_v1_u1_b"), QStringLiteral("b")));
    clock.advanceMs(1500);
    test::waitForTask(ada.write(QStringLiteral("task_stages_v1_u1_a"), QStringLiteral("a")));
    // "_" and "%" are no patterns here.
    test::waitForTask(ada.write(QStringLiteral("taskXstages_v1_u1_c"), QStringLiteral("c")));
    test::waitForTask(ada.write(QStringLiteral("task%"), QStringLiteral("d")));
    test::waitForTask(bea.write(QStringLiteral("task_stages_v1_u2_a"), QStringLiteral("e")));

    const QList<UserKeyValueEntry> entries = test::waitForTask(ada.entriesWithPrefix(QStringLiteral("task_stages_")));
    EXPECT_EQ(entries, (QList<UserKeyValueEntry>{{"task_stages_v1_u1_a", "a", first.plusMillis(1500)},
                                                 {"task_stages_v1_u1_b", "b", first}}));
    EXPECT_EQ(test::waitForTask(ada.entriesWithPrefix(QStringLiteral("task%"))).size(), 1);
    EXPECT_EQ(test::waitForTask(ada.entriesWithPrefix(QString())).size(), 4);
}

TEST_F(UserKeyValueCacheTest, SnapshotsOutliveTheObjectThatWroteThem)
{
    {
        UserKeyValueCache ada(QStringLiteral("u1"), clock);
        test::waitForTask(ada.write(QStringLiteral("k"), QStringLiteral("kept")));
        test::waitForTask(ada.close());
    }
    UserKeyValueCache again(QStringLiteral("u1"), clock);
    EXPECT_EQ(test::waitForTask(again.read(QStringLiteral("k"))), QStringLiteral("kept"));
}

TEST_F(UserKeyValueCacheTest, ASnapshotReadsBackAsJsonAndTextThatIsNotJsonReadsAsNone)
{
    UserKeyValueCache ada(QStringLiteral("u1"), clock);
    Json value = Json::object();
    value["items"] = Json::array({1, 2});
    test::waitForTask(ada.writeSnapshot(QStringLiteral("k"), value, QStringLiteral("keeping a test snapshot")));
    EXPECT_EQ(test::waitForTask(ada.readSnapshot(QStringLiteral("k"), QStringLiteral("reading"))), value);

    test::waitForTask(ada.write(QStringLiteral("torn"), QStringLiteral("{\"items\": [1,")));
    EXPECT_FALSE(test::waitForTask(ada.readSnapshot(QStringLiteral("torn"), QStringLiteral("reading"))));
    EXPECT_FALSE(test::waitForTask(ada.readSnapshot(QStringLiteral("absent"), QStringLiteral("reading"))));
}

// A snapshot is a whole answer as the service gave it: a long one is written out and read back
// without holding the main thread.
TEST_F(UserKeyValueCacheTest, ALongSnapshotIsWrittenAndReadWithoutHoldingTheMainThread)
{
    UserKeyValueCache ada(QStringLiteral("u1"), clock);
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"items", Json::array({1, 2})}});
    const Json value = *parseJson(QByteArrayView(big.text));
    // Writing the text out on the main thread costs about a third of the parse, copying or freeing
    // the value about that much again.
    const qint64 bound = big.parseOnMainMs / 3;
    const qint64 writeBound = big.parseOnMainMs / 6;
    const test::WatchedCall<int> written = test::watchMainThreadUnder("snapshot write", big, writeBound, [&] {
        return [](UserKeyValueCache& cache, Json copy) -> QCoro::Task<int> {
            // The write begins on a later turn, inside the watch.
            Completer<> turn;
            QTimer::singleShot(0, [turn]() mutable { turn.complete(); });
            co_await turn.task();
            co_await cache.writeSnapshot(QStringLiteral("k"), std::move(copy), QStringLiteral("keeping a test snapshot"));
            co_return 1;
        }(ada, value);
    });
    EXPECT_LT(written.longestGapMs, writeBound);
    const test::WatchedCall<std::optional<Json>> read = test::watchMainThreadUnder("snapshot read", big, bound, [&] {
        return ada.readSnapshot(QStringLiteral("k"), QStringLiteral("reading"));
    });
    EXPECT_LT(read.longestGapMs, bound);
    ASSERT_TRUE(read.result);
    EXPECT_EQ(read.result->at("items"), Json::array({1, 2}));
    EXPECT_EQ(read.result->at("padding").size(), value.at("padding").size());
}

// Snapshots land in the order they were asked for: a long one asked first never overwrites a
// short one asked after it.
TEST_F(UserKeyValueCacheTest, ALaterSnapshotOfAKeyIsTheOneKept)
{
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"items", Json::array({1})}}, 50);
    UserKeyValueCache ada(QStringLiteral("u1"), clock);
    QCoro::Task<void> first =
        ada.writeSnapshot(QStringLiteral("k"), *parseJson(QByteArrayView(big.text)), QStringLiteral("keeping a test snapshot"));
    QCoro::Task<void> second =
        ada.writeSnapshot(QStringLiteral("k"), Json{{"items", Json::array({2})}}, QStringLiteral("keeping a test snapshot"));
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    EXPECT_EQ(test::waitForTask(ada.readSnapshot(QStringLiteral("k"), QStringLiteral("reading"))),
              (Json{{"items", Json::array({2})}}));
}

} // namespace
} // namespace tolvik
