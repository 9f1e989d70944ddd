#include "providers/linked_work/entity_drafts_provider.h"

#include "services/backend/backend_api_exception.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tolvik {
namespace {

EntityDraft draftNamed(const QString& id, const QString& fingerprint = {})
{
    EntityDraft draft{id, Json{{"title", id.toStdString()}}};
    draft.entityId = QStringLiteral("TASK_t1");
    draft.roomId = QStringLiteral("r1");
    if (!fingerprint.isEmpty())
        draft.fingerprint = fingerprint;
    return draft;
}

// The drafts endpoints, answered when and how the test says.
struct FakeDraftBackend
{
    struct Update
    {
        QString draftId;
        Json fields;
        Completer<EntityDraft> answer;
    };
    struct Published
    {
        QString draftId;
        std::optional<QString> fingerprint;
    };

    QList<EntityDraft> listed;
    int lists = 0;
    std::deque<Update> updates; // unanswered, in the order sent
    QList<Json> sentUpdates;
    QList<Published> published;
    QStringList discarded;
    std::optional<Completer<EntityDraft>> heldPublish; // set: publishing waits for it
    std::optional<BackendApiException> refusePublish;
    std::optional<QList<EntityDraft>> cached;
    int cacheWrites = 0;

    EntityDraftCalls calls()
    {
        EntityDraftCalls c;
        c.list = [this](QString) -> QCoro::Task<QList<EntityDraft>> {
            ++lists;
            co_return QList<EntityDraft>(listed); // a copy: the member stays for the next list

        };
        c.update = [this](QString draftId, Json fields) {
            sentUpdates.append(fields);
            Completer<EntityDraft> answer;
            updates.push_back({draftId, fields, answer});
            return answer.task();
        };
        c.discard = [this](QString draftId) -> QCoro::Task<EntityDraft> {
            discarded.append(draftId);
            co_return draftNamed(draftId);
        };
        c.restore = [](QString draftId) -> QCoro::Task<EntityDraft> { co_return draftNamed(draftId); };
        c.publish = [this](QString draftId, std::optional<QString> fingerprint) -> QCoro::Task<EntityDraft> {
            published.append({draftId, fingerprint});
            if (refusePublish)
                throw *refusePublish;
            if (heldPublish)
                co_return co_await heldPublish->task();
            co_return draftNamed(draftId);
        };
        c.readCache = [this](QString, QString) -> QCoro::Task<std::optional<QList<EntityDraft>>> {
            co_return std::optional<QList<EntityDraft>>(cached);
        };
        c.writeCache = [this](QString, QString, QList<EntityDraft>) -> QCoro::Task<void> {
            ++cacheWrites;
            co_return;
        };
        return c;
    }

    // Answers the oldest unanswered update: the backend's draft with the fields merged in.
    void take(const EntityDraft& onServer, const QString& fingerprint)
    {
        Update next = updates.front();
        updates.pop_front();
        EntityDraft answer = onServer.withFields(next.fields);
        answer.fingerprint = fingerprint;
        next.answer.complete(answer);
    }
    void takeAt(size_t index, EntityDraft answer)
    {
        Update next = updates[index];
        updates.erase(updates.begin() + qsizetype(index));
        next.answer.complete(std::move(answer));
    }
    void refuseOldest(BackendApiException error)
    {
        Update next = updates.front();
        updates.pop_front();
        next.answer.fail(std::move(error));
    }
};

class EntityDraftsNotifierTest : public ::testing::Test
{
protected:
    std::unique_ptr<EntityDraftsNotifier> make(QList<EntityDraft> drafts)
    {
        backend.listed = std::move(drafts);
        EntityDraftsDeps deps;
        deps.entityId = QStringLiteral("TASK_t1");
        deps.calls = backend.calls();
        deps.userId = QStringLiteral("u1");
        deps.draftSignals = [this](std::function<void(const Json&)> sink) {
            signalSink = std::move(sink);
            return std::function<void()>([this] { signalSink = {}; });
        };
        deps.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = {}; });
        };
        auto notifier = std::make_unique<EntityDraftsNotifier>(std::move(deps));
        notifier->listen();
        test::waitForTask(notifier->load());
        return notifier;
    }

    FakeDraftBackend backend;
    std::function<void(const Json&)> signalSink;
    std::function<void()> reconnect;
};

