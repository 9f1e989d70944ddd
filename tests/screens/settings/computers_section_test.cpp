#include "screens/settings/computers_section.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/computers/computers_store.h"
#include "providers/routing/router_state.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/computers/add_computer_dialog.h"
#include "widgets/computers/computer_card.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace tolvik {
namespace {

Json computersSectionEntry(const char* id, const char* kind = "personal", const char* location = "desk")
{
    return Json{{"id", id}, {"kind", kind}, {"location", location}, {"state", "online"}, {"display_name", id},
                {"can_administer", true}, {"can_use", true}};
}

// Ada's window with the section shown in it, over the stand-in.
class ComputersSectionTest : public ::testing::Test
{
protected:
    ComputersSectionTest() { twin.signIn(ada); }
    ~ComputersSectionTest() override
    {
        delete section;
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            delete route;
        twin.signOut();
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    StateContainer& state() { return twin.state(); }
    void putComputer(const Json& entry) { devbackend::standInPutComputer(backend().store(), ada.account().userId, entry); }
    void route(const QString& location)
    {
        state().read(routerStateProvider).set(RouterState{location, QStringLiteral("settings"), QString()});
    }
    ComputersSection* open()
    {
        section = new ComputersSection(
            state(),
            [this](const QString& location) {
                went.append(location);
                route(location);
            },
            &window.window);
        section->resize(800, 600);
        section->show();
        EXPECT_TRUE(test::pumpUntil([&] {
            const ComputersState& now = state().read(computersProvider).state();
            return now.hydrated && !now.loading;
        }));
        QCoreApplication::processEvents();
        return section;
    }
    QStringList cardIds() const
    {
        QStringList ids;
        for (ComputerCard* card : section->cards())
            ids.append(card->computerId());
        return ids;
    }
    QList<AddComputerDialog*> panels() const { return window.window.findChildren<AddComputerDialog*>(); }
    void makePersonalTeam()
    {
        backend().createTeam(QStringLiteral("Ada's space"), QStringLiteral("personal"), ada.account().userId);
        state().read(teamsUserProvider).setUserId(ada.account().userId);
        test::waitForTask(state().read(myTeamsProvider).refreshTeams());
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow twin{process};
    test::SnackWindow window;
    ComputersSection* section = nullptr;
    QStringList went;
};

TEST_F(ComputersSectionTest, AFailedReadIsToldWithRetryNotNoComputersAndIsReadAgainByItself)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    down.times = 0;
    backend().overrideRoute("GET", QStringLiteral("/api/v1/computers"), down);
    open();
    ASSERT_TRUE(state().read(computersProvider).state().error.has_value());
    auto* failure = section->findChild<SettingsLoadFailure*>(QStringLiteral("computersSection.loadFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->note()->text().startsWith(QStringLiteral("Couldn't load your computers.")));
    EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("computersSection.empty")), nullptr)
        << "a failed read is not \"No computers connected\"";
    const auto reads = [&] { return backend().requestsTo(QStringLiteral("/api/v1/computers"), "GET").size(); };

    // Retry reads at once.
    const qsizetype before = reads();
    Q_EMIT failure->retryRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return reads() > before && !state().read(computersProvider).state().loading; }));

    // Back again: the next wait reads the list without anyone pressing Retry.
    backend().clearOverrides();
    putComputer(computersSectionEntry("desk"));
    process.clock().advanceMs(FailedReadRetry::waitAfter(2));
    ASSERT_TRUE(test::pumpUntil([&] { return cardIds() == QStringList{QStringLiteral("desk")}; }));
    EXPECT_FALSE(state().read(computersProvider).state().error);
    EXPECT_EQ(section->findChild<SettingsLoadFailure*>(QStringLiteral("computersSection.loadFailure")), nullptr);
}

