#include "providers/linked_work_state/linked_work_state.h"

#include "models/tasks/records/task_changed_event.h"
#include "services/tasks/task_events_service.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QHash>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

using RoomState = CachedLinkedWork<RoomLinkedWork>;

// A fetch whose answers the test gives one by one, a store the test can hold, reconnects the
// test fires.
class LinkedWorkHoldersTest : public ::testing::Test
{
protected:
    RoomLinkedWorkNotifier::Fetch fetch()
    {
        return [this]() -> QCoro::Task<Json> {
            Completer<Json> answer;
            answers.append(answer);
            co_return co_await answer.task();
        };
    }
    LinkedWorkSnapshotStore store()
    {
        LinkedWorkSnapshotStore s;
        s.read = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            reads.append(key);
            if (holdRead) {
                const Completer<void> wait = readGate;
                co_await wait.task();
            }
            co_return stored.contains(key) ? std::optional<QString>(stored.value(key)) : std::nullopt;
        };
        s.write = [this](QString key, QString text) -> QCoro::Task<void> {
            stored.insert(key, text);
            ++writes;
            co_return;
        };
        return s;
    }
    LinkedWorkReconnectHook reconnects()
    {
        return [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = {}; });
        };
    }
    std::unique_ptr<RoomLinkedWorkNotifier> roomHolder(std::optional<QString> user = QStringLiteral("u1"),
                                                       TaskEventsService* events = nullptr)
    {
        return std::make_unique<RoomLinkedWorkNotifier>(RoomLinkedWorkNotifier::cacheKey(user, QStringLiteral("r1"),
                                                                                         QStringLiteral("task")),
                                                        fetch(), user, reconnects(), store(), events);
    }
    void answer(int index, const char* json)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return answers.size() > index; }));
        answers[index].complete(*parseJson(QString::fromUtf8(json)));
    }
    void fail(int index)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return answers.size() > index; }));
        answers[index].fail(std::runtime_error("offline"));
    }
    static QStringList ids(const RoomState& state)
    {
        QStringList out;
        if (state.data)
            for (const LinkedWorkItem& item : state.data->items)
                out.append(item.id);
        return out;
    }

    QList<Completer<Json>> answers;
    QHash<QString, QString> stored;
    QStringList reads;
    int writes = 0;
    bool holdRead = false;
    Completer<void> readGate;
    std::function<void()> reconnect;
};

TEST_F(LinkedWorkHoldersTest, CacheKeysNameTheKindUserAndSubject)
{
    const std::optional<QString> u1 = QStringLiteral("u1");
    EXPECT_EQ(RoomLinkedWorkNotifier::cacheKey(u1, QStringLiteral("r1"), QStringLiteral("document")),
              QStringLiteral("room_linked_work_v1_u1_r1"));
    EXPECT_EQ(RoomLinkedWorkNotifier::cacheKey(u1, QStringLiteral("r1"), QStringLiteral("task")),
              QStringLiteral("room_linked_task_v1_u1_r1"));
    EXPECT_EQ(DocumentLinkedWorkNotifier::cacheKey(u1, QStringLiteral("d1")),
              QStringLiteral("document_linked_work_v1_u1_d1"));
    EXPECT_EQ(RoomLinkedWorkNotifier::cacheKey(std::nullopt, QStringLiteral("r1"), QStringLiteral("task")), QString());
}

TEST_F(LinkedWorkHoldersTest, WithoutAUserNothingIsReadFetchedWrittenOrHooked)
{
    stored.insert(QString(), QStringLiteral(R"({"items":[{"id":"x"}]})"));
    auto holder = roomHolder(std::nullopt);
    holder->refresh();
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(holder->state(), RoomState{});
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(reconnect);
}

TEST_F(LinkedWorkHoldersTest, TheCopyShowsFirstAndTheServersAnswerReplacesAndIsStored)
{
    stored.insert(QStringLiteral("room_linked_task_v1_u1_r1"), QStringLiteral(R"({"items":[{"id":"cached"}]})"));
    auto holder = roomHolder();
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().data.has_value(); }));
    EXPECT_EQ(ids(holder->state()), QStringList{QStringLiteral("cached")});
    answer(0, R"({"items":[{"id":"fresh","kind":"task"}],"has_more":false})");
    ASSERT_TRUE(test::pumpUntil([&] { return ids(holder->state()) == QStringList{QStringLiteral("fresh")}; }));
    ASSERT_TRUE(test::pumpUntil([&] { return writes == 1; }));
    EXPECT_EQ(parseJson(stored.value(QStringLiteral("room_linked_task_v1_u1_r1"))),
              parseJson(QStringLiteral(R"({"items":[{"id":"fresh","kind":"task"}],"has_more":false})")))
        << "the server's JSON is kept as it came";

    // Every reconnect refreshes; the hook goes with the holder.
    ASSERT_TRUE(reconnect);
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 2; }));
    holder.reset();
    EXPECT_FALSE(reconnect);
}

TEST_F(LinkedWorkHoldersTest, RefreshesDuringAFetchCollapseIntoOneMore)
{
    auto holder = roomHolder();
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 1; }));
    holder->refresh();
    holder->refresh();
    holder->refresh();
    answer(0, R"({"items":[{"id":"a"}]})");
    answer(1, R"({"items":[{"id":"b"}]})");
    ASSERT_TRUE(test::pumpUntil([&] { return ids(holder->state()) == QStringList{QStringLiteral("b")}; }));
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(answers.size(), 2);
    EXPECT_FALSE(holder->isRefreshing());
}

