#include "core/config/app_constants.h"
#include "database/cache_test_support.h"
#include "database/sharing/share_cache_helper.h"
#include "providers/embeds/workspace_embeds_provider.h"
#include "providers/sharing/audience_actions.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "services/sharing/share_service.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/share_stand_in_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>

namespace tolvik {

// Ana owns task t1 in Acme; Bo is a member there and of Design.
class ShareHoldersTest : public test::ShareStandInTest
{
protected:
    void SetUp() override
    {
        ShareStandInTest::SetUp();
        backend->store().putShareResource({QStringLiteral("entity"), QStringLiteral("e1"), ana.userId, acme,
                                           QStringLiteral("Thing"), {}, {}, {}, {}, false});
        backend->clearRequestLog();
    }

    // As a screen would: read and keep listening.
    template <typename R>
    typename R::Notifier& watched(const R& ref)
    {
        auto& holder = state->read(ref);
        listen(holder, &screen, [](const auto&) {});
        return holder;
    }
    ShareNotifier& grants(const QString& id = QStringLiteral("t1"), ResourceType type = ResourceType::Task)
    {
        return watched(shareProvider({id, type}));
    }
    int counter() { return state->read(sharesMutationCounterProvider).state(); }
    void settle(ShareNotifier& holder)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return !holder.state().isLoading; }));
    }
    Share grant(TargetType type, const QString& target, SharePermission permission)
    {
        auto made = test::waitForTask(state->read(shareServiceProvider).state()->createShare(
            permission, QStringLiteral("t1"), ResourceType::Task, target, type));
        return *made;
    }
    QObject screen;
};

namespace {

// A view grant on work above goes out on that item, tied to the grant it follows and with a team
// grant's scope; a grant without a target gives nothing.
TEST_F(ShareHoldersTest, WorkAboveIsSharedTiedToTheGrantItFollows)
{
    Share teams;
    teams.id = QStringLiteral("g-team");
    teams.targetType = TargetType::Team;
    teams.targetId = acme;
    teams.targetScope = TeamScope::Members;
    AboveItem item;
    item.resourceId = QStringLiteral("p1");
    item.resourceType = ResourceType::Task;
    const QString path = QStringLiteral("/api/v1/shares");

    Share targetless = teams;
    targetless.targetId.reset();
    test::waitForTask(grants().shareWorkAbove(item, targetless));
    EXPECT_EQ(requests("POST", path), 0);

    try {
        test::waitForTask(grants().shareWorkAbove(item, teams));
    } catch (...) {
        // The stand-in may refuse a resource it does not hold; the request is what is checked.
        logCaughtFailure(logCategory("test"), "sharing work above", QtDebugMsg);
    }
    ASSERT_EQ(requests("POST", path), 1);
    const Json body = *parseJson(QByteArrayView(backend->requestsTo(path, "POST").last().body));
    EXPECT_EQ(body.value("tied_to", std::string()), "g-team");
    EXPECT_EQ(body.value("target_id", std::string()), acme.toStdString());
    EXPECT_EQ(body.value("target_scope", std::string()), wireValue(TeamScope::Members).toStdString());
    EXPECT_EQ(body.value("permission", std::string()), wireValue(SharePermission::View).toStdString());
    EXPECT_EQ(body.dump().find("\"t1\""), std::string::npos); // not on the holder's own resource
}

TEST_F(ShareHoldersTest, UpdatingToTheSamePermissionSendsNothingAndAFailedPatchRollsBackAndReloads)
{
    const Share bos = grant(TargetType::User, bo.userId, SharePermission::View);
    ShareNotifier& holder = grants();
    settle(holder);
    ASSERT_EQ(holder.state().shares.size(), 1);
    backend->clearRequestLog();

    test::waitForTask(holder.updatePermission(bos.id, SharePermission::View));
    test::waitForTask(holder.updatePermission(QStringLiteral("missing"), SharePermission::Edit));
    EXPECT_EQ(requests("PATCH", QStringLiteral("/api/v1/shares/") + bos.id), 0);
    EXPECT_EQ(counter(), 0);

    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/shares/") + bos.id,
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "boom"}}));
    EXPECT_ANY_THROW(test::waitForTask(holder.updatePermission(bos.id, SharePermission::Edit)));
    ASSERT_EQ(holder.state().shares.size(), 1) << "rolled back, not emptied";
    EXPECT_EQ(holder.state().shares.first().permission, SharePermission::View);
    EXPECT_TRUE(holder.state().isLoading); // the reload started at once
    ASSERT_TRUE(test::pumpUntil([&] { return !holder.state().isLoading; }, 30000));
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/shares")), 1);
    EXPECT_EQ(counter(), 0);

    test::waitForTask(holder.updatePermission(bos.id, SharePermission::Comment));
    ASSERT_EQ(holder.state().shares.size(), 1);
    EXPECT_EQ(holder.state().shares.first().permission, SharePermission::Comment);
    EXPECT_EQ(counter(), 1);
}

