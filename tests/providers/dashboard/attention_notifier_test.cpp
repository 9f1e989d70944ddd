#include "providers/dashboard/attention_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Answers the test holds and then lets through, one at a time.
struct HeldAttentionCalls
{
    struct Sent
    {
        QString itemId;
        AnswerId answer;
        std::optional<QString> actorId;
        std::optional<QString> teamId;
        std::optional<QString> text;
        std::optional<Instant> until;
    };
    QList<Sent> sent;
    QStringList undone;
    QList<Completer<AnswerResult>> answers;
    QList<Completer<void>> undos;

    AttentionCalls calls()
    {
        AttentionCalls c;
        c.answer = [this](QString itemId, AnswerId answer, std::optional<QString> actorId, std::optional<QString> teamId,
                          std::optional<QString> text, std::optional<Instant> until) -> QCoro::Task<AnswerResult> {
            sent.append({itemId, answer, actorId, teamId, text, until});
            answers.append(Completer<AnswerResult>());
            const Completer<AnswerResult> gate = answers.last();
            co_return co_await gate.task();
        };
        c.undoAnswer = [this](QString answerId) -> QCoro::Task<void> {
            undone.append(answerId);
            undos.append(Completer<void>());
            const Completer<void> gate = undos.last();
            co_await gate.task();
        };
        c.restore = [this](QString itemId) -> QCoro::Task<void> {
            undone.append(QStringLiteral("restore:") + itemId);
            co_return;
        };
        return c;
    }
};

AttentionItem attentionTestItem(const char* id)
{
    return *AttentionItem::tryParse(Json{{"id", id}, {"source", "approval"}, {"kind", "decide"}, {"answers", Json::array({"not_mine", "later", "redirect", "ask"})}});
}

BackendApiException attentionTestOffline()
{
    return BackendApiException(std::nullopt, QStringLiteral("network_error"), QStringLiteral("Couldn't reach the server."));
}

class AttentionNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { holder.setItems({attentionTestItem("a"), attentionTestItem("b"), attentionTestItem("c")}); }

    QStringList ids() const
    {
        QStringList out;
        for (const AttentionItem& item : holder.state().items)
            out << item.id;
        return out;
    }

    HeldAttentionCalls backend;
    AttentionNotifier holder{backend.calls()};
};

TEST_F(AttentionNotifierTest, AnAnswerMarksTheItemBusyAndASecondOneMeanwhileSendsNothing)
{
    const AttentionItem b = holder.state().items[1];
    const Instant until = *parseIsoStrict(QStringLiteral("2026-12-21T14:00:00Z"));
    QCoro::Task<std::optional<AnswerResult>> first =
        holder.answer(b, AnswerId::later, std::nullopt, QStringLiteral("t1"), std::nullopt, until);
    EXPECT_EQ(holder.state().busy.value(QStringLiteral("b")), QStringLiteral("answer:later"));
    // Put off at once: the item stays in place with its return time.
    EXPECT_EQ(holder.state().items[1].state, AttentionState::later);
    EXPECT_EQ(holder.state().items[1].notBefore, until);

    EXPECT_EQ(test::waitForTask(holder.answer(b, AnswerId::notMine)), std::nullopt);
    ASSERT_EQ(backend.sent.size(), 1);
    EXPECT_EQ(backend.sent[0].teamId, QStringLiteral("t1"));
    EXPECT_EQ(backend.sent[0].until, until);

    backend.answers[0].complete(AnswerResult{std::nullopt, AnswerEnds::no, QStringLiteral("Later"), std::nullopt, false});
    EXPECT_TRUE(test::waitForTask(std::move(first)));
    EXPECT_TRUE(holder.state().busy.isEmpty());
    // A later answer records nothing further.
    EXPECT_TRUE(holder.state().answered.isEmpty());
    EXPECT_EQ(holder.state().items[1].state, AttentionState::later);
}

