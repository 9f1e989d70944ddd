#include "providers/chat/rooms/shared_items_notifier.h"

#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace tolvik {
namespace {

SharedItemRef sharedTask(const QString& id)
{
    return SharedItemRef{id, SharedItemType::task};
}

Json sharedTaskJson(const QString& id, const QString& title)
{
    return Json{{"type", "task"}, {"id", id.toStdString()}, {"title", title.toStdString()}};
}

// A reader whose answers the test releases by hand, so reads can be in flight.
class SharedItemsNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { notifier = make(); }

    std::unique_ptr<SharedItemsNotifier> make()
    {
        SharedItemsSources sources;
        sources.reader = [this](QList<SharedItemRef> refs) -> QCoro::Task<std::optional<QList<Json>>> {
            QStringList keys;
            for (const SharedItemRef& ref : refs)
                keys.append(sharedItemKey(ref));
            reads.append(keys);
            Completer<std::optional<QList<Json>>> answer;
            pending.append(answer);
            co_return co_await answer.task();
        };
        sources.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = {}; });
        };
        sources.changes = [this](std::function<void(const QString&)> handler) {
            changed = std::move(handler);
            return std::function<void()>([this] { changed = {}; });
        };
        sources.cache = InternalLinkPreviewCache(&prefs);
        auto made = std::make_unique<SharedItemsNotifier>(std::move(sources));
        made->setUser(QStringLiteral("u1"));
        return made;
    }
    static void turn()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Answers the oldest pending read with the items of these ids (none: a failed read).
    void answer(std::optional<QStringList> ids)
    {
        ASSERT_FALSE(pending.isEmpty());
        std::optional<QList<Json>> items;
        if (ids) {
            items.emplace();
            for (const QString& id : *ids)
                items->append(sharedTaskJson(id, QStringLiteral("Title ") + id));
        }
        pending.takeFirst().complete(items);
        turn();
    }
    QString titleOf(const QString& key) const
    {
        const auto it = notifier->state().constFind(key);
        if (it == notifier->state().constEnd())
            return QStringLiteral("<unanswered>");
        return *it ? sharedItemBase(**it).title : QStringLiteral("<none>");
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    QList<QStringList> reads;
    QList<Completer<std::optional<QList<Json>>>> pending;
    std::function<void()> reconnect;
    std::function<void(const QString&)> changed;
    std::unique_ptr<SharedItemsNotifier> notifier;
};

TEST_F(SharedItemsNotifierTest, OneTurnOfWantsIsReadInBatchesOfFifty)
{
    QList<SharedItemRef> refs;
    for (int i = 0; i < 120; ++i)
        refs.append(sharedTask(QStringLiteral("t%1").arg(i)));
    notifier->want(refs.mid(0, 70));
    notifier->want(refs.mid(60)); // overlapping keys are asked once
    EXPECT_TRUE(reads.isEmpty());
    turn();
    ASSERT_EQ(reads.size(), 3);
    EXPECT_EQ(reads[0].size(), 50);
    EXPECT_EQ(reads[1].size(), 50);
    EXPECT_EQ(reads[2].size(), 20);
    EXPECT_EQ(reads[0].first(), QStringLiteral("task:t0"));
    EXPECT_EQ(reads[2].last(), QStringLiteral("task:t119"));
}

TEST_F(SharedItemsNotifierTest, AnswersAreKeptMissingOnesAsNoneAndCachedForTheUser)
{
    notifier->want({sharedTask(QStringLiteral("a")), sharedTask(QStringLiteral("gone"))});
    turn();
    answer(QStringList{QStringLiteral("a")});
    EXPECT_EQ(titleOf(QStringLiteral("task:a")), QStringLiteral("Title a"));
    EXPECT_EQ(titleOf(QStringLiteral("task:gone")), QStringLiteral("<none>"));

    // Answered keys are not asked again by a later want.
    notifier->want({sharedTask(QStringLiteral("gone"))});
    turn();
    EXPECT_EQ(reads.size(), 1);

    // A new holder for the same user starts from the cache; another user's is empty.
    notifier = make();
    EXPECT_EQ(titleOf(QStringLiteral("task:a")), QStringLiteral("Title a"));
    EXPECT_EQ(titleOf(QStringLiteral("task:gone")), QStringLiteral("<none>"));
    notifier->setUser(QStringLiteral("u2"));
    EXPECT_TRUE(notifier->state().isEmpty());
}

