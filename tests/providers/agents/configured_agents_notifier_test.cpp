#include "providers/agents/configured_agents.h"

#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_configured_agents_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

ConfiguredAgent notifierAgent(const QString& id, const QString& name = {})
{
    ConfiguredAgent agent;
    agent.actorId = id;
    agent.name = name.isEmpty() ? id : name;
    agent.canEdit = true;
    agent.briefCanEdit = true;
    return agent;
}

ConfiguredAgentPatch namePatch(const QString& name)
{
    ConfiguredAgentPatch patch;
    patch.displayName = name;
    return patch;
}

ConfiguredAgentPatch modelPatch(const QString& model)
{
    ConfiguredAgentPatch patch;
    patch.model = model;
    return patch;
}

std::exception_ptr notifierSilentFailure()
{
    // Says nothing a user could read: the fallback sentence shows.
    return std::make_exception_ptr(std::runtime_error("socket closed"));
}

// One user in workspace t1, over a backend whose replies the test holds and releases.
class ConfiguredAgentsNotifierTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Nothing may stay parked on the fake once the test is over.
        while (service.releaseNext()) {
        }
    }

    void load(QList<ConfiguredAgent> agents)
    {
        service.server = std::move(agents);
        test::waitForTask(notifier.hydrate(user, ws));
        ASSERT_EQ(notifier.state().agents.size(), service.server.size());
        service.calls.clear();
    }

    const ConfiguredAgent& listed(const QString& id) const
    {
        for (const ConfiguredAgent& agent : notifier.state().agents) {
            if (agent.actorId == id)
                return agent;
        }
        static const ConfiguredAgent none;
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return none;
    }

    QStringList listedIds() const
    {
        QStringList ids;
        for (const ConfiguredAgent& agent : notifier.state().agents)
            ids.append(agent.actorId);
        return ids;
    }

    AgentSave save(const QString& id) const { return notifier.state().saves.value(id); }

    test::FakeConfiguredAgentsService service;
    ConfiguredAgentsNotifier notifier{service};
    const QString user = QStringLiteral("u1");
    const std::optional<QString> ws = QStringLiteral("t1");
    const QString a1 = QStringLiteral("a1");
};

TEST_F(ConfiguredAgentsNotifierTest, TwoQuickRenamesShowTheLastAtOnceAndSaveInOrder)
{
    load({notifierAgent(a1, QStringLiteral("Old"))});
    service.storedName = [](const QString& name) { return name.trimmed(); };
    service.holdReplies = true;

    QCoro::Task<void> first = notifier.update(user, a1, namePatch(QStringLiteral("A")));
    QCoro::Task<void> second = notifier.update(user, a1, namePatch(QStringLiteral(" B ")));
    EXPECT_EQ(listed(a1).name, QStringLiteral(" B "));
    EXPECT_EQ(service.callsOf(QStringLiteral("update")).size(), 1); // the second waits its turn
    EXPECT_EQ(save(a1).state.status, SaveStatus::saving);

    ASSERT_TRUE(service.releaseNext());
    EXPECT_TRUE(first.isReady());
    EXPECT_FALSE(second.isReady());
    EXPECT_EQ(save(a1).state.status, SaveStatus::saving);
    EXPECT_EQ(listed(a1).name, QStringLiteral(" B ")); // not reconciled while a later save waits

    const QList<test::FakeConfiguredAgentsService::Call> updates = service.callsOf(QStringLiteral("update"));
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[0].patch, namePatch(QStringLiteral("A")));
    EXPECT_EQ(updates[1].patch, namePatch(QStringLiteral(" B ")));

    ASSERT_TRUE(service.releaseNext());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(save(a1), (AgentSave{SaveState{SaveStatus::saved, std::nullopt}, std::nullopt}));
    EXPECT_EQ(listed(a1).name, QStringLiteral("B"));
    // The cache follows what is shown.
    EXPECT_EQ(service.readCache(user, ws)->first().name, QStringLiteral("B"));
}

