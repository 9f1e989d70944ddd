#include "models/sharing/share_sources.h"
#include "providers/sharing/audience_actions.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "services/sharing/share_service.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/fixtures/share_stand_in_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "screens/sharing/access_panel_state.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

// Ana's access panel on task t1 (under p1 and p2) over the stand-in.
class AccessPanelStateTest : public test::ShareStandInTest
{
protected:
    void SetUp() override
    {
        ShareStandInTest::SetUp();
        for (const QString& id : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")})
            backend->store().putShareResource({QStringLiteral("task"), id, ana.userId, acme, id.toUpper(), {}, {}, {}, {}, false});
        backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("t1"), ana.userId, acme,
                                           QStringLiteral("Launch"), {}, QStringLiteral("task"), QStringLiteral("p1"),
                                           QStringLiteral("goal"), false});
        backend->clearRequestLog();
    }
    std::unique_ptr<AccessPanelState> panel(bool offersPlan = false)
    {
        AccessTarget target;
        target.resourceType = ResourceType::Task;
        target.resourceId = QStringLiteral("t1");
        target.title = QStringLiteral("Launch");
        target.teamId = acme;
        target.offersPlan = offersPlan;
        return std::make_unique<AccessPanelState>(*state, target, [this](const QString& line) { notices.append(line); });
    }
    QList<Json> sharePosts()
    {
        QList<Json> out;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/shares"), "POST"))
            out.append(*parseJson(QByteArrayView(request.body)));
        return out;
    }
    static AccessCandidate person(const QString& id, const QString& name)
    {
        AccessCandidate candidate;
        candidate.id = id;
        candidate.name = name;
        return candidate;
    }
    QStringList notices;
};

namespace {

TEST(AccessPanelRulesTest, UsualLevelStepsDownToAnEnabledOfferedLevel)
{
    const QList<AccessLevelOption> all = shareResourceOptions(ResourceType::Document);
    QList<AccessLevelOption> noEdit = all;
    for (AccessLevelOption& option : noEdit)
        option.enabled = option.level != AccessLevel::Member;
    struct Case
    {
        AccessLevel proposed;
        QList<AccessLevelOption> options;
        AccessLevel expected;
    } cases[] = {
        {AccessLevel::Manager, all, AccessLevel::Member}, // never full access by default
        {AccessLevel::Member, noEdit, AccessLevel::Commenter},
        {AccessLevel::Viewer, all, AccessLevel::Viewer},
        {AccessLevel::Member, {}, AccessLevel::Viewer},
    };
    for (const Case& c : cases) {
        AccessCandidate candidate;
        candidate.level = c.proposed;
        EXPECT_EQ(usualLevel(candidate, c.options), c.expected) << int(c.proposed);
    }
    // The candidate's own options win over the defaults.
    AccessCandidate viewOnly;
    viewOnly.options = viewOnlyOptions();
    EXPECT_EQ(usualLevel(viewOnly, all), AccessLevel::Viewer);
}

TEST(AccessPanelRulesTest, FailureTextDropsOnlyALeadingKindWord)
{
    const auto text = [](const char* what) {
        return accessFailureText(std::make_exception_ptr(std::runtime_error(what)));
    };
    EXPECT_EQ(text("Exception: Not allowed"), QStringLiteral("Not allowed"));
    EXPECT_EQ(text("Bad state: Gone"), QStringLiteral("Gone"));
    EXPECT_EQ(text("Exception: Exception: twice"), QStringLiteral("Exception: twice"));
    EXPECT_EQ(text("Nope. Exception: inside"), QStringLiteral("Nope. Exception: inside"));
}

TEST(AccessPanelRulesTest, PickTargetTypes)
{
    const auto person = [](const QString& id, const QString& name) {
        AccessCandidate candidate;
        candidate.id = id;
        candidate.name = name;
        return candidate;
    };
    AccessCandidate agent = person(QStringLiteral("embed:e1"), QStringLiteral("Helper"));
    agent.embedId = QStringLiteral("e1");
    AccessCandidate group = person(QStringLiteral("g1"), QStringLiteral("Leads"));
    group.isGroup = true;
    EXPECT_EQ(AccessPanelState::pickTargetType(agent), TargetType::Embed);
    EXPECT_EQ(AccessPanelState::pickTargetType(group), TargetType::Team);
    EXPECT_EQ(AccessPanelState::pickTargetType(person(QStringLiteral("bo@x.io"), {})), TargetType::Email);
    EXPECT_EQ(AccessPanelState::pickTargetType(person(QStringLiteral("Bo@X.io"), {})), TargetType::Email);
    EXPECT_EQ(AccessPanelState::pickTargetType(person(QStringLiteral("bo@x"), {})), TargetType::User);
    EXPECT_EQ(AccessPanelState::pickTargetType(person(QStringLiteral("u-1"), {})), TargetType::User);
}

TEST_F(AccessPanelStateTest, AnAddressBecomesAnEmailGrantWithoutAskingForWorkAbove)
{
    auto view = panel();
    test::waitForTask(view->pick(person(QStringLiteral("bo@x.io"), QStringLiteral("bo@x.io")),
                                 shareResourceOptions(ResourceType::Task)));
    const QList<Json> posts = sharePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0]["target_type"], "email");
    EXPECT_EQ(posts[0]["target_id"], "bo@x.io");
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/shares/above")).isEmpty());
    ASSERT_TRUE(view->added());
    EXPECT_EQ(view->added()->name, QStringLiteral("bo@x.io"));
    EXPECT_EQ(view->step(), AccessPanelStep::Card);
}