TEST_F(SharedItemsNotifierTest, AChangeDuringAReadAsksOnceMoreOnlyForHeldItems)
{
    const QString key = QStringLiteral("task:a");
    notifier->want({sharedTask(QStringLiteral("a"))});
    turn();
    // Its first read: no entry yet, so the change is ignored.
    changed(key);
    changed(QStringLiteral("task:unknown"));
    answer(QStringList{QStringLiteral("a")});
    EXPECT_EQ(reads.size(), 1);

    changed(key);
    turn();
    ASSERT_EQ(reads.size(), 2);
    changed(key);
    changed(key);
    turn();
    EXPECT_EQ(reads.size(), 2); // in flight: marked for one more read
    answer(QStringList{QStringLiteral("a")});
    ASSERT_EQ(reads.size(), 3);
    EXPECT_EQ(reads.last(), QStringList{key});
    answer(QStringList{QStringLiteral("a")});
    EXPECT_EQ(reads.size(), 3);
}

TEST_F(SharedItemsNotifierTest, AFailedReadChangesNothingAndReconnectsReadWhatIsWanted)
{
    notifier->want({sharedTask(QStringLiteral("a")), sharedTask(QStringLiteral("b"))});
    turn();
    answer(std::nullopt);
    EXPECT_TRUE(notifier->state().isEmpty());
    // Out of flight: the next want asks again.
    notifier->want({sharedTask(QStringLiteral("a"))});
    turn();
    ASSERT_EQ(reads.size(), 2);
    answer(QStringList{QStringLiteral("a")});

    // Wanted twice, released once: still wanted; released again: forgotten, entry kept.
    notifier->release({sharedTask(QStringLiteral("a"))});
    EXPECT_TRUE(notifier->isWanted(QStringLiteral("task:a")));
    notifier->release({sharedTask(QStringLiteral("a"))});
    EXPECT_FALSE(notifier->isWanted(QStringLiteral("task:a")));
    EXPECT_EQ(titleOf(QStringLiteral("task:a")), QStringLiteral("Title a"));

    // A reconnect reads what screens still want ("b"), and "a" is read afresh when wanted again.
    reconnect();
    turn();
    ASSERT_EQ(reads.size(), 3);
    EXPECT_EQ(reads.last(), QStringList{QStringLiteral("task:b")});
    notifier->want({sharedTask(QStringLiteral("a"))});
    turn();
    EXPECT_EQ(reads.last(), QStringList{QStringLiteral("task:a")});
}

TEST_F(SharedItemsNotifierTest, NobodySignedInOnlyCountsAndALateAnswerForAnotherUserIsDropped)
{
    notifier->want({sharedTask(QStringLiteral("a"))});
    turn();
    notifier->setUser(std::nullopt);
    answer(QStringList{QStringLiteral("a")});
    EXPECT_TRUE(notifier->state().isEmpty());
    EXPECT_FALSE(reconnect);

    notifier->want({sharedTask(QStringLiteral("b"))});
    turn();
    EXPECT_EQ(reads.size(), 1);
    EXPECT_TRUE(notifier->isWanted(QStringLiteral("task:b")));
}

TEST(SharedItemKeys, OnlyKnownTypesWithAnIdMakeAReference)
{
    EXPECT_EQ(sharedItemRefFromKey(QStringLiteral("meeting:m:1")),
              (SharedItemRef{QStringLiteral("m:1"), SharedItemType::meeting}));
    EXPECT_EQ(sharedItemRefFromKey(QStringLiteral("document:d")),
              (SharedItemRef{QStringLiteral("d"), SharedItemType::document}));
    for (const char* refused : {"task:", "goal:g", "task", ""})
        EXPECT_EQ(sharedItemRefFromKey(QString::fromLatin1(refused)), std::nullopt) << refused;
}

} // namespace
} // namespace tolvik