TEST_F(AttentionNotifierTest, FailedAnswersRollBackAndTellTheFailure)
{
    QCoro::Task<std::optional<AnswerResult>> leaving = holder.answer(holder.state().items[1], AnswerId::notMine);
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    ASSERT_TRUE(holder.state().doneFor(QStringLiteral("b")));
    backend.answers[0].fail(attentionTestOffline());
    EXPECT_EQ(test::waitForTask(std::move(leaving)), std::nullopt);
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(holder.state().doneFor(QStringLiteral("b")));
    EXPECT_EQ(holder.state().failed.value(QStringLiteral("b")).message,
              QStringLiteral("Couldn't reach the server. Check your connection and try again."));
    EXPECT_TRUE(holder.state().busy.isEmpty());

    const AttentionItem c = holder.state().items[2];
    QCoro::Task<std::optional<AnswerResult>> snoozing =
        holder.answer(c, AnswerId::later, std::nullopt, std::nullopt, std::nullopt, Instant::fromSeconds(1'800'000'000));
    backend.answers[1].fail(attentionTestOffline());
    EXPECT_EQ(test::waitForTask(std::move(snoozing)), std::nullopt);
    EXPECT_EQ(holder.state().items[2], c);
}

TEST_F(AttentionNotifierTest, WhatAResultLeavesDependsOnItsEndsAndTheAnswer)
{
    struct Case
    {
        const char* what;
        AnswerId answer;
        AnswerEnds ends;
        bool answered;
        bool done;
    };
    const Case cases[] = {
        {"an answer that keeps the item records its effect", AnswerId::redirect, AnswerEnds::no, true, false},
        {"asking records nothing", AnswerId::ask, AnswerEnds::no, false, false},
        {"an answer that ends it for me completes it", AnswerId::redirect, AnswerEnds::me, false, true},
    };
    for (const Case& c : cases) {
        AttentionNotifier local{backend.calls()};
        local.setItems({attentionTestItem("x")});
        QCoro::Task<std::optional<AnswerResult>> running =
            local.answer(local.state().items[0], c.answer, QStringLiteral("bo"));
        backend.answers.last().complete(
            AnswerResult{QStringLiteral("ans-1"), c.ends, QStringLiteral("Handed to Bo"), std::nullopt, true});
        ASSERT_TRUE(test::waitForTask(std::move(running))) << c.what;
        EXPECT_EQ(local.state().answered.contains(QStringLiteral("x")), c.answered) << c.what;
        const std::optional<AttentionDoneRecord> record = local.state().doneFor(QStringLiteral("x"));
        EXPECT_EQ(record.has_value(), c.done) << c.what;
        if (record) {
            EXPECT_TRUE(record->undoable) << c.what;
            EXPECT_EQ(record->answerId, QStringLiteral("ans-1")) << c.what;
            EXPECT_EQ(record->label, QStringLiteral("Handed over")) << c.what;
        }
    }
}

TEST_F(AttentionNotifierTest, UndoingAnAnswerThatKeptTheItemSendsItsIdAndRestoresItOnFailure)
{
    QCoro::Task<std::optional<AnswerResult>> running = holder.answer(holder.state().items[0], AnswerId::redirect);
    backend.answers[0].complete(AnswerResult{QStringLiteral("ans-7"), AnswerEnds::no, QStringLiteral("Handed to Bo"), std::nullopt, true});
    ASSERT_TRUE(test::waitForTask(std::move(running)));
    const Answered answered = holder.state().answered.value(QStringLiteral("a"));

    QCoro::Task<void> undoing = holder.undo(QStringLiteral("a"));
    EXPECT_EQ(backend.undone, QStringList{QStringLiteral("ans-7")});
    EXPECT_EQ(holder.state().busy.value(QStringLiteral("a")), QStringLiteral("attention.undo_answer"));
    EXPECT_FALSE(holder.state().answered.contains(QStringLiteral("a")));
    backend.undos[0].fail(attentionTestOffline());
    test::waitForTask(std::move(undoing));
    EXPECT_EQ(holder.state().answered.value(QStringLiteral("a")), answered);
    EXPECT_TRUE(holder.state().busy.isEmpty());

    // An answer that cannot be undone is left alone.
    AttentionNotifier local{backend.calls()};
    local.setItems({attentionTestItem("y")});
    QCoro::Task<std::optional<AnswerResult>> other = local.answer(local.state().items[0], AnswerId::redirect);
    backend.answers.last().complete(AnswerResult{QStringLiteral("ans-8"), AnswerEnds::no, QStringLiteral("x"), std::nullopt, false});
    ASSERT_TRUE(test::waitForTask(std::move(other)));
    test::waitForTask(local.undo(QStringLiteral("y")));
    EXPECT_EQ(backend.undone.size(), 1);
}

inline const Provider<ValueNotifier<std::optional<QString>>> attentionTestUserProvider{
    "attentionTestUserProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("ada")); }};

TEST_F(AttentionNotifierTest, AnotherAccountStartsEmptyAndTheLastAccountsAnswerChangesNothing)
{
    StateContainer window;
    StateContainer scope(window, {
        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(attentionTestUserProvider); }),
        featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
        }),
        attentionCallsProvider.overrideWithValue(backend.calls()),
        attentionUserIdProvider.inScope(),
        attentionProvider.inScope(),
    });
    AttentionNotifier& shared = scope.read(attentionProvider);
    shared.setItems({attentionTestItem("a")});
    QCoro::Task<std::optional<AnswerResult>> running = shared.answer(shared.state().items[0], AnswerId::redirect);
    ASSERT_TRUE(shared.state().busy.contains(QStringLiteral("a")));

    scope.read(attentionTestUserProvider).setState(QStringLiteral("bo"));
    EXPECT_EQ(shared.state(), AttentionListState{});
    backend.answers.last().complete(AnswerResult{QStringLiteral("ans-1"), AnswerEnds::no, QStringLiteral("x"), std::nullopt, true});
    EXPECT_EQ(test::waitForTask(std::move(running)), std::nullopt);
    EXPECT_EQ(shared.state(), AttentionListState{});
}