TEST_F(ConfiguredAgentsNotifierTest, AFailedRenameStaysUnsavedBehindASavedModelAndRetrySendsOnlyTheName)
{
    load({notifierAgent(a1, QStringLiteral("Old"))});
    service.holdReplies = true;
    service.failNext(QStringLiteral("update"), notifierSilentFailure());
    QCoro::Task<void> rename = notifier.update(user, a1, namePatch(QStringLiteral("A")));
    QCoro::Task<void> model = notifier.update(user, a1, modelPatch(QStringLiteral("m2")));
    ASSERT_TRUE(service.releaseNext());
    EXPECT_EQ(save(a1).state.status, SaveStatus::saving);
    ASSERT_TRUE(service.releaseNext());

    EXPECT_EQ(save(a1), (AgentSave{SaveState{SaveStatus::error, QStringLiteral("Couldn't save.")}, namePatch(QStringLiteral("A"))}));
    EXPECT_EQ(listed(a1).name, QStringLiteral("A")); // nothing is rolled back
    EXPECT_EQ(listed(a1).model, QStringLiteral("m2"));

    // A refresh meanwhile keeps the unsaved name over the server's.
    service.holdReplies = false;
    test::waitForTask(notifier.refresh(user, ws));
    EXPECT_EQ(listed(a1).name, QStringLiteral("A"));
    EXPECT_EQ(service.find(a1)->name, QStringLiteral("Old"));

    service.calls.clear();
    test::waitForTask(notifier.retry(user, a1));
    const QList<test::FakeConfiguredAgentsService::Call> updates = service.callsOf(QStringLiteral("update"));
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].patch, namePatch(QStringLiteral("A")));
    EXPECT_EQ(save(a1), (AgentSave{SaveState{SaveStatus::saved, std::nullopt}, std::nullopt}));

    // Nothing left to retry.
    service.calls.clear();
    test::waitForTask(notifier.retry(user, a1));
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(ConfiguredAgentsNotifierTest, ASeatChangeRepeatsAtMostTenTimesWhileRoomsRemainThenCountsAsSaved)
{
    ConfiguredAgent agent = notifierAgent(a1);
    agent.kind = ConfiguredAgentKind::workspace;
    agent.workspaceId = ws;
    load({agent});
    service.moreRoomsLeft = 11;
    ConfiguredAgentPatch seats;
    seats.seatTeamIds = QStringList{QStringLiteral("g1"), QStringLiteral("g2")};
    seats.model = QStringLiteral("m1");
    test::waitForTask(notifier.update(user, a1, seats));

    const QList<test::FakeConfiguredAgentsService::Call> updates = service.callsOf(QStringLiteral("update"));
    ASSERT_EQ(updates.size(), 11);
    EXPECT_EQ(updates[0].patch, seats);
    ConfiguredAgentPatch seatsOnly;
    seatsOnly.seatTeamIds = seats.seatTeamIds;
    for (int i = 1; i < updates.size(); ++i) {
        EXPECT_EQ(updates[i].patch, seatsOnly);
        EXPECT_EQ(updates[i].teamId, ws); // the agent's workspace goes with every repeat
    }
    EXPECT_EQ(save(a1).state.status, SaveStatus::saved);
    EXPECT_EQ(listed(a1).seatTeamIds, seats.seatTeamIds);
}