TEST_F(ComputersSectionTest, RetryIsHeldWhileItsReadIsOut)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    down.times = 0;
    backend().overrideRoute("GET", QStringLiteral("/api/v1/computers"), down);
    open();
    const auto failure = [&] { return section->findChild<SettingsLoadFailure*>(QStringLiteral("computersSection.loadFailure")); };
    ASSERT_NE(failure(), nullptr);
    const auto reads = [&] { return backend().requestsTo(QStringLiteral("/api/v1/computers"), "GET").size(); };

    // The next read answers only when the clock is moved.
    devbackend::ScriptedAnswer slow = down;
    slow.delayMs = 30000;
    backend().clearOverrides();
    backend().overrideRoute("GET", QStringLiteral("/api/v1/computers"), slow);
    const qsizetype before = reads();
    AppButton* retry = failure()->retryButton();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] { return reads() == before + 1; }));
    ASSERT_TRUE(state().read(computersProvider).state().loading);

    // A second tap, on whatever Retry shows now, and the signal itself, send nothing more.
    ASSERT_NE(failure(), nullptr);
    retry = failure()->retryButton();
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->isInteractive());
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    Q_EMIT failure()->retryRequested();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(reads(), before + 1);

    // Once the read has ended, Retry reads again.
    process.clock().advanceMs(30000);
    ASSERT_TRUE(test::pumpUntil([&] { return !state().read(computersProvider).state().loading; }));
    ASSERT_NE(failure(), nullptr);
    retry = failure()->retryButton();
    EXPECT_TRUE(retry->isInteractive());
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_TRUE(test::pumpUntil([&] { return reads() == before + 2; }));
}

TEST_F(ComputersSectionTest, ListsOnlyTheUsersOwnMachinesAndFollowsTheirChanges)
{
    putComputer(computersSectionEntry("desk"));
    putComputer(computersSectionEntry("cloud-box", "personal", "cloud"));
    putComputer(computersSectionEntry("room-box", "room"));
    open();
    EXPECT_EQ(cardIds(), QStringList{QStringLiteral("desk")});
    ComputerCard* desk = section->cards().first();
    desk->setExpanded(true);

    // A machine connects: the inbox tells the store, which reads the list again.
    const QString adaId = ada.account().userId;
    const Json minted = test::waitForTask(state().read(computersProvider).createEnrollmentCode(QString(), QStringLiteral("t")));
    ASSERT_TRUE(devbackend::standInConnectEnrollment(backend().store(), backend().events(), adaId,
                                                     QString::fromStdString(minted.value("code_id", "")),
                                                     QStringLiteral("Build box")));
    ASSERT_TRUE(test::pumpUntil([&] {
        if (cardIds().size() < 2)
            backend().publishInbox(adaId, QStringLiteral("computer.changed"), QStringLiteral("computers"), Json::object());
        return cardIds().size() == 2;
    }));
    EXPECT_EQ(section->cards().first(), desk) << "a card that stays is kept";
    EXPECT_TRUE(desk->isExpanded());

    // A reconnect of the gateway reads both lists again.
    const qsizetype reads = backend().requestsTo(QStringLiteral("/api/v1/execution-requests")).size();
    backend().closeSockets(adaId, 1012, QStringLiteral("restart"));
    EXPECT_TRUE(test::pumpUntil(
        [&] {
            process.clock().advanceMs(500); // the reconnect's back-off runs on the process clock
            return backend().requestsTo(QStringLiteral("/api/v1/execution-requests")).size() > reads;
        },
        15000));
}

TEST_F(ComputersSectionTest, ConnectWaitsForThePersonalTeamAndASwitchedOffDeploymentShowsOnlyItsSentence)
{
    putComputer(computersSectionEntry("desk"));
    open();
    ASSERT_NE(section->connectButton(), nullptr);
    EXPECT_FALSE(section->connectButton()->interactionEnabled()) << "no personal team known yet";
    ComputersNotifier* store = &state().read(computersProvider);
    makePersonalTeam();
    ASSERT_TRUE(test::pumpUntil([&] { return section->connectButton() && section->connectButton()->interactionEnabled(); }));

    // The personal team became the active workspace: its list is read.
    EXPECT_TRUE(test::pumpUntil([&] { return cardIds() == QStringList{QStringLiteral("desk")}; }));
    EXPECT_EQ(backend().requestsTo(QStringLiteral("/api/v1/computers")).last().query,
              QStringLiteral("team_id=") + *state().read(personalTeamIdProvider).state());
    EXPECT_EQ(&state().read(computersProvider), store) << "the store follows the workspace; it is not made anew";

    backend().store().setMetaJson(QStringLiteral("computers_switched_off"), true);
    test::waitForTask(state().read(computersProvider).refreshLists());
    QCoreApplication::processEvents();
    EXPECT_TRUE(cardIds().isEmpty());
    EXPECT_EQ(section->connectButton(), nullptr) << "a deployment without computers shows only its sentence";
}