inline const Provider<ValueNotifier<bool>> attentionTestDashboardOn{
    "attentionTestDashboardOn", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

// While the dashboard feature is off the list has no user: nothing is read from the cache or asked
// of the backend; switched on, that user's copy is painted and refreshed.
TEST_F(AttentionNotifierTest, TheDashboardFeatureSwitchedOffLeavesTheListWithoutAUser)
{
    QStringList cacheReads;
    int listed = 0;
    AttentionCalls calls = backend.calls();
    calls.readCache = [&cacheReads](QString userId) -> QCoro::Task<std::optional<AttentionPage>> {
        cacheReads.append(userId);
        AttentionPage page;
        page.items = {attentionTestItem("cached")};
        co_return page;
    };
    calls.list = [&listed](std::optional<QString>) -> QCoro::Task<AttentionPage> {
        ++listed;
        co_return AttentionPage{};
    };
    StateContainer window;
    StateContainer scope(window, {
        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(attentionTestUserProvider); }),
        featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch& w) {
                return w.watch(attentionTestDashboardOn) ? FeaturePolicyDecision::open()
                                                         : FeaturePolicyDecision::closedByModule();
            });
        }),
        attentionCallsProvider.overrideWithValue(calls),
        attentionUserIdProvider.inScope(),
        attentionProvider.inScope(),
    });
    AttentionNotifier& shared = scope.read(attentionProvider);
    EXPECT_EQ(scope.read(attentionUserIdProvider).state(), std::nullopt);
    EXPECT_FALSE(test::waitForTask(shared.refreshList()));
    EXPECT_EQ(listed, 0);
    EXPECT_TRUE(cacheReads.isEmpty());

    scope.read(attentionTestDashboardOn).setState(true);
    EXPECT_EQ(scope.read(attentionUserIdProvider).state(), QStringLiteral("ada"));
    ASSERT_TRUE(test::pumpUntil([&] { return !shared.state().items.isEmpty(); }));
    EXPECT_EQ(cacheReads, QStringList{QStringLiteral("ada")});
    EXPECT_EQ(shared.state().items.first().id, QStringLiteral("cached"));

    scope.read(attentionTestDashboardOn).setState(false);
    EXPECT_EQ(shared.state(), AttentionListState{});
}

