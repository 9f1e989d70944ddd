#include "providers/teams/transcript_words_notifier.h"

#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace tolvik {
namespace {

// The workspace's three word calls, answered when the test says.
struct WordsWire
{
    std::deque<Completer<TranscriptWords>> reads;
    QStringList added;
    QStringList removed;
    std::deque<Completer<QString>> adds;
    std::deque<Completer<void>> removes;

    TranscriptWordsNotifier::Ops ops()
    {
        TranscriptWordsNotifier::Ops made;
        made.get = [this](QString) -> QCoro::Task<TranscriptWords> {
            reads.emplace_back();
            Completer<TranscriptWords> read = reads.back();
            co_return co_await read.task();
        };
        made.add = [this](QString, QString word) -> QCoro::Task<QString> {
            added << word;
            adds.emplace_back();
            Completer<QString> add = adds.back();
            co_return co_await add.task();
        };
        made.remove = [this](QString, QString word) -> QCoro::Task<void> {
            removed << word;
            removes.emplace_back();
            Completer<void> remove = removes.back();
            co_await remove.task();
        };
        return made;
    }

    void answerRead(TranscriptWords words)
    {
        ASSERT_FALSE(reads.empty());
        Completer<TranscriptWords> read = reads.front();
        reads.pop_front();
        read.complete(std::move(words));
        QCoreApplication::processEvents();
    }
    void answerAdd(QString stored)
    {
        ASSERT_FALSE(adds.empty());
        Completer<QString> add = adds.front();
        adds.pop_front();
        add.complete(std::move(stored));
        QCoreApplication::processEvents();
    }
    void answerRemove()
    {
        ASSERT_FALSE(removes.empty());
        Completer<void> remove = removes.front();
        removes.pop_front();
        remove.complete();
        QCoreApplication::processEvents();
    }
};

TranscriptWords wordsOf(QStringList words, QStringList automatic = {})
{
    return TranscriptWords{std::move(words), std::move(automatic), 80};
}

class TranscriptWordsNotifierTest : public ::testing::Test
{
protected:
    std::unique_ptr<TranscriptWordsNotifier> make(const QString& user)
    {
        return std::make_unique<TranscriptWordsNotifier>(user, QStringLiteral("t1"), wire.ops(), &prefs);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    WordsWire wire;
};

TEST_F(TranscriptWordsNotifierTest, AddsNormalisedWordsOnceByKeyAndTakesTheStoredSpelling)
{
    auto words = make(QStringLiteral("ann"));
    auto fetching = test::followTask(words->fetch());
    wire.answerRead(wordsOf({}, {QStringLiteral("Wendo"), QStringLiteral("acme corp")}));
    ASSERT_TRUE(fetching->done);

    auto adding = test::followTask(words->add(QStringLiteral("  Acme   Corp ")));
    EXPECT_EQ(wire.added, QStringList{QStringLiteral("Acme Corp")});
    EXPECT_EQ(words->state().words(), QStringList{QStringLiteral("Acme Corp")}) << "listed while in flight";
    EXPECT_TRUE(words->state().isPendingAdd(QStringLiteral("acme corp")));
    EXPECT_EQ(words->state().automatic(), QStringList{QStringLiteral("Wendo")}) << "the typed key hides its automatic word";
    EXPECT_TRUE(test::waitForTask(words->add(QStringLiteral("acme corp"))));
    EXPECT_EQ(wire.added.size(), 1) << "the same key again sends nothing";
    EXPECT_TRUE(test::waitForTask(words->add(QStringLiteral("   "))));

    wire.answerAdd(QStringLiteral("ACME Corp"));
    ASSERT_TRUE(adding->done);
    EXPECT_TRUE(*adding->value);
    EXPECT_EQ(words->state().words(), QStringList{QStringLiteral("ACME Corp")});
    EXPECT_EQ(words->state().confirmed->automatic, QStringList{QStringLiteral("Wendo")});
    ASSERT_EQ(wire.reads.size(), 1u) << "settled: read again";
    EXPECT_EQ(prefs.getString(TranscriptWords::cacheKey(QStringLiteral("ann"), QStringLiteral("t1"))).has_value(), true);
}

TEST_F(TranscriptWordsNotifierTest, ARefusedAddLeavesTheListAndSaysWhy)
{
    auto words = make(QStringLiteral("ann"));
    auto adding = test::followTask(words->add(QStringLiteral("Zed")));
    Completer<QString> add = wire.adds.front();
    wire.adds.pop_front();
    add.fail(std::make_exception_ptr(BackendApiException(422, QStringLiteral("too_many"), QStringLiteral("The list is full."))));
    QCoreApplication::processEvents();
    ASSERT_TRUE(adding->done);
    EXPECT_FALSE(*adding->value);
    EXPECT_TRUE(words->state().words().isEmpty());
    EXPECT_EQ(words->state().addError, std::optional<QString>(QStringLiteral("The list is full.")));
    words->dismissAddError();
    EXPECT_FALSE(words->state().addError);
}

TEST_F(TranscriptWordsNotifierTest, AReadAnsweredAfterARemovalWasSentIsDropped)
{
    auto words = make(QStringLiteral("ann"));
    auto first = test::followTask(words->fetch());
    wire.answerRead(wordsOf({QStringLiteral("Acme"), QStringLiteral("Bolt")}));
    auto second = test::followTask(words->fetch());
    auto removing = test::followTask(words->remove(QStringLiteral("ACME")));
    EXPECT_EQ(words->state().words(), QStringList{QStringLiteral("Bolt")});
    test::waitForTask(words->remove(QStringLiteral("acme")));
    EXPECT_EQ(wire.removed.size(), 1) << "pending removal: nothing sent";
    wire.answerRead(wordsOf({QStringLiteral("Acme"), QStringLiteral("Bolt"), QStringLiteral("Cord")}));
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(words->state().loading);
    EXPECT_EQ(words->state().words(), QStringList{QStringLiteral("Bolt")}) << "the overlapping read is dropped";
    wire.answerRemove();
    ASSERT_TRUE(removing->done);
    EXPECT_EQ(words->state().confirmed->words, QStringList{QStringLiteral("Bolt")});

    // A refused removal puts the word back with its message under it.
    auto refused = test::followTask(words->remove(QStringLiteral("Bolt")));
    Completer<void> remove = wire.removes.front();
    wire.removes.pop_front();
    remove.fail(std::make_exception_ptr(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Only admins."))));
    QCoreApplication::processEvents();
    EXPECT_EQ(words->state().words(), QStringList{QStringLiteral("Bolt")});
    EXPECT_EQ(words->state().removeErrors.value(QStringLiteral("bolt")), QStringLiteral("Only admins."));
}

TEST_F(TranscriptWordsNotifierTest, TheCacheIsShownFirstAndOnlyToItsOwnUser)
{
    {
        auto ann = make(QStringLiteral("ann"));
        auto fetching = test::followTask(ann->fetch());
        wire.answerRead(wordsOf({QStringLiteral("Ann's word")}));
    }
    auto again = make(QStringLiteral("ann"));
    auto annFetch = test::followTask(again->fetch());
    ASSERT_TRUE(again->state().confirmed) << "the cache shows before the read answers";
    EXPECT_EQ(again->state().words(), QStringList{QStringLiteral("Ann's word")});
    EXPECT_TRUE(again->state().loading);

    auto bob = make(QStringLiteral("bob"));
    auto bobFetch = test::followTask(bob->fetch());
    EXPECT_FALSE(bob->state().confirmed) << "another user never sees Ann's list";
    auto nobody = make(QString());
    auto nobodyFetch = test::followTask(nobody->fetch());
    EXPECT_FALSE(nobody->state().confirmed);
    while (!wire.reads.empty())
        wire.answerRead(wordsOf({QStringLiteral("fresh")}));
    EXPECT_FALSE(prefs.getString(TranscriptWords::cacheKey(QString(), QStringLiteral("t1")))) << "nothing cached without a user";
}

TEST_F(TranscriptWordsNotifierTest, AFailedFirstReadSaysWhyAndALaterOneKeepsTheList)
{
    auto words = make(QStringLiteral("ann"));
    auto fetching = test::followTask(words->fetch());
    Completer<TranscriptWords> read = wire.reads.front();
    wire.reads.pop_front();
    read.fail(std::make_exception_ptr(BackendApiException(500, QStringLiteral("boom"), QStringLiteral("Server trouble."))));
    QCoreApplication::processEvents();
    EXPECT_FALSE(words->state().confirmed);
    EXPECT_EQ(words->state().readError, std::optional<QString>(QStringLiteral("Server trouble.")));
    auto retry = test::followTask(words->fetch());
    wire.answerRead(wordsOf({QStringLiteral("Acme")}));
    EXPECT_FALSE(words->state().readError);
    EXPECT_EQ(words->state().words(), QStringList{QStringLiteral("Acme")});
}

} // namespace
} // namespace tolvik