TEST_F(ShareHoldersTest, LinksAreSwitchedWithTheirPermissionAndSignInNeed)
{
    ShareNotifier& holder = grants();
    settle(holder);
    test::waitForTask(holder.setLink(true));
    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/shares/link"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = *parseJson(QByteArrayView(posts.first().body));
    EXPECT_EQ(body["permission"], "view");
    EXPECT_EQ(body["requires_auth"], false);
    EXPECT_EQ(body["enabled"], true);
    EXPECT_TRUE(holder.state().linkState.enabled);
    EXPECT_EQ(counter(), 1);

    // Switching off sends the current permission and drops link grants at once.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares/link"),
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "no"}}));
    auto off = holder.setLink(false);
    EXPECT_FALSE(holder.state().linkState.enabled);
    EXPECT_ANY_THROW(test::waitForTask(std::move(off)));
    EXPECT_TRUE(holder.state().linkState.enabled);
    const Json offBody = *parseJson(QByteArrayView(backend->requestsTo(QStringLiteral("/api/v1/shares/link")).last().body));
    EXPECT_EQ(offBody["enabled"], false);
    EXPECT_EQ(offBody["permission"], "view");
}

TEST_F(ShareHoldersTest, RemovalAndCreationRollBackOrReloadAndBumpOnlyOnSuccess)
{
    const Share bos = grant(TargetType::User, bo.userId, SharePermission::View);
    ShareNotifier& holder = grants();
    settle(holder);

    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/shares/") + bos.id,
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "no"}}));
    auto failing = holder.removeShare(bos.id);
    EXPECT_TRUE(holder.state().shares.isEmpty());
    EXPECT_ANY_THROW(test::waitForTask(std::move(failing)));
    EXPECT_EQ(holder.state().shares.size(), 1);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"),
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "no"}}));
    backend->clearRequestLog();
    EXPECT_ANY_THROW(test::waitForTask(holder.createShare(SharePermission::Edit, design, std::nullopt, TargetType::Team)));
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/shares")), 1);
    EXPECT_EQ(counter(), 0);

    test::waitForTask(holder.removeShare(bos.id));
    EXPECT_TRUE(holder.state().shares.isEmpty());
    EXPECT_EQ(counter(), 1);
}

TEST_F(ShareHoldersTest, ClearAndRestoreCountFailuresAndSkipGrantsWithoutTarget)
{
    ShareNotifier& holder = grants();
    settle(holder);
    test::waitForTask(holder.createShare(SharePermission::Comment, design, TeamScope::Admins, TargetType::Team));
    test::waitForTask(holder.setLink(true, SharePermission::Comment));
    const QList<Share> removed = test::waitForTask(holder.clear());
    ASSERT_EQ(removed.size(), 2);
    EXPECT_TRUE(holder.state().shares.isEmpty());

    Share orphan = removed.first();
    orphan.targetType = TargetType::User;
    orphan.targetId.reset();
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(holder.restore(QList<Share>(removed) << orphan)), 0);
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares")) + requests("POST", QStringLiteral("/api/v1/shares/link")), 2);
    ASSERT_EQ(holder.state().shares.size(), 2);
    for (const Share& share : holder.state().shares) {
        EXPECT_EQ(share.permission, SharePermission::Comment);
        if (share.targetType == TargetType::Team) {
            EXPECT_EQ(share.targetScope, TeamScope::Admins);
        }
    }
}