TEST_F(ComputersSectionTest, AnotherUsersListsShowTheSpinnerUntilTheNewUsersAreRead)
{
    putComputer(computersSectionEntry("desk"));
    open();
    ASSERT_EQ(cardIds(), QStringList{QStringLiteral("desk")});
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    twin.signOut();
    twin.signIn(bob);
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::pumpUntil([&] { return cardIds().isEmpty(); }));
    EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("computersSection.spinner")) != nullptr
                || section->findChild<QWidget*>(QStringLiteral("computersSection.empty")) != nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return section->findChild<QWidget*>(QStringLiteral("computersSection.empty")) != nullptr; }))
        << "Bob's own (empty) list once read";
    EXPECT_TRUE(cardIds().isEmpty()) << "Ada's desk is never shown to Bob";
}

TEST_F(ComputersSectionTest, AnEnrolmentLinkOpensThePanelOnceAndLeavesTheLocation)
{
    makePersonalTeam();
    open();
    route(QStringLiteral("/settings/computers?tab=1&enroll=c1&x=y"));
    ASSERT_TRUE(test::pumpUntil([&] { return !went.isEmpty(); }));
    EXPECT_EQ(went, QStringList{QStringLiteral("/settings/computers?tab=1&x=y")});
    ASSERT_EQ(panels().size(), 1);
    ASSERT_TRUE(test::pumpUntil([&] { return !backend().requestsTo(QStringLiteral("/api/v1/computers/enrollment-codes/c1/reissue")).isEmpty(); }))
        << "the panel asks a fresh line for the link's code";
    ASSERT_TRUE(test::pumpUntil([&] { return panels().first()->notice().has_value(); }));
    EXPECT_EQ(*panels().first()->notice(), QStringLiteral("That link was already used — get a new line here."));

    route(QStringLiteral("/settings/computers?enroll=c1"));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(panels().size(), 1) << "the same code opens nothing again";
    EXPECT_EQ(went.size(), 1);
    EXPECT_EQ(ComputersSection::withoutEnrollParameter(QStringLiteral("/settings/computers?enroll=c2")),
              QStringLiteral("/settings/computers"));
}

TEST_F(ComputersSectionTest, ConnectEnrolsAComputerThatTheHostConnects)
{
    makePersonalTeam();
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return section->connectButton() && section->connectButton()->interactionEnabled(); }));
    section->openEnrollment(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return panels().size() == 1; }));
    AddComputerDialog* dialog = panels().first();
    dialog->mint();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->status().has_value() && !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->installCommand()->startsWith(QStringLiteral("curl -fsSL http://127.0.0.1:")))
        << "the stand-in sends no line; its loopback address may serve the installer";
    const Json sent = parseJson(QByteArrayView(backend().requestsTo(QStringLiteral("/api/v1/computers/enrollment-codes")).last().body)).value();
    EXPECT_EQ(QString::fromStdString(sent.value("team_id", "")), *state().read(personalTeamIdProvider).state());

    const QString adaId = ada.account().userId;
    ASSERT_TRUE(devbackend::standInConnectEnrollment(backend().store(), backend().events(), adaId, dialog->status()->codeId,
                                                     QStringLiteral("Build box")));
    ASSERT_TRUE(test::pumpUntil([&] {
        if (dialog->status()->status != QLatin1String("connected"))
            backend().publishInbox(adaId, QStringLiteral("computer.enrollment_changed"), QStringLiteral("computers"),
                                   Json{{"code_id", dialog->status()->codeId}, {"status", "connected"},
                                        {"computer_name", "Build box"}, {"computer_id", "x"}});
        return dialog->status()->status == QLatin1String("connected");
    }));
    EXPECT_FALSE(dialog->isFollowing());
    ASSERT_TRUE(test::pumpUntil([&] {
        if (cardIds().isEmpty())
            backend().publishInbox(adaId, QStringLiteral("computer.changed"), QStringLiteral("computers"), Json::object());
        return !cardIds().isEmpty();
    }));
}

} // namespace
} // namespace tolvik
