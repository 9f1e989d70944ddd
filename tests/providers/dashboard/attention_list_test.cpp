#include "providers/dashboard/attention_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/inbox_events.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

Json attentionListRow(const char* id, const char* kind = "decide")
{
    return Json{{"id", id}, {"source", "approval"}, {"kind", kind}, {"answers", Json::array({"handle", "ask"})}};
}

AttentionPage attentionListPage(std::initializer_list<const char*> ids, std::optional<QString> cursor = std::nullopt)
{
    AttentionPage page;
    for (const char* id : ids)
        page.items.append(*AttentionItem::tryParse(attentionListRow(id)));
    page.counts = AttentionCounts::fromJson(Json{{"open", ids.size()}, {"by_kind", {{"decide", ids.size()}}}});
    page.nextCursor = std::move(cursor);
    return page;
}

BackendApiException attentionListError(std::optional<int> status, const char* code)
{
    return BackendApiException(status, QString::fromLatin1(code), QStringLiteral("Not found"));
}

// A backend whose pages, writes and copy the test holds and lets through.
struct HeldAttentionList
{
    QList<std::optional<QString>> listed;
    QList<Completer<AttentionPage>> pages;
    QStringList sent;
    QList<Completer<void>> writes;
    QList<AttentionPage> kept;
    std::optional<Completer<std::optional<AttentionPage>>> copy;

    AttentionCalls calls()
    {
        AttentionCalls c;
        c.list = [this](std::optional<QString> cursor) -> QCoro::Task<AttentionPage> {
            listed.append(cursor);
            pages.append(Completer<AttentionPage>());
            const Completer<AttentionPage> gate = pages.last();
            co_return co_await gate.task();
        };
        auto held = [this](QString what) -> QCoro::Task<void> {
            sent.append(what);
            writes.append(Completer<void>());
            const Completer<void> gate = writes.last();
            co_await gate.task();
        };
        c.dismiss = [held](QString id) { return held(QStringLiteral("dismiss ") + id); };
        c.restore = [held](QString id) { return held(QStringLiteral("restore ") + id); };
        c.undoAnswer = [held](QString id) { return held(QStringLiteral("undo ") + id); };
        c.answer = [this](QString id, AnswerId answer, std::optional<QString>, std::optional<QString>,
                          std::optional<QString>, std::optional<Instant>) -> QCoro::Task<AnswerResult> {
            sent.append(QStringLiteral("answer %1 %2").arg(id, answerWireName(answer)));
            co_return AnswerResult{QStringLiteral("ans-1"), AnswerEnds::me, QString(), std::nullopt, true};
        };
        c.readCache = [this](QString) -> QCoro::Task<std::optional<AttentionPage>> {
            copy = Completer<std::optional<AttentionPage>>();
            const Completer<std::optional<AttentionPage>> gate = *copy;
            co_return co_await gate.task();
        };
        c.writeCache = [this](QString, AttentionPage page) { kept.append(std::move(page)); };
        return c;
    }
};

class AttentionListTest : public ::testing::Test
{
protected:
    QStringList ids() const
    {
        QStringList out;
        for (const AttentionItem& item : holder.state().items)
            out << item.id;
        return out;
    }
    void settle() { QCoreApplication::processEvents(); }
    // The holder with a first page of a, b, c shown.
    void showFirstPage(std::optional<QString> cursor = std::nullopt)
    {
        QCoro::Task<bool> first = holder.refreshList();
        backend.pages.last().complete(attentionListPage({"a", "b", "c"}, std::move(cursor)));
        ASSERT_TRUE(test::waitForTask(std::move(first)));
    }

    HeldAttentionList backend;
    AttentionNotifier holder{backend.calls(), QStringLiteral("ada")};
};