TEST_F(ConfiguredAgentsNotifierTest, ARefreshWhileAModelChangeSavesKeepsTheNewModel)
{
    ConfiguredAgent agent = notifierAgent(a1);
    agent.model = QStringLiteral("m1");
    load({agent, notifierAgent(QStringLiteral("a2"))});
    service.holdReplies = true;
    QCoro::Task<void> refreshing = notifier.refresh(user, ws);
    QCoro::Task<void> saving = notifier.update(user, a1, modelPatch(QStringLiteral("m2")));
    service.find(QStringLiteral("a2"))->name = QStringLiteral("Renamed elsewhere");
    ASSERT_TRUE(service.releaseNext()); // the list, still with m1
    EXPECT_TRUE(refreshing.isReady());
    EXPECT_EQ(listed(a1).model, QStringLiteral("m2"));
    EXPECT_EQ(listed(QStringLiteral("a2")).name, QStringLiteral("Renamed elsewhere"));
    EXPECT_FALSE(notifier.state().loading);
    ASSERT_TRUE(service.releaseNext());
    EXPECT_EQ(listed(a1).model, QStringLiteral("m2"));
    EXPECT_EQ(save(a1).state.status, SaveStatus::saved);

    // Back to the default model: the empty patch model clears it.
    service.holdReplies = false;
    test::waitForTask(notifier.update(user, a1, modelPatch(QString())));
    EXPECT_EQ(listed(a1).model, std::nullopt);
}