TEST_F(EntityDraftsNotifierTest, TheCurrentDraftIsTheSelectedOneElseTheLastListed)
{
    EntityDraftsState state;
    EXPECT_FALSE(state.current());
    state.drafts = {draftNamed(QStringLiteral("d1")), draftNamed(QStringLiteral("d2"))};
    EXPECT_EQ(state.current()->id, QStringLiteral("d2"));
    state.selectedDraftId = QStringLiteral("d1");
    EXPECT_EQ(state.current()->id, QStringLiteral("d1"));
    state.selectedDraftId = QStringLiteral("gone");
    EXPECT_EQ(state.current()->id, QStringLiteral("d2"));
    state.showingLive = true;
    EXPECT_FALSE(state.active());
    EXPECT_EQ(state.current()->id, QStringLiteral("d2"));
}

TEST_F(EntityDraftsNotifierTest, TheLocalCopyShowsFirstThenTheListAndEventsOfThisEntityOrAReconnectReload)
{
    backend.cached = QList<EntityDraft>{draftNamed(QStringLiteral("old"))};
    backend.listed = {draftNamed(QStringLiteral("d1"))};
    EntityDraftsDeps deps;
    deps.entityId = QStringLiteral("TASK_t1");
    deps.calls = backend.calls();
    deps.userId = QStringLiteral("u1");
    EntityDraftsNotifier cold(deps);
    QStringList seen;
    QObject::connect(&cold, &StateNotifierBase::changed, &cold, [&] {
        if (const std::optional<EntityDraft> current = cold.state().current())
            seen.append(current->id);
    });
    test::waitForTask(cold.load());
    test::drainEvents();
    EXPECT_TRUE(cold.state().loaded);
    EXPECT_EQ(cold.state().current()->id, QStringLiteral("d1"));
    EXPECT_EQ(backend.cacheWrites, 1) << "the listed drafts are kept";

    std::unique_ptr<EntityDraftsNotifier> drafts = make({draftNamed(QStringLiteral("d1"))});
    const int before = backend.lists;
    ASSERT_TRUE(signalSink);
    signalSink(Json{{"entity_id", "TASK_other"}});
    test::drainEvents();
    EXPECT_EQ(backend.lists, before) << "another entity's change";
    signalSink(Json{{"entity_id", "TASK_t1"}});
    ASSERT_TRUE(test::pumpUntil([&] { return backend.lists == before + 1; }));
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return backend.lists == before + 2; }));
    drafts->dispose();
    EXPECT_FALSE(signalSink) << "disposing ends the subscription";
    EXPECT_FALSE(reconnect);
}

TEST_F(EntityDraftsNotifierTest, TwoQuickEditsAnsweredInReverseOrderEndWithTheSecondsAnswer)
{
    const EntityDraft onServer = draftNamed(QStringLiteral("d1"), QStringLiteral("f0"));
    std::unique_ptr<EntityDraftsNotifier> drafts = make({onServer});
    QCoro::Task<bool> first = drafts->edit(QStringLiteral("d1"), Json{{"title", "A"}});
    QCoro::Task<bool> second = drafts->edit(QStringLiteral("d1"), Json{{"title", "B"}});
    EXPECT_EQ(drafts->state().current()->text(QStringLiteral("title")), QStringLiteral("B")) << "shown at once";
    ASSERT_EQ(backend.updates.size(), 2u);

    EntityDraft secondAnswer = onServer.withFields(Json{{"title", "B"}});
    secondAnswer.fingerprint = QStringLiteral("f2");
    backend.takeAt(1, secondAnswer);
    EXPECT_TRUE(test::waitForTask(std::move(second)));
    EntityDraft firstAnswer = onServer.withFields(Json{{"title", "A"}});
    firstAnswer.fingerprint = QStringLiteral("f1");
    backend.takeAt(0, firstAnswer);
    EXPECT_TRUE(test::waitForTask(std::move(first)));
    EXPECT_EQ(drafts->state().current(), secondAnswer) << "a late answer to an older edit is ignored";

    backend.sentUpdates.clear();
    EXPECT_TRUE(test::waitForTask(drafts->edit(QStringLiteral("d1"), Json::object())));
    EXPECT_TRUE(backend.sentUpdates.isEmpty()) << "an empty edit sends nothing";

    QCoro::Task<bool> unlisted = drafts->edit(QStringLiteral("elsewhere"), Json{{"title", "C"}});
    const EntityDraftsState before = drafts->state();
    backend.take(draftNamed(QStringLiteral("elsewhere")), QStringLiteral("fx"));
    EXPECT_TRUE(test::waitForTask(std::move(unlisted)));
    EXPECT_EQ(drafts->state(), before) << "a draft not listed is sent and the state left alone";
}