TEST_F(AccessPanelStateTest, GroupGrantsCarryTheirScopeAndAPersonIsOfferedTheWorkAbove)
{
    auto view = panel();
    AccessCandidate leads = person(design + QStringLiteral(":leads"), QStringLiteral("Design leads"));
    leads.isGroup = true;
    leads.scopeTeamId = design;
    leads.scope = TeamScope::Admins;
    AccessCandidate wholeTeam = person(acme, QStringLiteral("Acme"));
    wholeTeam.isGroup = true;
    test::waitForTask(view->pick(leads, shareResourceOptions(ResourceType::Task)));
    test::waitForTask(view->pick(wholeTeam, shareResourceOptions(ResourceType::Task)));
    QList<Json> posts = sharePosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0]["target_type"], "team");
    EXPECT_EQ(posts[0]["target_id"], design.toStdString());
    EXPECT_EQ(posts[0]["target_scope"], "admins");
    EXPECT_EQ(posts[1]["target_scope"], "members");
    EXPECT_FALSE(posts[0].value("cascade_planning", false));

    // A person: the item above (p1) is offered in the work-above step.
    test::waitForTask(view->pick(person(bo.userId, QStringLiteral("Bo")), shareResourceOptions(ResourceType::Task)));
    EXPECT_EQ(view->step(), AccessPanelStep::Above);
    ASSERT_EQ(view->above().size(), 1);
    EXPECT_EQ(view->above().first().resourceId, QStringLiteral("p1"));
    EXPECT_EQ(view->added()->name, QStringLiteral("Bo"));
    EXPECT_EQ(view->added()->rowId, bo.userId);
}

TEST_F(AccessPanelStateTest, ItsPlanGoesOnlyWithTargetsThatOfferIt)
{
    for (const bool offersPlan : {true, false}) {
        backend->clearRequestLog();
        auto view = panel(offersPlan);
        view->setSharePlan(true);
        const QString address = offersPlan ? QStringLiteral("cy@x.io") : QStringLiteral("dee@x.io");
        test::waitForTask(view->pick(person(address, address), shareResourceOptions(ResourceType::Task)));
        const QList<Json> posts = sharePosts();
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts[0].value("cascade_planning", false), offersPlan);
    }
}