template <typename T>
QCoro::Task<void> shareHoldersDropValue(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The window closes while a change is out: the answer reads nothing of the freed holder (under
// valgrind: no invalid read), the change still ends without a failure and nothing more is sent.
TEST_F(ShareHoldersTest, AChangeAnsweredAfterItsWindowClosedReadsNothingOfTheHolder)
{
    const Share bos = grant(TargetType::User, bo.userId, SharePermission::View);
    struct Case
    {
        const char* name;
        QByteArray method;
        QString path;
        std::function<QCoro::Task<void>(ShareNotifier&)> run;
    };
    const QString shares = QStringLiteral("/api/v1/shares");
    const std::vector<Case> cases{
        {"permission", "PATCH", shares + QStringLiteral("/") + bos.id,
         [&](ShareNotifier& h) { return h.updatePermission(bos.id, SharePermission::Edit); }},
        {"link", "POST", shares + QStringLiteral("/link"), [](ShareNotifier& h) { return h.setLink(true); }},
        {"create", "POST", shares,
         [&](ShareNotifier& h) {
             return shareHoldersDropValue(h.createShare(SharePermission::View, design, TeamScope::Members, TargetType::Team));
         }},
        {"remove", "DELETE", shares, [&](ShareNotifier& h) { return h.removeShare(bos.id); }},
        {"clear", "POST", shares + QStringLiteral("/clear"), [](ShareNotifier& h) { return shareHoldersDropValue(h.clear()); }},
        {"restore", "POST", shares, [&](ShareNotifier& h) { return shareHoldersDropValue(h.restore({bos})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopenWindow();
        ShareNotifier& holder = grants();
        settle(holder);
        backend->holdAnswers(c.method, c.path);
        QCoro::Task<void> running = c.run(holder);
        ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }, 30000));
        window.reset();
        state = nullptr;
        backend->clearRequestLog();
        backend->stopHolding();
        EXPECT_NO_THROW(test::waitForTask(std::move(running)));
        test::settleRequests();
        EXPECT_EQ(requests("GET", shares), 0) << "no list read for the closed window";
    }
}

TEST_F(ShareHoldersTest, AHeldOperationOutlivesTheLastWatcherAndEntitiesRefreshNoSummary)
{
    ShareSummaryNotifier& summary = watched(shareSummaryProvider({QStringLiteral("e1"), ResourceType::Entity}));
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().data.has_value(); }));
    ShareNotifier& holder = grants(QStringLiteral("e1"), ResourceType::Entity);
    settle(holder);
    backend->clearRequestLog();
    QPointer<ShareNotifier> alive(&holder);
    auto running = holder.createShare(SharePermission::View, bo.userId, std::nullopt, TargetType::User);
    QObject::disconnect(&holder, nullptr, &screen, nullptr); // the menu closed
    test::drainEvents();
    EXPECT_TRUE(alive);
    test::waitForTask(std::move(running));
    EXPECT_EQ(counter(), 1);
    EXPECT_TRUE(test::pumpUntil([&] { return !alive; }));
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/shares/summary")), 0);
}

TEST_F(ShareHoldersTest, ASuccessfulChangeRefreshesAShownSummary)
{
    ShareSummaryNotifier& summary = watched(shareSummaryProvider({QStringLiteral("t1"), ResourceType::Task}));
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().data.has_value(); }));
    ShareNotifier& holder = grants();
    settle(holder);
    test::waitForTask(holder.createShare(SharePermission::Edit, design, TeamScope::Members, TargetType::Team));
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().data->audiences.size() == 1; }));
    EXPECT_EQ(summary.state().data->audiences.first().id, design);

    // The local copy is kept under the user, type and id.
    const auto stored = Preferences::instance().getString(QStringLiteral("share_summary_v1_%1_task_t1").arg(ana.userId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(ShareSummary::fromJson(*parseJson(*stored)), *summary.state().data);

    // apply edits a shown summary at once.
    summary.apply([](const ShareSummary& s) { return onlyOwner(s); });
    EXPECT_EQ(summary.state().data->state, ShareReach::OnlyOwner);
}

TEST_F(ShareHoldersTest, ARefusedSummaryIsNeverFetchedAgainOnReconnect)
{
    std::function<void()> reconnect;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares/summary"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Forbidden"}}));
    ShareSummaryNotifier summary(*state, {QStringLiteral("t1"), ResourceType::Task}, [&](std::function<void()> hook) {
        reconnect = std::move(hook);
        return std::function<void()>([] {});
    });
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().failed; }));
    EXPECT_FALSE(summary.state().data);
    EXPECT_TRUE(summary.isRefused());
    ASSERT_TRUE(reconnect);
    reconnect();
    summary.refreshNow();
    test::drainEvents();
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v1/shares/summary")), 1);
}