TEST_F(EntityDraftsNotifierTest, AFailedEditStaysShownAndFilingResendsItFirstAndStopsWhenRefusedAgain)
{
    const EntityDraft onServer = draftNamed(QStringLiteral("d1"), QStringLiteral("f0"));
    std::unique_ptr<EntityDraftsNotifier> drafts = make({onServer});
    QCoro::Task<bool> edit = drafts->edit(QStringLiteral("d1"), Json{{"title", "Mine"}});
    backend.refuseOldest(BackendApiException::networkError(QStringLiteral("offline")));
    EXPECT_FALSE(test::waitForTask(std::move(edit)));
    EXPECT_EQ(drafts->state().current()->text(QStringLiteral("title")), QStringLiteral("Mine"));
    EXPECT_TRUE(drafts->state().isUnsent(QStringLiteral("d1")));

    test::waitForTask(drafts->load());
    EXPECT_EQ(drafts->state().current()->text(QStringLiteral("title")), QStringLiteral("Mine"))
        << "a reload keeps the unsent change over the listed draft";

    QCoro::Task<bool> refused = drafts->publish(QStringLiteral("d1"));
    ASSERT_EQ(backend.updates.size(), 1u) << "the change goes again before filing";
    EXPECT_EQ(backend.updates.front().fields, (Json{{"title", "Mine"}}));
    backend.refuseOldest(BackendApiException(422, QStringLiteral("invalid_changes"), QStringLiteral("Title too long")));
    EXPECT_FALSE(test::waitForTask(std::move(refused)));
    EXPECT_TRUE(backend.published.isEmpty()) << "nothing is filed";
    EXPECT_EQ(drafts->state().error, QStringLiteral("Title too long"));
    EXPECT_FALSE(drafts->state().pending);
    EXPECT_TRUE(drafts->state().isUnsent(QStringLiteral("d1")));

    QCoro::Task<bool> filed = drafts->publish(QStringLiteral("d1"));
    ASSERT_EQ(backend.updates.size(), 1u);
    backend.take(onServer, QStringLiteral("f-resent"));
    EXPECT_TRUE(test::waitForTask(std::move(filed)));
    ASSERT_EQ(backend.published.size(), 1);
    EXPECT_EQ(backend.published[0].fingerprint, QStringLiteral("f-resent")) << "the backend's last answer";
    EXPECT_TRUE(drafts->state().drafts.isEmpty());
    EXPECT_FALSE(drafts->state().isUnsent(QStringLiteral("d1")));
}