TEST_F(ConfiguredAgentsNotifierTest, AFailedArchivePutsTheAgentBackAndARefreshMeanwhileDoesNotListIt)
{
    const QString a2 = QStringLiteral("a2");
    load({notifierAgent(a1), notifierAgent(a2), notifierAgent(QStringLiteral("a3"))});
    service.holdReplies = true;
    service.failNext(QStringLiteral("archive"), notifierSilentFailure());
    QCoro::Task<std::optional<QString>> archiving = notifier.archive(user, a2);
    EXPECT_EQ(listedIds(), (QStringList{a1, QStringLiteral("a3")}));

    QCoro::Task<void> refreshing = notifier.refresh(user, ws);
    ASSERT_TRUE(service.release(1)); // the list answers first, still with a2
    EXPECT_EQ(listedIds(), (QStringList{a1, QStringLiteral("a3")}));

    ASSERT_TRUE(service.releaseNext());
    ASSERT_TRUE(archiving.isReady());
    EXPECT_EQ(test::waitForTask(std::move(archiving)), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(listedIds(), (QStringList{a1, a2, QStringLiteral("a3")}));
    EXPECT_EQ(service.readCache(user, ws)->size(), 3);
}

TEST_F(ConfiguredAgentsNotifierTest, OnlyAgentsArchivedInThisRunCanBeRestoredAndAFailedRestoreRemovesItAgain)
{
    const QString a2 = QStringLiteral("a2");
    ConfiguredAgent locked = notifierAgent(QStringLiteral("locked"));
    locked.canEdit = false;
    load({notifierAgent(a1), notifierAgent(a2), locked});

    EXPECT_EQ(test::waitForTask(notifier.restore(user, a1)), std::nullopt);
    EXPECT_EQ(test::waitForTask(notifier.archive(user, QStringLiteral("locked"))), std::nullopt);
    EXPECT_EQ(test::waitForTask(notifier.archive(user, QStringLiteral("unlisted"))), std::nullopt);
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(notifier.state().agents.size(), 3);

    EXPECT_EQ(test::waitForTask(notifier.archive(user, a2)), std::nullopt);
    EXPECT_EQ(listedIds(), (QStringList{a1, QStringLiteral("locked")}));
    service.refuseNext(QStringLiteral("restore"), 409, QStringLiteral("conflict"), QStringLiteral("The agent is busy."));
    EXPECT_EQ(test::waitForTask(notifier.restore(user, a2)), QStringLiteral("The agent is busy."));
    EXPECT_EQ(listedIds(), (QStringList{a1, QStringLiteral("locked")}));

    EXPECT_EQ(test::waitForTask(notifier.restore(user, a2)), std::nullopt);
    EXPECT_EQ(listedIds(), (QStringList{a1, a2, QStringLiteral("locked")}));
    EXPECT_EQ(service.callsOf(QStringLiteral("restore")).size(), 2);
    // Restored once, it is no longer held for another undo.
    service.calls.clear();
    EXPECT_EQ(test::waitForTask(notifier.restore(user, a2)), std::nullopt);
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(ConfiguredAgentsNotifierTest, BriefsSaveByTheHashTheirTurnSeesAndARefusalAsModifiedReloadsAsStale)
{
    ConfiguredAgent agent = notifierAgent(a1);
    agent.brief.content = QStringLiteral("v0");
    agent.brief.contentSha256 = QStringLiteral("h0");
    ConfiguredAgent readOnly = notifierAgent(QStringLiteral("ro"));
    readOnly.briefCanEdit = false;
    load({agent, readOnly});

    EXPECT_EQ(test::waitForTask(notifier.saveBrief(user, QStringLiteral("ro"), QStringLiteral("x"))), BriefSaveResult{});
    EXPECT_TRUE(service.calls.isEmpty());

    notifier.setBriefDraft(user, a1, QStringLiteral("v2"));
    service.holdReplies = true;
    QCoro::Task<BriefSaveResult> first = notifier.saveBrief(user, a1, QStringLiteral("v1"));
    QCoro::Task<BriefSaveResult> second = notifier.saveBrief(user, a1, QStringLiteral("v2"));
    ASSERT_TRUE(service.releaseNext());
    ASSERT_TRUE(service.releaseNext());
    EXPECT_EQ(test::waitForTask(std::move(first)), (BriefSaveResult{std::nullopt, true, false}));
    EXPECT_EQ(test::waitForTask(std::move(second)), (BriefSaveResult{std::nullopt, true, false}));
    const QList<test::FakeConfiguredAgentsService::Call> updates = service.callsOf(QStringLiteral("update"));
    ASSERT_EQ(updates.size(), 2);
    EXPECT_TRUE(updates[0].patch.isEmpty());
    EXPECT_EQ(updates[0].brief->baseContentSha256, QStringLiteral("h0"));
    EXPECT_EQ(updates[1].brief->baseContentSha256, QStringLiteral("sha-1")); // the first save's result
    EXPECT_EQ(listed(a1).brief.content, QStringLiteral("v2"));
    EXPECT_FALSE(notifier.state().briefDrafts.contains(a1)); // the saved text was the draft

    // Someone else saves in between: refused, reloaded, reported stale, not sent again.
    service.holdReplies = false;
    service.find(a1)->brief = DocumentText{};
    service.find(a1)->brief.content = QStringLiteral("theirs");
    service.find(a1)->brief.contentSha256 = QStringLiteral("h9");
    service.calls.clear();
    EXPECT_EQ(test::waitForTask(notifier.saveBrief(user, a1, QStringLiteral("mine"))),
              (BriefSaveResult{std::nullopt, false, true}));
    EXPECT_EQ(service.callsOf(QStringLiteral("update")).size(), 1);
    EXPECT_EQ(service.callsOf(QStringLiteral("list")).size(), 1);
    EXPECT_EQ(listed(a1).brief.content, QStringLiteral("theirs"));

    service.failNext(QStringLiteral("update"), notifierSilentFailure());
    EXPECT_EQ(test::waitForTask(notifier.saveBrief(user, a1, QStringLiteral("mine"))),
              (BriefSaveResult{QStringLiteral("Couldn't save."), false, false}));
}

TEST_F(ConfiguredAgentsNotifierTest, ASecondCreateWhileOneRunsSendsNothingAndAFailedOneCanBeRetried)
{
    load({});
    service.holdReplies = true;
    service.createdName = QString(QLatin1String(""));
    QCoro::Task<std::optional<QString>> creating = notifier.create(user, ConfiguredAgentKind::workspace, ws);
    EXPECT_EQ(notifier.state().creation, (AgentCreation{ConfiguredAgentKind::workspace, ws, std::nullopt}));
    QCoro::Task<std::optional<QString>> again = notifier.create(user, ConfiguredAgentKind::personal, std::nullopt);
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(test::waitForTask(std::move(again)), std::nullopt);
    EXPECT_EQ(service.callsOf(QStringLiteral("create")).size(), 1);

    ASSERT_TRUE(service.releaseNext());
    const std::optional<QString> id = test::waitForTask(std::move(creating));
    ASSERT_TRUE(id);
    EXPECT_EQ(listed(*id).name, QStringLiteral("New agent"));
    EXPECT_EQ(listed(*id).workspaceId, ws);
    EXPECT_EQ(notifier.state().creation, std::nullopt);

    service.holdReplies = false;
    service.refuseNext(QStringLiteral("create"), 403, QStringLiteral("forbidden"), QStringLiteral("Only admins can add agents."));
    EXPECT_EQ(test::waitForTask(notifier.create(user, ConfiguredAgentKind::workspace, ws)), std::nullopt);
    EXPECT_EQ(notifier.state().creation,
              (AgentCreation{ConfiguredAgentKind::workspace, ws, QStringLiteral("Only admins can add agents.")}));
    EXPECT_EQ(notifier.state().agents.size(), 1);
    const std::optional<QString> retried = test::waitForTask(notifier.retryCreate(user));
    ASSERT_TRUE(retried);
    EXPECT_EQ(service.callsOf(QStringLiteral("create")).last().teamId, ws);
    EXPECT_EQ(listedIds(), (QStringList{*id, *retried}));
    EXPECT_EQ(test::waitForTask(notifier.retryCreate(user)), std::nullopt); // no marker left

    service.refuseNext(QStringLiteral("create"), 500, QStringLiteral("x"), QStringLiteral("Down."));
    test::waitForTask(notifier.create(user, ConfiguredAgentKind::personal, std::nullopt));
    EXPECT_EQ(notifier.dismissCreation().creation, std::nullopt);
}

TEST_F(ConfiguredAgentsNotifierTest, HydrationShowsTheCacheKeepsNewerDraftsAndARefreshFailureKeepsTheList)
{
    // Nothing cached: an empty, hydrated list that the refresh fills.
    service.holdReplies = true;
    test::waitForTask(notifier.hydrate(user, ws));
    EXPECT_TRUE(notifier.state().hydrated);
    EXPECT_TRUE(notifier.state().loading);
    EXPECT_TRUE(notifier.state().agents.isEmpty());
    service.server = {notifierAgent(a1)};
    ASSERT_TRUE(service.releaseNext());
    EXPECT_EQ(listedIds(), QStringList{a1});
    EXPECT_FALSE(notifier.state().loading);

    // Another scope with a cache and stored drafts; a draft set before hydration wins.
    const std::optional<QString> other = QStringLiteral("t2");
    service.writeCache(user, other, {notifierAgent(QStringLiteral("cached"))});
    service.writeBriefDrafts(user, other, {{a1, QStringLiteral("stored")}, {QStringLiteral("a2"), QStringLiteral("kept")}});
    notifier.switchScope(user, other);
    EXPECT_TRUE(notifier.state().agents.isEmpty());
    notifier.setBriefDraft(user, a1, QStringLiteral("newer"));
    service.failNext(QStringLiteral("list"), notifierSilentFailure());
    test::waitForTask(notifier.hydrate(user, other));
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("cached")});
    EXPECT_EQ(notifier.state().briefDrafts,
              (QMap<QString, QString>{{a1, QStringLiteral("newer")}, {QStringLiteral("a2"), QStringLiteral("kept")}}));
    ASSERT_TRUE(service.releaseNext());
    EXPECT_EQ(notifier.state().error, QStringLiteral("Couldn't load your agents."));
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("cached")});
    EXPECT_FALSE(notifier.state().loading);

    // An answer for a scope left meanwhile is dropped; loading still ends.
    QCoro::Task<void> late = notifier.refresh(user, other);
    EXPECT_EQ(notifier.state().error, std::nullopt);
    notifier.switchScope(user, ws);
    ASSERT_TRUE(service.releaseNext());
    EXPECT_TRUE(notifier.state().agents.isEmpty());
    EXPECT_FALSE(notifier.state().loading);
    EXPECT_EQ(notifier.state().workspaceId, ws);
}