TEST_F(ShareHoldersTest, AFailingSummaryOtherThanRefusalIsRetriedOnReconnect)
{
    std::function<void()> reconnect;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares/summary"),
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "down"}}));
    ShareSummaryNotifier summary(*state, {QStringLiteral("t1"), ResourceType::Task}, [&](std::function<void()> hook) {
        reconnect = std::move(hook);
        return std::function<void()>([] {});
    });
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().failed; }));
    EXPECT_FALSE(summary.isRefused());
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().data.has_value(); }));
    EXPECT_FALSE(summary.state().failed);
}

TEST_F(ShareHoldersTest, SharedWithMeShowsTheCacheThenTheFetchEvenWhenTheSaveFails)
{
    // Bo sees what Ana gave him.
    grant(TargetType::User, bo.userId, SharePermission::Edit);
    switchToBo();

    Share stale = Share::fromJson(Json{{"id", "old"}, {"resource_type", "task"}, {"resource_id", "x"}, {"target_type", "user"}});
    test::waitForTask(cache().saveShares(ResourceType::Task, {stale}));
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(422, Json{{"detail", "down"}});
    down.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares/shared-with-me"), down);
    SharedWithMeNotifier& mine = watched(sharedWithMeProvider(ResourceType::Task));
    // A failed fetch keeps the cached list and shows no error.
    test::waitForTask(mine.load());
    ASSERT_EQ(mine.state().shares.size(), 1);
    EXPECT_EQ(mine.state().shares.first().id, QStringLiteral("old"));
    EXPECT_FALSE(mine.state().error);

    // A cache that cannot be written: the fetched list still shows.
    backend->clearOverrides();
    test::waitForTask(cache().close());
    QFile::remove(cache().databasePath());
    QDir().mkpath(cache().databasePath()); // a folder where the file should be
    ValueNotifier<int>& bump = state->read(sharesMutationCounterProvider);
    bump.setState(bump.state() + 1);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !mine.state().isLoading && mine.state().shares.size() == 1 && mine.state().shares.first().id != QStringLiteral("old");
    }));
    EXPECT_FALSE(mine.state().error);
    EXPECT_EQ(mine.state().shares.first().targetId, std::optional<QString>(bo.userId));
}

TEST_F(ShareHoldersTest, WorkspaceEmbedsAreListedInOrderToMembersOnly)
{
    const QString elsewhere = backend->createTeam(QStringLiteral("Bo's"), QStringLiteral("company"), bo.userId);
    const auto putEmbed = [&](const char* id, const QString& teamId, const char* name) {
        Embed embed;
        embed.id = QString::fromLatin1(id);
        embed.teamId = teamId;
        embed.name = QString::fromLatin1(name);
        embed.actorId = QStringLiteral("agent-") + embed.id;
        backend->store().putEmbed(embed.toJson());
    };
    putEmbed("e2", acme, "Help desk");
    putEmbed("e9", elsewhere, "Bo's desk");
    putEmbed("e1", acme, "Sales");
    putEmbed("e2", acme, "Help desk (new)"); // changed in place
    const auto names = [](const QList<Embed>& embeds) {
        QStringList out;
        for (const Embed& e : embeds)
            out << e.name + QLatin1Char('@') + e.teamId;
        return out;
    };

    auto dio = std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::of(anaSignIn->client()));
    WorkspaceEmbedsNotifier holder(acme, [dio](QString id) { return fetchWorkspaceEmbeds(std::move(id), dio); });
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().embeds.has_value(); }));
    EXPECT_EQ(names(*holder.state().embeds),
              (QStringList{QStringLiteral("Help desk (new)@") + acme, QStringLiteral("Sales@") + acme}));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/embeds"), "GET");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().queryValue(QStringLiteral("team_id")), acme);

    // Another team's list is refused to Ana and reads as none; so is a
    // request without a team.
    EXPECT_TRUE(test::waitForTask(fetchWorkspaceEmbeds(elsewhere, dio)).isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/embeds"), "GET").size(), 2);
    EXPECT_THROW(test::waitForTask(fetchWorkspaceEmbeds(QString(), dio)), BackendApiException);
    // Signed out (no account's client): nothing is sent.
    const auto sentBefore = backend->requestsTo(QStringLiteral("/api/v1/embeds"), "GET").size();
    EXPECT_TRUE(test::waitForTask(fetchWorkspaceEmbeds(acme, nullptr)).isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/embeds"), "GET").size(), sentBefore);
}

} // namespace


