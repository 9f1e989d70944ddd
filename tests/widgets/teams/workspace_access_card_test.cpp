#include "providers/teams/workspace_people_search.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/people/skill_tag.h"
#include "screens/teams/workspace_access_card.h"

#include <gtest/gtest.h>

#include <exception>

namespace tolvik {

namespace {

TeamMember workspaceAccessTestMember(const QString& id, TeamMemberRole role, const QString& name)
{
    TeamMember member;
    member.userId = id;
    member.role = role;
    member.displayName = name;
    return member;
}

// The text a refused operation throws.
QString workspaceAccessTestRefusal(const std::function<QCoro::Task<void>()>& run)
{
    try {
        test::waitForTask(run());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

TEST(WorkspaceAccessMenus, EntriesFollowTheViewersStandingAndTheMembersRole)
{
    WorkspaceAccessCardInputs owner;
    owner.viewerId = QStringLiteral("me");
    owner.canManage = true;
    owner.viewerIsOwner = true;
    owner.lockedMemberId = QStringLiteral("creator");
    WorkspaceAccessCardInputs admin = owner;
    admin.viewerIsOwner = false;
    WorkspaceAccessCardInputs plain = admin;
    plain.canManage = false;

    const QString transfer = QStringLiteral("Transfer ownership");
    const QString guest = QStringLiteral("Make a guest");
    const QString full = QStringLiteral("Make a full member");
    const QString history = QStringLiteral("Share full workspace history");
    const struct
    {
        const WorkspaceAccessCardInputs* inputs;
        TeamMember member;
        bool hasHistory;
        QStringList entries;
    } cases[] = {
        {&owner, workspaceAccessTestMember("ann", TeamMemberRole::admin, "Ann"), false, {transfer, guest}},
        {&owner, workspaceAccessTestMember("gus", TeamMemberRole::guest, "Gus"), true, {transfer, full, history}},
        {&owner, workspaceAccessTestMember("me", TeamMemberRole::owner, "Me"), true, {history}},
        {&owner, workspaceAccessTestMember("creator", TeamMemberRole::member, "Cy"), false, {transfer}},
        {&admin, workspaceAccessTestMember("ann", TeamMemberRole::member, "Ann"), false, {guest}},
        {&admin, workspaceAccessTestMember("boss", TeamMemberRole::owner, "Boss"), false, {}},
        {&admin, workspaceAccessTestMember("me", TeamMemberRole::admin, "Me"), false, {}},
        {&plain, workspaceAccessTestMember("ann", TeamMemberRole::member, "Ann"), true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspaceAccessMenuEntries(*c.inputs, c.member, c.hasHistory), c.entries) << c.member.userId.toStdString();
}

class WorkspaceAccessCardTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("admin"));
        backend->addTeamMember(acme, carol.userId, QStringLiteral("member"));
        signInAlice();
    }
    void TearDown() override
    {
        card.reset();
        window.reset();
        TeamsWiringTest::TearDown();
    }

    WorkspaceAccessCardInputs inputs(TeamMemberRole carolRole = TeamMemberRole::member, bool withCarol = true)
    {
        WorkspaceAccessCardInputs in;
        in.teamId = acme;
        in.workspaceName = QStringLiteral("Acme");
        in.viewerId = alice.userId;
        in.canManage = true;
        in.viewerIsOwner = true;
        TeamMember owner = workspaceAccessTestMember(alice.userId, TeamMemberRole::owner, QStringLiteral("Alice"));
        owner.title = QStringLiteral("Founder");
        owner.skills = QStringList{QStringLiteral("data_science")};
        WorkspaceAccessSection section;
        section.key = QStringLiteral("people");
        section.title = QStringLiteral("People");
        section.members = {owner, workspaceAccessTestMember(bob.userId, TeamMemberRole::admin, QStringLiteral("Bob"))};
        if (withCarol)
            section.members << workspaceAccessTestMember(carol.userId, carolRole, QStringLiteral("Carol"));
        in.sections = {section};
        return in;
    }
    void open(WorkspaceAccessCardInputs in)
    {
        card = std::make_unique<WorkspaceAccessCard>(*state, std::move(in), &window->window);
        card->show();
    }
    std::optional<AccessRow> row(const QString& id) const
    {
        for (const AccessSection& section : card->card()->config().sections) {
            for (const AccessRow& shown : section.rows) {
                if (shown.id == id)
                    return shown;
            }
        }
        return std::nullopt;
    }

    test::DevBackendAccount carol;
    QString acme;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<WorkspaceAccessCard> card;
};

TEST_F(WorkspaceAccessCardTest, TheOwnersRowOffersNoChangeAndRolesMapToLevels)
{
    open(inputs());
    const std::optional<AccessRow> owner = row(alice.userId);
    ASSERT_TRUE(owner);
    EXPECT_FALSE(owner->canChangeLevel);
    EXPECT_FALSE(owner->canRemove);
    EXPECT_TRUE(owner->isYou);
    EXPECT_EQ(owner->level, AccessLevel::Manager);
    EXPECT_EQ(owner->detail, QStringLiteral("owner · Founder · ") + SkillTag::label(QStringLiteral("data_science")));
    // Nothing in its menu either: the viewer is the owner.
    EXPECT_FALSE(card->card()->config().menuExtrasFor(*owner));

    const std::optional<AccessRow> member = row(carol.userId);
    ASSERT_TRUE(member);
    EXPECT_TRUE(member->canChangeLevel);
    EXPECT_TRUE(member->canRemove);
    EXPECT_EQ(member->level, AccessLevel::Member);
    EXPECT_EQ(member->detail, std::nullopt);
    EXPECT_TRUE(card->card()->config().menuExtrasFor(*member));

    const QList<AccessLevelOption>& levels = card->card()->config().levelOptions;
    ASSERT_EQ(levels.size(), 3);
    EXPECT_FALSE(levels[0].enabled);
    EXPECT_EQ(levels[0].description, QStringLiteral("A workspace has no read-only seat"));
    EXPECT_EQ(levels[2].label, QStringLiteral("Admin"));

    // The creator of a personal space is locked the same way.
    WorkspaceAccessCardInputs locked = inputs();
    locked.lockedMemberId = carol.userId;
    card->setInputs(locked);
    EXPECT_FALSE(row(carol.userId)->canChangeLevel);
    EXPECT_FALSE(row(carol.userId)->canRemove);
}

TEST_F(WorkspaceAccessCardTest, ARoleChangeShowsAtOnceAndSettlesWithTheRefreshedMembers)
{
    open(inputs());
    test::waitForTask(card->setLevel(*row(carol.userId), AccessLevel::Manager));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/members/") + carol.userId
                                      + QStringLiteral("/role"),
                                  "PATCH")
                  .size(),
              1);
    EXPECT_EQ(row(carol.userId)->level, AccessLevel::Manager);
    // Members not yet refreshed keep the pending role shown.
    card->setInputs(inputs(TeamMemberRole::member));
    EXPECT_EQ(card->pendingRoles().value(carol.userId), TeamMemberRole::admin);
    EXPECT_EQ(row(carol.userId)->level, AccessLevel::Manager);
    card->setInputs(inputs(TeamMemberRole::admin));
    EXPECT_TRUE(card->pendingRoles().isEmpty());
    EXPECT_EQ(row(carol.userId)->level, AccessLevel::Manager);
}