// A list shown while the service was away fills by itself: after the wait, and at once on the
// reconnect; a refusal is left to Retry, and nothing is read again once it loads.
TEST_F(ConfiguredAgentsNotifierTest, ARefreshWithNoAnswerIsMadeAgainByItselfWhileShown)
{
    test::FakeClock clock;
    std::function<void()> reconnect;
    GatewayConnectHook hook = [&reconnect](std::function<void()> callback) {
        reconnect = std::move(callback);
        return std::function<void()>([&reconnect] { reconnect = {}; });
    };
    ConfiguredAgentsNotifier shown(service, &clock, hook);
    QObject view;
    QObject::connect(&shown, &StateNotifierBase::changed, &view, [] {});
    const auto lists = [&] { return service.callsOf(QStringLiteral("list")).size(); };
    const auto failed = [&] { return shown.state().error && !shown.state().loading; };
    service.server = {notifierAgent(a1)};

    service.failNext(QStringLiteral("list"), std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("offline"))));
    test::waitForTask(shown.hydrate(user, ws));
    ASSERT_TRUE(test::pumpUntil(failed));
    EXPECT_TRUE(shown.state().agents.isEmpty());
    clock.advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(lists(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.state().agents.isEmpty(); })) << "made again without Retry";
    EXPECT_EQ(lists(), 2);
    EXPECT_FALSE(shown.state().error);

    service.failNext(QStringLiteral("list"), std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("offline"))));
    test::waitForTask(shown.refresh(user, ws));
    ASSERT_TRUE(failed());
    ASSERT_TRUE(reconnect);
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.state().error && !shown.state().loading; })) << "the reconnect reads";
    EXPECT_EQ(lists(), 4);
    reconnect();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(lists(), 4) << "a list that loaded is not read again";

    service.refuseNext(QStringLiteral("list"), 403, QStringLiteral("forbidden"), QStringLiteral("Not yours"));
    test::waitForTask(shown.refresh(user, ws));
    ASSERT_TRUE(failed());
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(lists(), 5) << "a refusal waits for Retry";
}