TEST_F(AttentionListTest, TheCopyPaintsFirstAndIsIgnoredAfterABackendPage)
{
    ASSERT_TRUE(backend.copy);
    backend.copy->complete(attentionListPage({"x"}));
    settle();
    EXPECT_EQ(ids(), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(holder.state().loaded);

    AttentionNotifier late{backend.calls(), QStringLiteral("ada")};
    QCoro::Task<bool> first = late.refreshList();
    backend.pages.last().complete(attentionListPage({"a"}));
    ASSERT_TRUE(test::waitForTask(std::move(first)));
    backend.copy->complete(attentionListPage({"x"}));
    settle();
    ASSERT_EQ(late.state().items.size(), 1);
    EXPECT_EQ(late.state().items[0].id, QStringLiteral("a"));
    ASSERT_FALSE(backend.kept.isEmpty());
    EXPECT_EQ(backend.kept.last().items, late.state().items);
}

TEST_F(AttentionListTest, AnOlderPageArrivingLastDoesNotOverwriteANewerOne)
{
    QCoro::Task<bool> older = holder.refreshList();
    QCoro::Task<bool> newer = holder.refreshList();
    backend.pages[1].complete(attentionListPage({"new"}));
    EXPECT_TRUE(test::waitForTask(std::move(newer)));
    backend.pages[0].complete(attentionListPage({"old"}));
    EXPECT_FALSE(test::waitForTask(std::move(older)));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("new")});

    QCoro::Task<bool> failing = holder.refreshList();
    backend.pages.last().fail(attentionListError(std::nullopt, "network_error"));
    EXPECT_FALSE(test::waitForTask(std::move(failing)));
    EXPECT_EQ(holder.state().error, QStringLiteral("Couldn't reach the server. Check your connection and try again."));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("new")});
}

TEST_F(AttentionListTest, FurtherPagesAppendNewIdsAndAPageOvertakenByARefreshIsDropped)
{
    showFirstPage(QStringLiteral("p2"));
    QCoro::Task<void> more = holder.loadMore();
    EXPECT_TRUE(holder.state().loadingMore);
    EXPECT_EQ(backend.listed.last(), QStringLiteral("p2"));
    backend.pages.last().complete(attentionListPage({"c", "d"}, QStringLiteral("p3")));
    test::waitForTask(std::move(more));
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(holder.state().nextCursor, QStringLiteral("p3"));
    EXPECT_EQ(holder.state().counts.open, 3) << "a further page's counts are not used";

    QCoro::Task<void> overtaken = holder.loadMore();
    QCoro::Task<bool> refreshing = holder.refreshList();
    backend.pages.last().complete(attentionListPage({"z"}));
    EXPECT_TRUE(test::waitForTask(std::move(refreshing)));
    backend.pages[backend.pages.size() - 2].complete(attentionListPage({"late"}, QStringLiteral("p4")));
    test::waitForTask(std::move(overtaken));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("z")});
    EXPECT_FALSE(holder.state().loadingMore);
    EXPECT_FALSE(holder.state().nextCursor);
}

TEST_F(AttentionListTest, ADismissalThatIsGoneStaysOutAndAnyOtherFailureComesBackWithARetry)
{
    showFirstPage();
    QCoro::Task<void> gone = holder.dismiss(holder.state().items[1], QStringLiteral("Dismissed"));
    EXPECT_EQ(holder.state().busy.value(QStringLiteral("b")), QStringLiteral("attention.dismiss"));
    EXPECT_EQ(holder.state().counts.open, 2);
    const qsizetype listsBefore = backend.listed.size();
    backend.writes.last().fail(attentionListError(404, "not_found"));
    test::waitForTask(std::move(gone));
    EXPECT_EQ(ids(), (QStringList{"a", "c"}));
    EXPECT_FALSE(holder.state().failed.contains(QStringLiteral("b")));
    EXPECT_EQ(backend.listed.size(), listsBefore + 1) << "the list is read again";

    QCoro::Task<void> offline = holder.dismiss(holder.state().items[1], QStringLiteral("Dismissed"));
    backend.writes.last().fail(attentionListError(std::nullopt, "network_error"));
    test::waitForTask(std::move(offline));
    EXPECT_EQ(ids(), (QStringList{"a", "c"}));
    EXPECT_FALSE(holder.state().doneFor(QStringLiteral("c")));
    ASSERT_TRUE(holder.state().failed.contains(QStringLiteral("c")));
    holder.state().failed.value(QStringLiteral("c")).retry();
    EXPECT_EQ(backend.sent.last(), QStringLiteral("dismiss c"));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(holder.state().failed.contains(QStringLiteral("c")));
}