TEST_F(AccessPanelStateTest, AQuickChipTappedTwiceGrantsOnceAndKeepsItsFailureUnderQuick)
{
    auto view = panel();
    const AccessCandidate bos = person(bo.userId, QStringLiteral("Bo"));
    auto first = view->quickPick(bos, shareResourceOptions(ResourceType::Task));
    EXPECT_TRUE(view->isBusy(QStringLiteral("quick:") + bo.userId));
    auto second = view->quickPick(bos, shareResourceOptions(ResourceType::Task));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(first));
    EXPECT_EQ(sharePosts().size(), 1);
    EXPECT_FALSE(view->isBusy(QStringLiteral("quick:") + bo.userId));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed"}}));
    test::waitForTask(view->quickPick(person(QStringLiteral("cy@x.io"), QStringLiteral("cy@x.io")),
                                      shareResourceOptions(ResourceType::Task)));
    EXPECT_FALSE(view->error(QStringLiteral("quick:cy@x.io")));
    ASSERT_TRUE(view->error(QStringLiteral("quick")));
    EXPECT_FALSE(view->error(QStringLiteral("quick"))->isEmpty());
}

TEST_F(AccessPanelStateTest, WorkAboveCountsConflictsAsDoneAndRetriesOnlyTheFailed)
{
    auto view = panel();
    const std::optional<Share> grant = test::waitForTask(
        state->read(shareProvider({QStringLiteral("t1"), ResourceType::Task}))
            .createShare(SharePermission::Edit, bo.userId, std::nullopt, TargetType::User));
    ASSERT_TRUE(grant);
    // Bo already holds p2: the stand-in answers 409.
    test::waitForTask(state->read(shareServiceProvider).state()->createShare(
        SharePermission::View, QStringLiteral("p2"), ResourceType::Task, bo.userId, TargetType::User));
    const AccessAdded added{QStringLiteral("Bo"), bo.userId, *grant};
    const auto item = [](const QString& id) {
        AboveItem above;
        above.resourceId = id;
        above.title = id.toUpper();
        return above;
    };
    backend->clearRequestLog();
    // The first item to go out is refused with 500, through the client's three repeats.
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json());
    refused.times = 4;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"), refused);
    const QList<AboveItem> items{item(QStringLiteral("p3")), item(QStringLiteral("p2")), item(QStringLiteral("p1"))};
    QString message;
    bool ended = false;
    // The client's repeats wait on the process's clock, this test's.
    spawn([](AccessPanelState* panel, AccessAdded added, QList<AboveItem> items, QString* message,
             bool* ended) -> QCoro::Task<void> {
        try {
            co_await panel->shareAbove(added, items);
        } catch (const std::exception& error) {
            *message = QString::fromUtf8(error.what());
        }
        *ended = true;
    }(view.get(), added, items, &message, &ended),
          "test share above");
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(1000);
        return ended;
    }));
    EXPECT_EQ(message, QStringLiteral("Couldn't share 1 of them. Retry?"));
    EXPECT_EQ(view->aboveDone(), (QSet<QString>{QStringLiteral("p1"), QStringLiteral("p2")}));
    const QList<Json> posts = sharePosts();
    ASSERT_EQ(posts.size(), 6);
    EXPECT_EQ(posts[5]["resource_id"], "p1");
    EXPECT_EQ(posts[5]["target_id"], bo.userId.toStdString());
    EXPECT_EQ(posts[5]["permission"], "view");
    EXPECT_EQ(posts[5]["tied_to"], grant->id.toStdString());
    EXPECT_TRUE(notices.isEmpty());

    backend->clearRequestLog();
    test::waitForTask(view->shareAbove(added, items));
    const QList<Json> retried = sharePosts();
    ASSERT_EQ(retried.size(), 1);
    EXPECT_EQ(retried[0]["resource_id"], "p3");
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Bo can now view 3 things above this")}));
    EXPECT_EQ(view->step(), AccessPanelStep::Card);
}