TEST_F(ConfiguredAgentsNotifierTest, AnImportKeepsPendingLocalTagsAndMarksAWrittenBrief)
{
    ConfiguredAgent agent = notifierAgent(a1);
    agent.skillTags = {QStringLiteral("old")};
    load({agent});

    test::waitForTask(notifier.addSkillTag(user, a1, QStringLiteral("old")));
    test::waitForTask(notifier.addSkillTag(user, a1, QString()));
    test::waitForTask(notifier.addSkillTag(user, QStringLiteral("unlisted"), QStringLiteral("x")));
    EXPECT_TRUE(service.calls.isEmpty());

    service.holdReplies = true;
    QCoro::Task<void> tagging = notifier.addSkillTag(user, a1, QStringLiteral("local"));
    EXPECT_EQ(listed(a1).skillTags, (QStringList{QStringLiteral("old"), QStringLiteral("local")}));
    notifier.applyImport(user, SkillImportAgent{a1, {QStringLiteral("old"), QStringLiteral("imported")}, QStringLiteral("b"), true});
    EXPECT_EQ(listed(a1).skillTags, (QStringList{QStringLiteral("old"), QStringLiteral("local")}));
    EXPECT_EQ(notifier.state().writtenBriefs, QSet<QString>{a1});
    EXPECT_EQ(service.callsOf(QStringLiteral("list")).size(), 1);
    while (service.releaseNext()) {
    }

    // Without a pending tag change the import's tags are taken.
    notifier.applyImport(user, SkillImportAgent{a1, {QStringLiteral("imported")}, std::nullopt, false});
    EXPECT_EQ(listed(a1).skillTags, QStringList{QStringLiteral("imported")});
}