namespace {

struct AudienceRecorder
{
    QStringList undoTexts;
    QList<AudienceUndo> undos;
    QStringList failures;
    QList<std::function<void()>> retries;
    int confirms = 0;
    bool confirmAnswer = true;

    AudienceMessenger messenger()
    {
        AudienceMessenger m;
        m.undo = [this](const QString& text, AudienceUndo undo) {
            undoTexts << text;
            undos << undo;
        };
        m.failed = [this](const QString& text, std::function<void()> retry) {
            failures << text;
            retries << retry;
        };
        m.confirmOnlyMe = [this](QString title, QString) -> QCoro::Task<bool> {
            ++confirms;
            EXPECT_EQ(title, QStringLiteral("Make this only yours?"));
            co_return confirmAnswer;
        };
        return m;
    }
};

AccessCandidate audienceGroup(const QString& id, const QString& name)
{
    AccessCandidate candidate;
    candidate.id = id;
    candidate.name = name;
    candidate.isGroup = true;
    return candidate;
}

} // namespace

class AudienceActionsTest : public ShareHoldersTest
{
protected:
    AccessTarget target{ResourceType::Task, QStringLiteral("t1"), QStringLiteral("Launch"), std::nullopt, {}, false};

    ShareSummaryNotifier& summary()
    {
        auto& holder = watched(shareSummaryProvider(target.key()));
        EXPECT_TRUE(test::pumpUntil([&] { return holder.state().data.has_value(); }));
        return holder;
    }
};

TEST_F(AudienceActionsTest, SharingShowsThePendingAudiencePostsTheTeamAndOffersUndo)
{
    ShareSummaryNotifier& shown = summary();
    watched(shareProvider(target.key()));
    shown.apply([](ShareSummary s) {
        s.held = SharePermission::Comment;
        return s;
    });
    AudienceRecorder recorder;
    AudienceActions actions(*state, target, recorder.messenger());
    auto running = actions.toggle(audienceGroup(design, QStringLiteral("Design")));
    ASSERT_TRUE(shown.state().data);
    const auto pending = findAudience(*shown.state().data, design, TeamScope::Members);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->shareId, QStringLiteral("pending:") + design);
    EXPECT_EQ(actions.busyId(), std::optional<QString>(design));
    test::waitForTask(std::move(running));
    EXPECT_FALSE(actions.busyId());

    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/shares"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = *parseJson(QByteArrayView(posts.first().body));
    EXPECT_EQ(body["target_type"], "team");
    EXPECT_EQ(body["target_scope"], "members");
    EXPECT_EQ(body["permission"], "comment");
    EXPECT_EQ(recorder.undoTexts, QStringList{QStringLiteral("Shared with Design")});

    // The undo removes the grant.
    EXPECT_EQ(test::waitForTask(recorder.undos.first()()), std::nullopt);
    EXPECT_TRUE(grants().state().shares.isEmpty());
}

