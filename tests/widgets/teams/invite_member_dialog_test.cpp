#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "models/user/user.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/presence/presence_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_search_field.h"
#include "screens/teams/invite_member_dialog.h"
#include "screens/teams/member_history.h"
#include "widgets/settings/settings_row.h"
#include "widgets/library/library_chip.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

namespace {

Team inviteMemberTeam(const QString& id, std::optional<QString> parent = std::nullopt)
{
    Team team;
    team.id = id;
    team.name = id;
    team.parentTeamId = std::move(parent);
    return team;
}

User inviteMemberUser(const QString& id, const char* name, const char* email, bool agent = false)
{
    User user;
    user.id = id;
    user.displayName = QString::fromLatin1(name);
    user.email = QString::fromLatin1(email);
    if (agent)
        user.actorKind = QStringLiteral("agent");
    return user;
}

} // namespace

class InviteMemberDialogTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        signInAlice();
        test::waitForTask(state->read(workspaceProvider).switchWorkspace(acme));
        roster = {inviteMemberUser(alice.userId, "Alice", "alice@example.com"),
                  inviteMemberUser(QStringLiteral("u-ann"), "Ann", "ann@x.io"),
                  inviteMemberUser(QStringLiteral("u-andy"), "Andy", ""),
                  inviteMemberUser(QStringLiteral("seat-1"), "Analyst", "", true)};
        scope = std::make_unique<StateContainer>(
            *state,
            std::vector<ProviderOverride>{
                ownUserIdProvider.overrideWithValue(std::optional<QString>(alice.userId)),
                peopleSearchScopeProvider.inScope(),
                featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(
                        c, [](Watch&) { return FeaturePolicyDecision::open(); });
                }),
                workspaceRosterSearchProvider.overrideWith([this](StateContainer&) {
                    RosterSearch search;
                    search.function = std::make_shared<const RosterSearchFunction>(
                        [this](QString query, std::optional<QString>) -> QCoro::Task<QList<User>> {
                            QList<User> found;
                            for (const User& user : roster) {
                                if (user.displayName.contains(query, Qt::CaseInsensitive))
                                    found << user;
                            }
                            co_return found;
                        });
                    return std::make_unique<RosterSearchHolder>(search);
                })});
    }
    void TearDown() override
    {
        if (route && !route->isFinished())
            route->dismiss();
        window.reset();
        scope.reset();
        TeamsWiringTest::TearDown();
    }

    InviteMemberDialog& open(QStringList existing = {})
    {
        route = openAdaptivePanel(&window->window, [this, existing](PanelRoute& r) {
            InviteMemberDialogDeps deps;
            deps.groups = [] {
                return QList<Team>{inviteMemberTeam(QStringLiteral("g-eng")),
                                   inviteMemberTeam(QStringLiteral("g-fw"), QStringLiteral("g-eng"))};
            };
            return InviteMemberDialog::buildPanel(r, *scope, acme, [this] { ++invited; }, existing, deps);
        });
        dialog = route->findChild<InviteMemberDialog*>();
        EXPECT_TRUE(dialog);
        return *dialog;
    }

    // Types into the search field and waits until the area shows `expected`.
    bool type(const QString& text, InviteResultsView::Kind expected)
    {
        dialog->searchField()->editor()->setText(text);
        Q_EMIT dialog->searchField()->changed(text);
        const bool settled = test::teamsWiringSpinUntil([&] { return dialog->resultsView().kind == expected; }, 2000);
        QCoreApplication::processEvents();
        return settled;
    }
    QStringList shownTexts() const
    {
        QStringList out;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisibleTo(dialog))
                out << label->text();
        }
        return out;
    }
    QStringList resultIds() const
    {
        QStringList out;
        for (const QWidget* row : dialog->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^inviteResult-")))) {
            if (row->isVisibleTo(dialog))
                out << row->objectName().mid(13);
        }
        return out;
    }
    Json lastInviteBody()
    {
        const auto sent = backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/invites"), "POST");
        return sent.isEmpty() ? Json() : test::teamsRequestBody(sent.last());
    }

    QString acme;
    QList<User> roster;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    QPointer<PanelRoute> route;
    QPointer<InviteMemberDialog> dialog;
    int invited = 0;
};