TEST(MergeConfiguredAgents, KeepsPendingFieldsAndLocalWorkspaceAgentsOfOtherWorkspaces)
{
    ConfiguredAgent local = notifierAgent(QStringLiteral("a1"), QStringLiteral("Mine"));
    local.model = std::nullopt;
    local.skillTags = {QStringLiteral("local")};
    ConfiguredAgent fetched = notifierAgent(QStringLiteral("a1"), QStringLiteral("Theirs"));
    fetched.model = QStringLiteral("m9");
    fetched.skillTags = {QStringLiteral("server")};
    ConfiguredAgent elsewhere = notifierAgent(QStringLiteral("w2"));
    elsewhere.kind = ConfiguredAgentKind::workspace;
    elsewhere.workspaceId = QStringLiteral("t2");
    ConfiguredAgent goneHere = notifierAgent(QStringLiteral("w1"));
    goneHere.kind = ConfiguredAgentKind::workspace;
    goneHere.workspaceId = QStringLiteral("t1");
    ConfiguredAgent gonePersonal = notifierAgent(QStringLiteral("p1"));

    ConfiguredAgentPatch pending;
    pending.displayName = QStringLiteral("Mine");
    pending.model = QString();
    const QList<ConfiguredAgent> merged = mergeConfiguredAgents(
        {fetched}, {local, goneHere, elsewhere, gonePersonal}, {{QStringLiteral("a1"), pending}}, QStringLiteral("t1"));
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(merged[0].model, std::nullopt);
    EXPECT_EQ(merged[0].skillTags, QStringList{QStringLiteral("server")});
    EXPECT_EQ(merged[1].actorId, QStringLiteral("w2"));

    EXPECT_EQ(mergeConfiguredAgents({fetched}, {local}, {}, std::nullopt), QList<ConfiguredAgent>{fetched});
}

TEST(AgentModelOptions, AFailedReadIsNotKeptSoTheNextReaderAsksAgain)
{
    test::FakeConfiguredAgentsService service;
    service.models = {{QStringLiteral("g-pro"), QStringLiteral("Gemini Pro"), QStringLiteral("gemini")}};
    AgentModelOptionsNotifier options(service);
    service.failNext(QStringLiteral("models"), notifierSilentFailure());
    test::waitForTask(options.load());
    EXPECT_TRUE(options.state().isEmpty());
    EXPECT_FALSE(options.loaded());

    // Two readers at once share one read.
    service.holdReplies = true;
    QCoro::Task<void> first = options.load();
    QCoro::Task<void> second = options.load();
    ASSERT_TRUE(service.releaseNext());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(options.state(), service.models);
    test::waitForTask(options.load());
    EXPECT_EQ(service.callsOf(QStringLiteral("models")).size(), 2);
}

// The skills panel's files are read through the holder: picked files become one skill around a
// single "SKILL.md" (binary ones left out by name), a folder's files keep their paths under it.
TEST(ConfiguredAgentsSkillFiles, PickedFilesAndAFolderReadAsSkillsOffTheInterfaceThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString skill = write(QStringLiteral("SKILL.md"), "# Review\n");
    const QString notes = write(QStringLiteral("notes.md"), "notes");
    const QString binary = write(QStringLiteral("logo.png"), QByteArray("\x89PNG\0\0\0", 7));

    const SkillFilesRead picked =
        test::waitForTask(ConfiguredAgentsNotifier::readPickedSkills({skill, notes, binary}));
    QStringList paths;
    for (const SkillImportSource& file : picked.files)
        paths << file.path;
    EXPECT_EQ(paths, (QStringList{QStringLiteral("1/SKILL.md"), QStringLiteral("1/notes.md")}));
    EXPECT_EQ(picked.leftOut, QStringList{QStringLiteral("logo.png")});

    const SkillFilesRead folder = test::waitForTask(ConfiguredAgentsNotifier::readSkillCollection(dir.path()));
    const QString name = QDir(dir.path()).dirName();
    paths.clear();
    for (const SkillImportSource& file : folder.files)
        paths << file.path;
    EXPECT_EQ(paths, (QStringList{name + QStringLiteral("/SKILL.md"), name + QStringLiteral("/notes.md")}));
    EXPECT_EQ(folder.leftOut, QStringList{name + QStringLiteral("/logo.png")});
}

} // namespace
} // namespace tolvik