TEST_F(EntityDraftsNotifierTest, FilingWaitsForEditsInFlightAndOnlyOneActionRunsAtATime)
{
    const EntityDraft onServer = draftNamed(QStringLiteral("d1"), QStringLiteral("f0"));
    std::unique_ptr<EntityDraftsNotifier> drafts = make({onServer});
    QCoro::Task<bool> edit = drafts->edit(QStringLiteral("d1"), Json{{"status", "done"}});
    backend.heldPublish = Completer<EntityDraft>();
    QCoro::Task<bool> publish = drafts->publish(QStringLiteral("d1"));
    test::drainEvents();
    EXPECT_TRUE(backend.published.isEmpty()) << "the edit is still in flight";
    EXPECT_EQ(drafts->state().pending, EntityDraftAction::publish);

    EXPECT_FALSE(test::waitForTask(drafts->discard(QStringLiteral("d1")))) << "refused while filing";
    EXPECT_TRUE(backend.discarded.isEmpty());

    backend.take(onServer, QStringLiteral("f1"));
    EXPECT_TRUE(test::waitForTask(std::move(edit)));
    ASSERT_TRUE(test::pumpUntil([&] { return backend.published.size() == 1; }));
    EXPECT_EQ(backend.published[0].fingerprint, QStringLiteral("f1"));
    backend.heldPublish->complete(onServer);
    EXPECT_TRUE(test::waitForTask(std::move(publish)));
    EXPECT_FALSE(drafts->state().pending);
    EXPECT_TRUE(drafts->state().drafts.isEmpty());
}

TEST_F(EntityDraftsNotifierTest, RefusalsBecomeConflictFieldsOrTheChangedSentenceWithAReload)
{
    std::unique_ptr<EntityDraftsNotifier> drafts = make({draftNamed(QStringLiteral("d1"), QStringLiteral("f0"))});
    backend.refusePublish = BackendApiException(409, QStringLiteral("draft_conflict"), QStringLiteral("Both sides"),
                                                Json{{"fields", Json::array({"title", 3})}});
    EXPECT_FALSE(test::waitForTask(drafts->publish(QStringLiteral("d1"))));
    EXPECT_EQ(drafts->state().conflictFields, (QStringList{QStringLiteral("title"), QStringLiteral("3")}));
    EXPECT_FALSE(drafts->state().error);

    backend.refusePublish = BackendApiException(409, QStringLiteral("draft_conflict"), QStringLiteral("Both sides"));
    EXPECT_FALSE(test::waitForTask(drafts->publish(QStringLiteral("d1"))));
    EXPECT_EQ(drafts->state().conflictFields, QStringList());

    const int lists = backend.lists;
    backend.refusePublish = BackendApiException(409, QStringLiteral("draft_changed"), QStringLiteral("Stale"));
    EXPECT_FALSE(test::waitForTask(drafts->publish(QStringLiteral("d1"))));
    EXPECT_EQ(drafts->state().error,
              QStringLiteral("The draft changed since you opened it. Review the latest version, then file it."));
    EXPECT_FALSE(drafts->state().conflictFields) << "cleared when the next action began";
    ASSERT_TRUE(test::pumpUntil([&] { return backend.lists == lists + 1; })) << "the latest version is read";

    backend.refusePublish = BackendApiException::networkError(QStringLiteral("down"));
    EXPECT_FALSE(test::waitForTask(drafts->publish(QStringLiteral("d1"))));
    EXPECT_EQ(drafts->state().error, QStringLiteral("Couldn't reach the server."));
    EXPECT_EQ(drafts->state().drafts.size(), 1);
}

TEST_F(EntityDraftsNotifierTest, DiscardGivesTheShownDraftAndRestorePutsItLastSelected)
{
    std::unique_ptr<EntityDraftsNotifier> drafts =
        make({draftNamed(QStringLiteral("d1")), draftNamed(QStringLiteral("d2"))});
    drafts->showLive(true);
    const std::optional<EntityDraft> gone = test::waitForTask(drafts->discard(QStringLiteral("d1")));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->id, QStringLiteral("d1"));
    EXPECT_EQ(drafts->state().drafts.size(), 1);
    EXPECT_FALSE(drafts->state().showingLive);

    drafts->showLive(true);
    EXPECT_TRUE(test::waitForTask(drafts->restore(QStringLiteral("d1"))));
    ASSERT_EQ(drafts->state().drafts.size(), 2);
    EXPECT_EQ(drafts->state().drafts.last().id, QStringLiteral("d1"));
    EXPECT_EQ(drafts->state().selectedDraftId, QStringLiteral("d1"));
    EXPECT_FALSE(drafts->state().showingLive);
    EXPECT_EQ(drafts->focus(QStringLiteral("d2")).current()->id, QStringLiteral("d2"));
}

} // namespace
} // namespace tolvik