TEST(InviteMemberRules, WhatTheResultsAreaShows)
{
    using Kind = InviteResultsView::Kind;
    struct Case
    {
        const char* query;
        int results;
        bool searching;
        InviteResultsView expected;
    };
    const Case cases[] = {
        {"", 0, false, {Kind::hint, false}},
        {"", 0, true, {Kind::nothing, false}},
        {"a", 0, false, {Kind::nothing, false}},
        {"zz", 0, false, {Kind::noUsers, false}},
        {"zz", 0, true, {Kind::nothing, false}},
        {"@.", 0, false, {Kind::nothing, false}},
        {"a@b.c", 0, false, {Kind::list, true}},
        {"a@b.c", 0, true, {Kind::nothing, false}},
        {"a@b.c", 2, false, {Kind::list, false}},
        {"an", 2, true, {Kind::list, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inviteResultsView(QString::fromLatin1(c.query), c.results, c.searching), c.expected) << c.query;
}

TEST(InviteMemberRules, GroupsOnlyForANonGuestInviteToTheActiveWorkspace)
{
    const QList<Team> mine{inviteMemberTeam(QStringLiteral("w")), inviteMemberTeam(QStringLiteral("g"), QStringLiteral("w"))};
    const std::optional<QString> active = QStringLiteral("w");
    EXPECT_TRUE(inviteOffersGroups(active, QStringLiteral("member"), QStringLiteral("w"), mine));
    EXPECT_TRUE(inviteOffersGroups(active, QStringLiteral("admin"), QStringLiteral("w"), mine));
    EXPECT_FALSE(inviteOffersGroups(active, QStringLiteral("guest"), QStringLiteral("w"), mine));
    EXPECT_FALSE(inviteOffersGroups(active, QStringLiteral("member"), QStringLiteral("g"), mine));
    EXPECT_FALSE(inviteOffersGroups(QStringLiteral("g"), QStringLiteral("member"), QStringLiteral("g"), mine));
    EXPECT_FALSE(inviteOffersGroups(std::nullopt, QStringLiteral("member"), QStringLiteral("w"), mine));
    EXPECT_FALSE(inviteOffersGroups(active, QStringLiteral("member"), QStringLiteral("w"), {}));
}

TEST(InviteGroupsPickerTest, ChipsForTheChosenLinesForTheGroupsAboveAndTheRestToAdd)
{
    test::SnackWindow window;
    const QList<Team> groups{inviteMemberTeam(QStringLiteral("eng")),
                             inviteMemberTeam(QStringLiteral("fw"), QStringLiteral("eng")),
                             inviteMemberTeam(QStringLiteral("ops"))};
    QList<QStringList> reported;
    const auto report = [&reported](QStringList ids) { reported << ids; };
    const auto texts = [](const QWidget& picker, const QString& name) {
        QStringList out;
        for (const QLabel* label : picker.findChildren<QLabel*>(name))
            out << label->text();
        return out;
    };

    InviteGroupsPicker picker(groups, {QStringLiteral("fw"), QStringLiteral("gone")}, report, &window.window);
    EXPECT_EQ(picker.objectName(), QStringLiteral("invite-groups"));
    // A chosen id no group has shows no chip.
    const QList<LibraryChip*> chips = picker.findChildren<LibraryChip*>();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->objectName(), QStringLiteral("invite-group-fw"));
    EXPECT_TRUE(chips[0]->isSelected());
    EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("Remove fw"));
    EXPECT_EQ(texts(picker, QStringLiteral("invite-group-included")), QStringList{QStringLiteral("+ eng is included")});
    chips[0]->activate();
    EXPECT_EQ(reported.last(), QStringList{QStringLiteral("gone")});

    // The unchosen groups in tree order; a choice adds its id at the end.
    ASSERT_TRUE(picker.addMenu());
    picker.show();
    picker.addMenu()->open();
    QStringList options;
    for (QWidget* row : picker.addMenu()->rows())
        options << row->objectName();
    EXPECT_EQ(options, (QStringList{QStringLiteral("invite-group-option-eng"), QStringLiteral("invite-group-option-ops")}));
    picker.addMenu()->rows().last()->findChild<AppMenuItem*>()->activate();
    EXPECT_EQ(reported.last(), (QStringList{QStringLiteral("fw"), QStringLiteral("gone"), QStringLiteral("ops")}));
    EXPECT_FALSE(picker.addMenu()->isOpen());

    const InviteGroupsPicker none({}, {}, report);
    EXPECT_TRUE(none.isHidden());
    const InviteGroupsPicker nothingChosen(groups, {}, report);
    EXPECT_TRUE(nothingChosen.findChildren<LibraryChip*>().isEmpty());
    EXPECT_TRUE(nothingChosen.addMenu());
    const InviteGroupsPicker allChosen(groups, {QStringLiteral("eng"), QStringLiteral("fw"), QStringLiteral("ops")}, report);
    EXPECT_FALSE(allChosen.addMenu());
}