TEST_F(AudienceActionsTest, AFailedShareRefetchesTheSummaryAndOffersRetry)
{
    summary();
    watched(shareProvider(target.key()));
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Server error"}});
    down.times = 0; // the client's retries fail too
    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"), down);
    backend->clearRequestLog();
    AudienceRecorder recorder;
    AudienceActions actions(*state, target, recorder.messenger());
    // The client's retries wait on the process's clock, this test's.
    spawn(actions.toggle(audienceGroup(design, QStringLiteral("Design"))), "test toggle");
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(1000);
        return recorder.failures.size() == 1;
    }));
    EXPECT_TRUE(recorder.undoTexts.isEmpty());
    EXPECT_TRUE(test::pumpUntil([&] { return requests("GET", QStringLiteral("/api/v1/shares/summary")) >= 1; }));
    EXPECT_TRUE(test::pumpUntil([&] { return !findAudience(*summary().state().data, design, TeamScope::Members); }));

    // Retry toggles the group again.
    backend->clearOverrides();
    recorder.retries.first()();
    EXPECT_TRUE(test::pumpUntil([&] { return recorder.undoTexts.size() == 1; }));
}

TEST_F(AudienceActionsTest, OnlyMeAsksClearsAndItsUndoCountsFailures)
{
    summary();
    ShareNotifier& holder = watched(shareProvider(target.key()));
    for (const QString& team : {acme, design})
        test::waitForTask(holder.createShare(SharePermission::View, team, TeamScope::Members, TargetType::Team));
    test::waitForTask(holder.createShare(SharePermission::View, bo.userId, std::nullopt, TargetType::User));
    test::waitForTask(holder.createShare(SharePermission::Edit, design, TeamScope::Admins, TargetType::Team));
    test::waitForTask(holder.setLink(true));
    ASSERT_TRUE(test::pumpUntil([&] { return summary().state().data->state != ShareReach::OnlyOwner; }));

    AudienceRecorder recorder;
    recorder.confirmAnswer = false;
    AudienceActions actions(*state, target, recorder.messenger());
    backend->clearRequestLog();
    test::waitForTask(actions.onlyMe());
    EXPECT_EQ(recorder.confirms, 1);
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares/clear")), 0);

    recorder.confirmAnswer = true;
    test::waitForTask(actions.onlyMe());
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares/clear")), 1);
    ASSERT_EQ(recorder.undoTexts, QStringList{QStringLiteral("Only you can open this now")});

    // Two of the five grants cannot come back.
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(422, Json{{"detail", "no"}});
    refused.times = 2;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"), refused);
    EXPECT_EQ(test::waitForTask(recorder.undos.first()()),
              std::optional<QString>(QStringLiteral("Couldn't give 2 of them their access back")));
}

TEST_F(AudienceActionsTest, UndoAfterAnAccountSwitchSendsNothing)
{
    summary();
    watched(shareProvider(target.key()));
    AudienceRecorder recorder;
    AudienceActions actions(*state, target, recorder.messenger());
    test::waitForTask(actions.toggle(audienceGroup(design, QStringLiteral("Design"))));
    ASSERT_TRUE(test::pumpUntil([&] { return findAudience(*summary().state().data, design, TeamScope::Members).has_value(); }));
    test::waitForTask(actions.toggle(audienceGroup(design, QStringLiteral("Design"))));
    ASSERT_EQ(recorder.undos.size(), 2);

    // Bo signs in on this window; neither undo may act for him.
    switchToBo();
    backend->clearRequestLog();
    for (const AudienceUndo& undo : recorder.undos)
        EXPECT_EQ(test::waitForTask(undo()), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v1/shares")), 0);
    for (const auto& request : backend->requestLog())
        EXPECT_NE(request.method, QByteArray("DELETE"));
}

TEST(AudienceRulesTest, PermissionAndLevelWords)
{
    ShareSummary s;
    for (const auto& [held, expected] : std::vector<std::pair<std::optional<SharePermission>, SharePermission>>{
             {SharePermission::View, SharePermission::View},
             {SharePermission::Comment, SharePermission::Comment},
             {SharePermission::Manage, SharePermission::Edit},
             {std::nullopt, SharePermission::Edit}}) {
        s.held = held;
        EXPECT_EQ(AudienceActions::grantedPermission(s), expected);
    }
    EXPECT_EQ(AudienceActions::levelWord(ResourceType::Task, SharePermission::Manage), QStringLiteral("Can edit"));
    EXPECT_EQ(AudienceActions::levelWord(ResourceType::Document, SharePermission::Manage), QStringLiteral("Full access"));
    EXPECT_EQ(AudienceActions::levelWord(ResourceType::Task, SharePermission::Comment), QStringLiteral("Can comment"));
}

} // namespace tolvik