// The count the rail's dashboard badge is fed: the open items from the window's start, before the
// dashboard is opened, following the counts as items leave; switched off, nothing.
TEST_F(AttentionNotifierTest, TheOpenCountFollowsTheItemsWithoutTheDashboardOpened)
{
    AttentionCalls calls = backend.calls();
    calls.readCache = [](QString) -> QCoro::Task<std::optional<AttentionPage>> {
        AttentionPage page;
        page.items = {attentionTestItem("a"), attentionTestItem("b"), attentionTestItem("c")};
        page.counts.open = 3;
        co_return page;
    };
    StateContainer window;
    StateContainer scope(window, {
        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(attentionTestUserProvider); }),
        featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
            const bool dashboard = feature == AppFeature::dashboard;
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [dashboard](Watch& w) {
                return !dashboard || w.watch(attentionTestDashboardOn) ? FeaturePolicyDecision::open()
                                                                        : FeaturePolicyDecision::closedByModule();
            });
        }),
        attentionCallsProvider.overrideWithValue(calls),
        attentionUserIdProvider.inScope(),
        attentionProvider.inScope(),
        attentionOpenCountProvider.inScope(),
    });
    scope.read(attentionTestDashboardOn).setState(true);
    const auto badge = [&scope] { return scope.read(attentionOpenCountProvider).state(); };
    ASSERT_TRUE(test::pumpUntil([&] { return badge() == 3; })) << badge();

    AttentionNotifier& shared = scope.read(attentionProvider);
    QCoro::Task<std::optional<AnswerResult>> leaving = shared.answer(shared.state().items[0], AnswerId::notMine);
    EXPECT_EQ(badge(), 2);
    backend.answers.last().complete(AnswerResult{std::nullopt, AnswerEnds::me, QStringLiteral("Not mine"), std::nullopt, false});
    EXPECT_TRUE(test::waitForTask(std::move(leaving)));
    EXPECT_EQ(badge(), 2);

    scope.read(attentionTestDashboardOn).setState(false);
    EXPECT_EQ(badge(), 0);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// An approval someone else answered first is done here too: its row says who answered, with no