TEST_F(AttentionListTest, UndoReopensAtTheTopAndOnlyAnAnswersUndoRefreshes)
{
    showFirstPage();
    const std::optional<AnswerResult> handled = test::waitForTask(holder.answer(holder.state().items[1], AnswerId::handle));
    ASSERT_TRUE(handled);
    ASSERT_TRUE(holder.state().doneFor(QStringLiteral("b")));
    EXPECT_EQ(holder.state().doneFor(QStringLiteral("b"))->label, QStringLiteral("Wendo is on it"));
    EXPECT_EQ(holder.state().doneFor(QStringLiteral("b"))->answerId, QStringLiteral("ans-1"));

    const qsizetype lists = backend.listed.size();
    QCoro::Task<void> undoing = holder.undo(QStringLiteral("b"));
    EXPECT_EQ(ids(), (QStringList{"b", "a", "c"}));
    backend.writes.last().complete();
    test::waitForTask(std::move(undoing));
    EXPECT_EQ(backend.sent.last(), QStringLiteral("undo ans-1"));
    EXPECT_EQ(backend.listed.size(), lists + 1);

    QCoro::Task<void> dismissing = holder.dismiss(holder.state().items[2], QStringLiteral("Dismissed"));
    backend.writes.last().complete();
    test::waitForTask(std::move(dismissing));
    const qsizetype listsAfterDismiss = backend.listed.size();
    QCoro::Task<void> restoring = holder.undo(QStringLiteral("c"));
    backend.writes.last().complete();
    test::waitForTask(std::move(restoring));
    EXPECT_EQ(backend.sent.last(), QStringLiteral("restore c"));
    EXPECT_EQ(backend.listed.size(), listsAfterDismiss);
    EXPECT_EQ(holder.state().items[0].id, QStringLiteral("c"));
}