TEST_F(LinkedWorkHoldersTest, AFetchThatEndsBeforeTheCopyIsReadKeepsItsData)
{
    stored.insert(QStringLiteral("room_linked_task_v1_u1_r1"), QStringLiteral(R"({"items":[{"id":"old"}]})"));
    holdRead = true;
    auto holder = roomHolder();
    answer(0, R"({"items":[{"id":"new"}]})");
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().data.has_value(); }));
    readGate.complete();
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(ids(holder->state()), QStringList{QStringLiteral("new")});
}

TEST_F(LinkedWorkHoldersTest, AFailureKeepsShownDataMarksFailedOnlyWithoutAndTheNextRefreshClearsIt)
{
    auto holder = roomHolder();
    fail(0);
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().failed; }));
    EXPECT_FALSE(holder->state().data);

    QList<RoomState> seen;
    QObject::connect(holder.get(), &StateNotifierBase::changed, [&] { seen.append(holder->state()); });
    holder->refresh();
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.first(), RoomState{}) << "a new refresh first shows (none, false)";
    answer(1, R"({"items":[{"id":"a"}]})");
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().data.has_value(); }));

    holder->refresh();
    fail(2);
    ASSERT_TRUE(test::pumpUntil([&] { return !holder->isRefreshing(); }));
    EXPECT_FALSE(holder->state().failed);
    EXPECT_EQ(ids(holder->state()), QStringList{QStringLiteral("a")});
}

TEST_F(LinkedWorkHoldersTest, ACopyThatIsNoObjectIsIgnoredAndAnAnswerThatFailsToReadKeepsTheCopy)
{
    for (const char* copy : {"[1,2]", "not json"}) {
        stored.insert(QStringLiteral("room_linked_task_v1_u1_r1"), QString::fromLatin1(copy));
        answers.clear();
        auto holder = roomHolder();
        ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 1; }));
        test::pumpUntil([] { return false; }, 20);
        EXPECT_EQ(holder->state(), RoomState{}) << copy;
        answer(0, R"({"items":[{"id":"a"}]})");
        ASSERT_TRUE(test::pumpUntil([&] { return holder->state().data.has_value(); })) << copy;
    }

    const QString good = QStringLiteral(R"({"items":[{"id":"kept"}]})");
    stored.insert(QStringLiteral("room_linked_task_v1_u1_r1"), good);
    answers.clear();
    writes = 0;
    auto holder = roomHolder();
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().data.has_value(); }));
    answer(0, R"({"items":[{"id":"x","via":"room"}]})");
    ASSERT_TRUE(test::pumpUntil([&] { return !holder->isRefreshing(); }));
    EXPECT_EQ(ids(holder->state()), QStringList{QStringLiteral("kept")});
    EXPECT_FALSE(holder->state().failed);
    EXPECT_EQ(writes, 0) << "an answer that does not read is not stored";
    EXPECT_EQ(stored.value(QStringLiteral("room_linked_task_v1_u1_r1")), good);
}

TEST_F(LinkedWorkHoldersTest, ARoomHolderRefreshesOnEveryTaskEventUntilDisposed)
{
    int listens = 0;
    int removed = 0;
    TaskEventsService events([&](const QString&, TaskEventsService::InboxHandler) {
        ++listens;
        return TaskEventsService::Remover([&] { ++removed; });
    });
    auto holder = roomHolder(QStringLiteral("u1"), &events);
    EXPECT_EQ(listens, 1);
    answer(0, R"({})");
    ASSERT_TRUE(test::pumpUntil([&] { return !holder->isRefreshing(); }));
    TaskChangedEvent unrelated;
    unrelated.action = QStringLiteral("updated");
    unrelated.taskId = QStringLiteral("elsewhere");
    Q_EMIT events.taskChanged(unrelated);
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 2; }));
    holder.reset();
    EXPECT_EQ(removed, 1);
    Q_EMIT events.taskChanged(unrelated);
    test::pumpUntil([] { return false; }, 20);
    EXPECT_EQ(answers.size(), 2);
}

TEST_F(LinkedWorkHoldersTest, ADocumentHolderFetchesOnlyOnceItsCreationSettled)
{
    Completer<bool> created;
    int gateAsked = 0;
    DocumentLinkedWorkNotifier::Ready ready = [&]() -> QCoro::Task<bool> {
        ++gateAsked;
        const Completer<bool> wait = created;
        co_return co_await wait.task();
    };
    DocumentLinkedWorkNotifier holder(DocumentLinkedWorkNotifier::cacheKey(QStringLiteral("u1"), QStringLiteral("d1")),
                                      fetch(), QStringLiteral("u1"), ready, reconnects(), store());
    ASSERT_TRUE(test::pumpUntil([&] { return gateAsked == 1; }));
    test::pumpUntil([] { return false; }, 20);
    EXPECT_TRUE(answers.isEmpty()) << "nothing is asked while the page is still being created";
    created.complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().failed; })) << "a failed creation is \"not ready\"";
    EXPECT_TRUE(answers.isEmpty());
}

} // namespace
} // namespace tolvik