TEST_F(AccessPanelStateTest, SharingOneItemAboveNamesItAndEveryFailureSaysThem)
{
    auto view = panel();
    const std::optional<Share> grant = test::waitForTask(
        state->read(shareProvider({QStringLiteral("t1"), ResourceType::Task}))
            .createShare(SharePermission::Edit, bo.userId, std::nullopt, TargetType::User));
    ASSERT_TRUE(grant);
    AboveItem roadmap;
    roadmap.resourceId = QStringLiteral("p1");
    roadmap.title = QStringLiteral("Roadmap");
    const AccessAdded added{QStringLiteral("Bo"), bo.userId, *grant};

    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed"}}));
    EXPECT_THROW(
        {
            try {
                test::waitForTask(view->shareAbove(added, {roadmap}));
            } catch (const std::exception& error) {
                EXPECT_STREQ(error.what(), "Couldn't share them. Retry?");
                throw;
            }
        },
        std::exception);
    test::waitForTask(view->shareAbove(added, {roadmap}));
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Bo can now view Roadmap")}));
}

TEST_F(AccessPanelStateTest, UndoOfTheAddedGrantLeavesTheStepAtOnceAndRemovesTheGrant)
{
    auto view = panel();
    test::waitForTask(view->pick(person(bo.userId, QStringLiteral("Bo")), shareResourceOptions(ResourceType::Task)));
    ASSERT_EQ(view->step(), AccessPanelStep::Above);
    const AccessAdded added = *view->added();
    auto undo = view->undoAdded(added);
    EXPECT_EQ(view->step(), AccessPanelStep::Card);
    EXPECT_FALSE(view->added());
    test::waitForTask(std::move(undo));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/shares/") + added.share.id, "DELETE").size(), 1);
    EXPECT_FALSE(view->error(added.rowId));
}

TEST_F(AccessPanelStateTest, AnOfferForThisItemIsTakenOver)
{
    auto view = panel();
    AccessAboveOffer offer;
    offer.name = QStringLiteral("Design");
    offer.share.id = QStringLiteral("s9");
    offer.share.targetType = TargetType::Team;
    offer.share.targetId = design;
    offer.share.targetScope = TeamScope::Admins;
    AboveItem above;
    above.resourceId = QStringLiteral("p1");
    offer.items = {above};
    offer.target = view->target();
    AccessAboveOffer elsewhere = offer;
    elsewhere.target.resourceId = QStringLiteral("t2");
    state->read(accessAboveOfferProvider).offer(elsewhere);
    EXPECT_EQ(view->step(), AccessPanelStep::Card);
    EXPECT_TRUE(state->read(accessAboveOfferProvider).state());

    state->read(accessAboveOfferProvider).offer(offer);
    EXPECT_EQ(view->step(), AccessPanelStep::Above);
    EXPECT_EQ(view->added()->rowId, design + QStringLiteral(":leads"));
    EXPECT_FALSE(state->read(accessAboveOfferProvider).state());
}

TEST_F(AccessPanelStateTest, ShortSearchesStayLocalAndAKnownAddressIsNotInvitedAgain)
{
    auto view = panel();
    // One character: groups and agents only, nobody from the roster.
    for (const AccessCandidate& candidate : test::waitForTask(view->search(QStringLiteral(" b "))))
        EXPECT_TRUE(candidate.isGroup || candidate.isAgent) << candidate.id.toStdString();

    const QList<AccessCandidate> known = test::waitForTask(view->search(QStringLiteral("BO@example.com")));
    for (const AccessCandidate& candidate : known)
        EXPECT_NE(candidate.detail, QStringLiteral("Invite by email"));
    const QList<AccessCandidate> found = test::waitForTask(view->search(QStringLiteral("bo")));
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const AccessCandidate& c) { return c.id == bo.userId; }));
    EXPECT_FALSE(std::any_of(found.begin(), found.end(), [&](const AccessCandidate& c) { return c.id == ana.userId; }));
    const QList<AccessCandidate> guest = test::waitForTask(view->search(QStringLiteral("dee@x.io")));
    ASSERT_FALSE(guest.isEmpty());
    EXPECT_EQ(guest.last().id, QStringLiteral("dee@x.io"));
    EXPECT_EQ(guest.last().detail, QStringLiteral("Invite by email"));
    EXPECT_EQ(guest.last().level, AccessLevel::Viewer);
}

} // namespace

} // namespace tolvik