TEST_F(InviteMemberDialogTest, TheResultsAreaAnswersWhatWasTyped)
{
    open({QStringLiteral("u-ann")});
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Type at least 2 characters to search")));

    // Neither the viewer nor the agent; a member already in is dimmed and inert.
    ASSERT_TRUE(type(QStringLiteral("an"), InviteResultsView::Kind::list));
    EXPECT_EQ(resultIds(), (QStringList{QStringLiteral("u-ann"), QStringLiteral("u-andy")}));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Added")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Invite")));
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("inviteResult-u-ann"))->graphicsEffect());

    ASSERT_TRUE(type(QStringLiteral("zz"), InviteResultsView::Kind::noUsers));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No users found")));

    ASSERT_TRUE(type(QStringLiteral("a@b.c"), InviteResultsView::Kind::list));
    EXPECT_EQ(dialog->resultsView(), (InviteResultsView{InviteResultsView::Kind::list, true}));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Send email invite to ")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("a@b.c")));
    EXPECT_TRUE(lastInviteBody().is_null());
}

TEST_F(InviteMemberDialogTest, AGuestInviteCarriesNoGroupsAndNoHistoryChoice)
{
    open();
    ASSERT_TRUE(dialog->groupsPicker());
    ASSERT_TRUE(dialog->historySwitch());
    dialog->setChosenGroupIds({QStringLiteral("g-fw"), QStringLiteral("g-removed")});
    dialog->historySwitch()->row()->toggle();
    EXPECT_FALSE(dialog->shareHistory());

    dialog->setRole(QStringLiteral("guest"));
    EXPECT_FALSE(dialog->groupsPicker());
    EXPECT_FALSE(dialog->historySwitch());
    dialog->messageField()->setText(QStringLiteral("  Welcome!  "));
    test::waitForTask(dialog->sendToAddress(QStringLiteral(" a@b.c ")));
    const Json body = lastInviteBody();
    EXPECT_EQ(body["email_or_username"], "a@b.c");
    EXPECT_EQ(body["role"], "guest");
    EXPECT_EQ(body["message"], "Welcome!");
    EXPECT_FALSE(body.contains("group_ids"));
    EXPECT_FALSE(body.contains("share_history"));
    EXPECT_EQ(invited, 1);
    EXPECT_TRUE(route->isFinished());
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Invite sent to a@b.c"));
}

TEST_F(InviteMemberDialogTest, AMemberInviteGoesByUserIdWithTheChosenGroupsAndHistory)
{
    open();
    // Chosen groups stay while the role is guest and apply again after.
    dialog->setChosenGroupIds({QStringLiteral("g-fw"), QStringLiteral("g-removed")});
    dialog->setRole(QStringLiteral("guest"));
    dialog->setRole(QStringLiteral("admin"));
    ASSERT_TRUE(dialog->groupsPicker());
    test::waitForTask(dialog->sendToPerson(bob.userId, QStringLiteral("Bob"), QStringLiteral("bob@example.com")));
    const Json body = lastInviteBody();
    EXPECT_EQ(body["user_id"], bob.userId.toStdString());
    EXPECT_FALSE(body.contains("email_or_username"));
    EXPECT_EQ(body["role"], "admin");
    EXPECT_EQ(body["group_ids"], (Json{"g-fw", "g-removed"}));
    EXPECT_EQ(body["share_history"], true);
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Invite sent to Bob"));
}

TEST_F(InviteMemberDialogTest, ARefusedInviteIsSaidAndTheDialogStays)
{
    open();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/invites"),
                           devbackend::ScriptedAnswer{409, {}, QByteArray(R"({"detail": "Already invited"})"), 0, false, false, 1});
    test::waitForTask(dialog->sendToAddress(QStringLiteral("a@b.c")));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Already invited"));
    EXPECT_FALSE(route->isFinished());
    EXPECT_FALSE(dialog->isSending());
    EXPECT_EQ(invited, 0);
    // Nothing to send to.
    test::waitForTask(dialog->sendToAddress(QStringLiteral("   ")));
    test::waitForTask(dialog->sendToPerson(QStringLiteral("u-x"), QString(), QString()));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/invites"), "POST").size(), 1);
}

} // namespace tolvik