// failure and nothing to retry; any other refusal still fails with a retry.
TEST(AttentionSpentApprovalTest, AnApprovalAnsweredElsewhereLeavesTheListAsAnsweredNotAsAFailure)
{
    struct Case
    {
        const char* name;
        std::exception_ptr refusal;
        std::optional<QString> doneLabel; // none: the item stays with a failure
    };
    const Json byAda{{"decision", {{"status", "approved"}, {"decided_by_name", "Ada Lind"}}}};
    const Case cases[] = {
        {"answered, who known", std::make_exception_ptr(BackendApiException(409, QStringLiteral("approval_answered"),
                                                    QStringLiteral("Approval already answered"), byAda)),
         QStringLiteral("Approved by Ada Lind")},
        // As the approval calls refuse: their error keeps the refusal's details.
        {"answered, through the approval calls",
         std::make_exception_ptr(ApiError(QStringLiteral("Approval already answered"), byAda)),
         QStringLiteral("Approved by Ada Lind")},
        {"answered, who unknown", std::make_exception_ptr(BackendApiException(409, QStringLiteral("http_409"), QStringLiteral("Approval already answered"))),
         QStringLiteral("Already answered")},
        {"gone", std::make_exception_ptr(BackendApiException(404, QStringLiteral("http_404"), QStringLiteral("Approval not found"))),
         QStringLiteral("Already answered")},
        {"another conflict", std::make_exception_ptr(BackendApiException(409, QStringLiteral("http_409"), QStringLiteral("Busy, try later"))),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttentionCommandTable table;
        int sent = 0;
        const std::exception_ptr refusal = c.refusal;
        table.commands.insert(QStringLiteral("approval.approve"),
                              AttentionCommand{{QStringLiteral("approval_id")}, {},
                                               [&sent, refusal](Json) -> QCoro::Task<void> {
                                                   ++sent;
                                                   std::rethrow_exception(refusal);
                                                   co_return;
                                               }});
        AttentionNotifier holder{AttentionCalls{}, std::nullopt, table};
        const AttentionItem item = *AttentionItem::tryParse(Json{{"id", "att-approval"}, {"source", "approval"}, {"kind", "decide"}});
        holder.setItems({item});
        const AttentionAction approve = *AttentionAction::tryParse(
            Json{{"id", "approve"}, {"label", "Approve"}, {"command", "approval.approve"}, {"args", {{"approval_id", "apr-1"}}}});

        const bool ran = test::waitForTask(holder.runAction(item, approve, QString()));
        EXPECT_EQ(sent, 1);
        EXPECT_TRUE(holder.state().busy.isEmpty());
        if (c.doneLabel) {
            EXPECT_TRUE(ran);
            EXPECT_TRUE(holder.state().items.isEmpty());
            EXPECT_FALSE(holder.state().failed.contains(QStringLiteral("att-approval")));
            const std::optional<AttentionDoneRecord> done = holder.state().doneFor(QStringLiteral("att-approval"));
            ASSERT_TRUE(done);
            EXPECT_EQ(done->label, *c.doneLabel);
            EXPECT_FALSE(done->undoable);
        } else {
            EXPECT_FALSE(ran);
            EXPECT_EQ(holder.state().items.size(), 1);
            EXPECT_TRUE(holder.state().failed.contains(QStringLiteral("att-approval")));
        }
    }
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// "attention.changed" naming items settled elsewhere takes them out at once, their done rows saying
// who answered; an item this client is answering itself, or one not listed, is left to its own end.
TEST(AttentionSettledElsewhereTest, ASettledEventTakesTheItemOutAsAnsweredByWhoeverDid)
{
    HeldAttentionCalls backend;
    AttentionNotifier holder{backend.calls()};
    holder.setItems({attentionTestItem("att-approval"), attentionTestItem("att-goal"), attentionTestItem("att-busy")});
    std::function<void(InboxEvent)> sink;
    holder.followRealtime(
        [&sink](std::function<void(InboxEvent)> events) {
            sink = std::move(events);
            return std::function<void()>([] {});
        },
        gatewayNeverConnects());
    ASSERT_TRUE(sink);
    // The third is being answered here meanwhile.
    QCoro::Task<std::optional<AnswerResult>> own = holder.answer(holder.state().items[2], AnswerId::notMine);
    InboxEvent event;
    event.kind = QStringLiteral("attention.changed");
    event.data = Json{{"settled", Json::array({
                          Json{{"item_id", "att-approval"}, {"decision", "approved"},
                               {"answered_by", {{"id", "u-ada"}, {"name", "Ada Lind"}}}},
                          Json{{"item_id", "att-goal"}, {"decision", "rejected"}, {"answered_by", {{"id", "u-noor"}}}},
                          Json{{"item_id", "att-busy"}, {"decision", "approved"}, {"answered_by", {{"name", "Ada Lind"}}}},
                          Json{{"item_id", "att-unknown"}, {"decision", "approved"}, {"answered_by", {{"name", "Ada Lind"}}}},
                      })}};
    sink(event);
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().items.isEmpty(); }));
    const std::optional<AttentionDoneRecord> approved = holder.state().doneFor(QStringLiteral("att-approval"));
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->label, QStringLiteral("Approved by Ada Lind"));
    EXPECT_FALSE(approved->undoable);
    const std::optional<AttentionDoneRecord> unnamed = holder.state().doneFor(QStringLiteral("att-goal"));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->label, QStringLiteral("Already answered"));
    EXPECT_FALSE(holder.state().doneFor(QStringLiteral("att-unknown")));
    // The own answer ends as its own.
    ASSERT_EQ(backend.answers.size(), 1);
    backend.answers.last().complete(AnswerResult{std::nullopt, AnswerEnds::me, QStringLiteral("Not mine"), std::nullopt, false});
    EXPECT_TRUE(test::waitForTask(std::move(own)));
    const std::optional<AttentionDoneRecord> mine = holder.state().doneFor(QStringLiteral("att-busy"));
    ASSERT_TRUE(mine);
    EXPECT_NE(mine->label, QStringLiteral("Approved by Ada Lind"));
}

} // namespace
} // namespace tolvik