TEST_F(AttentionListTest, BringingBackAndReplyingMoveTheOpenCount)
{
    showFirstPage();
    const AttentionItem later =
        holder.state().items[0].copyWith(AttentionState::later, Instant::fromSeconds(1'900'000'000));
    holder.setItems({later, holder.state().items[1], holder.state().items[2]});
    QCoro::Task<void> back = holder.bringBack(later);
    EXPECT_EQ(holder.state().items[0].state, AttentionState::open);
    EXPECT_EQ(holder.state().counts.open, 4);
    backend.writes.last().fail(attentionListError(std::nullopt, "network_error"));
    test::waitForTask(std::move(back));
    EXPECT_EQ(holder.state().items[0], later);
    EXPECT_EQ(holder.state().counts.open, 3);

    const qsizetype lists = backend.listed.size();
    holder.markReplied(holder.state().items[1]);
    EXPECT_EQ(holder.state().items[1].state, AttentionState::waiting);
    EXPECT_EQ(holder.state().counts.open, 2);
    holder.markReplied(*AttentionItem::tryParse(attentionListRow("gone")));
    EXPECT_EQ(backend.listed.size(), lists + 2);
}

TEST_F(AttentionListTest, FollowingRealtimeRefreshesAtOnceAndMergesEventsDuringARefresh)
{
    std::function<void(InboxEvent)> sink;
    bool released = false;
    holder.followRealtime(
        [&](std::function<void(InboxEvent)> next) {
            sink = std::move(next);
            return std::function<void()>([&released] { released = true; });
        },
        {});
    settle();
    ASSERT_EQ(backend.listed.size(), 1);
    ASSERT_TRUE(sink);
    sink(InboxEvent{});
    sink(InboxEvent{});
    settle();
    EXPECT_EQ(backend.listed.size(), 1) << "no second refresh while one runs";
    backend.pages.last().complete(attentionListPage({"a"}));
    settle();
    EXPECT_EQ(ids(), QStringList{QStringLiteral("a")});
    holder.dispose();
    EXPECT_TRUE(released);
}

// Answered on the same person's other client: the event's settled items go under "Done today" at
// once, named by who answered, without waiting for the refresh the event also asks for.
TEST_F(AttentionListTest, ItemsSettledElsewhereShowAsDoneTodayBeforeTheRefresh)
{
    std::function<void(InboxEvent)> sink;
    holder.followRealtime(
        [&](std::function<void(InboxEvent)> next) {
            sink = std::move(next);
            return std::function<void()>([] {});
        },
        {});
    settle();
    backend.pages.last().complete(attentionListPage({"a", "b", "c"}));
    settle();
    ASSERT_EQ(ids(), (QStringList{"a", "b", "c"}));

    InboxEvent event;
    event.kind = QStringLiteral("attention.changed");
    event.data = Json{{"settled", Json::array({Json{{"item_id", "b"}, {"decision", "approved"},
                                                    {"answered_by", {{"id", "ada"}, {"name", "Ada"}}}},
                                               Json{{"item_id", "zz"}, {"decision", "rejected"}}})}};
    sink(event);
    settle();
    EXPECT_EQ(ids(), (QStringList{"a", "c"}));
    const std::optional<AttentionDoneRecord> done = holder.state().doneFor(QStringLiteral("b"));
    ASSERT_TRUE(done) << "the held item is done; one the list never held changes nothing";
    EXPECT_EQ(done->label, QStringLiteral("Approved by Ada"));
    EXPECT_EQ(holder.state().done.size(), 1);
}

TEST(AttentionReplyTest, AReplyShowsPendingThenTheItemWaitsAndAFailureTakesTheLineAway)
{
    HeldAttentionList backend;
    QList<Completer<void>> sends;
    QStringList targets;
    AttentionReplySender sender{[&](AttentionHome home, QString text, QString) -> QCoro::Task<void> {
        targets << home.roomId + QLatin1Char(' ') + text;
        sends.append(Completer<void>());
        const Completer<void> gate = sends.last();
        co_await gate.task();
    }};
    AttentionNotifier holder{backend.calls(), QStringLiteral("ada"), {}, sender};
    Json row = attentionListRow("a");
    row["home"] = Json{{"room_id", "r1"}, {"message_id", "m1"}};
    const AttentionItem item = *AttentionItem::tryParse(row);
    holder.setItems({item});

    QCoro::Task<void> sending = holder.reply(item, QStringLiteral("on it"));
    ASSERT_EQ(holder.state().replies.value(QStringLiteral("a")).size(), 1);
    const CardReply pending = holder.state().replies.value(QStringLiteral("a"))[0];
    EXPECT_TRUE(pending.sending);
    EXPECT_FALSE(pending.roomId) << "a reply under a message starts a thread";
    sends.last().complete();
    test::waitForTask(std::move(sending));
    EXPECT_FALSE(holder.state().replies.value(QStringLiteral("a"))[0].sending);
    EXPECT_EQ(holder.state().items[0].state, AttentionState::waiting);
    EXPECT_EQ(targets, QStringList{QStringLiteral("r1 on it")});

    QCoro::Task<void> failing = holder.reply(item, QStringLiteral("again"));
    sends.last().fail(std::runtime_error("The reply could not be sent."));
    EXPECT_THROW(test::waitForTask(std::move(failing)), std::runtime_error);
    EXPECT_EQ(holder.state().replies.value(QStringLiteral("a")).size(), 1);

    const AttentionItem homeless = *AttentionItem::tryParse(attentionListRow("b"));
    try {
        test::waitForTask(holder.reply(homeless, QStringLiteral("x")));
        ADD_FAILURE() << "sent";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("This has no conversation to reply in."));
    }
    EXPECT_FALSE(holder.state().replies.contains(QStringLiteral("b")));
}

} // namespace
} // namespace tolvik