TEST_F(WorkspaceAccessCardTest, RefusedChangesComeBackWithTheirTexts)
{
    const QString member = QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/members/") + carol.userId;
    backend->overrideRoute("PATCH", member + QStringLiteral("/role"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only the owner can make admins"}}));
    open(inputs());
    const AccessRow carolRow = *row(carol.userId);
    EXPECT_EQ(workspaceAccessTestRefusal([&] { return card->setLevel(carolRow, AccessLevel::Manager); }),
              QStringLiteral("Only the owner can make admins"));
    EXPECT_TRUE(card->pendingRoles().isEmpty());
    EXPECT_EQ(row(carol.userId)->level, AccessLevel::Member);

    // A menu action tells the refusal in a snack bar.
    backend->overrideRoute("PATCH", member + QStringLiteral("/role"), devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(card->roleAction(*card->memberOf(carol.userId), TeamMemberRole::guest, QStringLiteral("Made a guest"),
                                       QStringLiteral("Failed to update role")));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Failed to update role"));
    EXPECT_FALSE(row(carol.userId)->isGuest);

    backend->overrideRoute("DELETE", member, devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(workspaceAccessTestRefusal([&] { return card->remove(carolRow); }), QStringLiteral("Couldn't remove them"));
    EXPECT_TRUE(card->removing().isEmpty());
    EXPECT_TRUE(row(carol.userId));
}

TEST_F(WorkspaceAccessCardTest, ARemovedMemberStaysHiddenUntilTheInputDropsThem)
{
    open(inputs());
    test::waitForTask(card->remove(*row(carol.userId)));
    EXPECT_FALSE(row(carol.userId));
    card->setInputs(inputs());
    EXPECT_FALSE(row(carol.userId));
    card->setInputs(inputs(TeamMemberRole::member, false));
    EXPECT_TRUE(card->removing().isEmpty());
    // Another workspace forgets everything pending.
    card->setInputs(inputs());
    test::waitForTask(card->remove(*row(bob.userId)));
    EXPECT_FALSE(row(bob.userId));
    WorkspaceAccessCardInputs other = inputs();
    other.teamId = QStringLiteral("elsewhere");
    card->setInputs(other);
    EXPECT_TRUE(card->removing().isEmpty());
    EXPECT_TRUE(row(bob.userId));
}

TEST_F(WorkspaceAccessCardTest, CandidatesLeaveOutAgentsAndTheViewerAndInvitesSaySo)
{
    int searches = 0;
    auto search = std::make_shared<const RosterSearchFunction>(
        [&searches, this](QString, std::optional<QString>) -> QCoro::Task<QList<User>> {
            ++searches;
            User agent;
            agent.id = QStringLiteral("bot");
            agent.displayName = QStringLiteral("Helper");
            agent.actorKind = QStringLiteral("agent");
            User me;
            me.id = alice.userId;
            me.displayName = QStringLiteral("Alice");
            User outsider;
            outsider.id = QStringLiteral("dan");
            outsider.displayName = QStringLiteral("Dan");
            outsider.email = QStringLiteral("dan@example.com");
            outsider.standing = QStringLiteral("outside");
            co_return QList<User>{agent, me, outsider};
        });
    state->read(workspaceRosterSearchProvider).setState(RosterSearch{search});
    open(inputs());
    EXPECT_TRUE(test::waitForTask(card->candidates(QStringLiteral("d"))).isEmpty());
    EXPECT_EQ(searches, 0);
    const QList<AccessCandidate> found = test::waitForTask(card->candidates(QStringLiteral("da")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, QStringLiteral("dan"));
    EXPECT_EQ(found.first().detail, QStringLiteral("Not in Acme · dan@example.com"));
    EXPECT_EQ(found.first().note, QStringLiteral("They get an invite to the workspace"));

    // An invitation the backend refuses fails with its text.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/invites"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "Already invited"}}));
    EXPECT_EQ(workspaceAccessTestRefusal([&] { return card->add(found.first(), AccessLevel::Manager); }),
              QStringLiteral("Already invited"));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/invites"), "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(sent.first().body)).value_or(Json())["role"], "admin");
}

} // namespace tolvik
