#include "screens/settings/embeds/embeds_settings_section.h"

#include "dev_backend.h"
#include "utils/prefs/preferences.h"
#include "core/features/app_feature.h"
#include "providers/embeds/embeds_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_section.h"
#include "services/embeds/embeds_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_rotate_panel.h"
#include "widgets/embeds/embed_secret_notice.h"
#include "widgets/embeds/embed_text_field.h"
#include "widgets/embeds/embeds_section.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace tolvik {

TEST(EmbedsSettingsRules, TheCardIsBusyForEveryActionButEditsAndUploads)
{
    struct Case
    {
        QList<EmbedAction> pending;
        bool busy;
    };
    const Case cases[] = {
        {{}, false},
        {{EmbedAction::update, EmbedAction::avatar}, false},
        {{EmbedAction::update, EmbedAction::reveal}, true},
        {{EmbedAction::revokePrevious}, true},
        {{EmbedAction::rotate}, true},
        {{EmbedAction::revoke}, true},
        {{EmbedAction::archive}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(embedCardActivity(c.pending).busy, c.busy) << c.pending.size();
    const EmbedCardActivity both = embedCardActivity({EmbedAction::revoke, EmbedAction::archive});
    EXPECT_TRUE(both.signingOut && both.archiving && !both.rotating && !both.revealing);
}

TEST(EmbedsSettingsRules, AStateOfAnotherWorkspaceShowsNothingOfIt)
{
    EmbedsState state;
    state.userId = QStringLiteral("u1");
    state.teamId = QStringLiteral("globex");
    Embed old;
    old.id = QStringLiteral("e1");
    state.embeds = {old};
    state.error = QStringLiteral("boom");
    state.createError = QStringLiteral("taken");
    state.hydrated = true;

    const EmbedsScope acme{QStringLiteral("acme"), QStringLiteral("u1")};
    const EmbedsSectionView other = embedsSectionView(state, acme, true, QStringLiteral("Acme"));
    EXPECT_TRUE(other.permitted);
    EXPECT_TRUE(other.embeds.isEmpty());
    EXPECT_FALSE(other.error || other.createError);

    const EmbedsSectionView same = embedsSectionView(state, state.scope(), true, QStringLiteral("Globex"));
    EXPECT_EQ(same.embeds.size(), 1);
    EXPECT_EQ(same.error, QStringLiteral("boom"));

    EXPECT_FALSE(embedsSectionView(state, EmbedsScope{std::nullopt, QStringLiteral("u1")}, true, {}).permitted);
}

TEST(EmbedsSettingsRules, SessionsEndedCountsOneApart)
{
    EXPECT_EQ(embedSessionsEndedText(1), QStringLiteral("1 session ended"));
    EXPECT_EQ(embedSessionsEndedText(0), QStringLiteral("0 sessions ended"));
    EXPECT_EQ(embedSessionsEndedText(3), QStringLiteral("3 sessions ended"));
}

namespace {

// Ada owns Acme with the embed "Help" and has Acme open in her window.
class EmbedsSettingsSectionTest : public ::testing::Test
{
protected:
    EmbedsSettingsSectionTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        AccountSession& session = twin.signIn(ada);
        // Embeds are released on the alpha channel, the last one this device knew.
        session.process().preferences.setString(QStringLiteral("build_channel"), QStringLiteral("alpha"));
        help = test::waitForTask(EmbedsService::of(session).create(QStringLiteral("Help"), acme)).embed;
        state().read(teamsUserProvider).setUserId(ada.account().userId);
        test::waitForTask(state().read(myTeamsProvider).refreshTeams());
        test::waitForTask(state().read(workspaceProvider).switchWorkspace(acme));
        EXPECT_TRUE(test::pumpUntil([&] { return state().read(embedsScopeProvider).state().teamId == acme; }));
        EXPECT_TRUE(test::pumpUntil(
            [&] { return state().read(featurePolicyDecisionProvider(AppFeature::embed)).state().available; }));
    }
    ~EmbedsSettingsSectionTest() override
    {
        delete section;
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            delete route;
        twin.signOut();
    }

    StateContainer& state() { return twin.state(); }
    EmbedsNotifier& embeds() { return state().read(embedsProvider); }
    EmbedsSection* open()
    {
        section = embedsSettingsSection(state(), &window.window);
        section->resize(800, 600);
        section->show();
        EXPECT_TRUE(test::pumpUntil([&] { return section->card(help.id) != nullptr; }));
        return section;
    }
    void answer(bool yes)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).size() == 1; }));
        test::pumpUntil([] { return false; }, 400); // the panel's entrance
        AppButton* choice = PanelRoute::openRoutes(&window.window).last()->findChild<AppButton*>(
            yes ? QStringLiteral("confirmAccept") : QStringLiteral("confirmCancel"));
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow twin{process};
    test::SnackWindow window{1000, 800};
    QString acme;
    Embed help;
    EmbedsSection* section = nullptr;
};

} // namespace

TEST_F(EmbedsSettingsSectionTest, TheSettingsListTheSectionAndBuildItForAnOwner)
{
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(embedsSectionVisibleProvider).state(); }));
    const SettingsRegistryInputs inputs = settingsRegistryInputs(state());
    EXPECT_TRUE(inputs.embedsVisible);
    EXPECT_TRUE(isSettingsSectionAvailable(inputs, SettingsSection::embeds));
    std::unique_ptr<QWidget> page(buildPersonalSettingsPage(state(), SettingsSection::embeds, {}));
    EXPECT_NE(qobject_cast<EmbedsSection*>(page.get()), nullptr) << "no placeholder any more";
}

TEST_F(EmbedsSettingsSectionTest, CreatingOpensTheNewCardAndRenamingSavesThroughTheHolder)
{
    open();
    section->card(help.id)->header()->activate();
    ASSERT_TRUE(section->card(help.id)->view().open);

    ASSERT_NE(section->newButton(), nullptr);
    section->newButton()->activate();
    ASSERT_TRUE(section->formOpen());
    section->form()->input()->setText(QStringLiteral("Sales desk"));
    section->form()->submit();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->formOpen() && section->cardOrder().size() == 2; }));
    const QString made = *section->openCard();
    EXPECT_NE(made, help.id);
    ASSERT_NE(section->card(made), nullptr);
    EXPECT_EQ(section->card(made)->view().embed.name, QStringLiteral("Sales desk"));
    EXPECT_TRUE(section->card(made)->view().open);
    EXPECT_FALSE(section->card(help.id)->view().open);

    EmbedCard* card = section->card(made);
    card->nameField()->input()->setText(QStringLiteral("Sales"));
    card->nameField()->commit();
    ASSERT_TRUE(test::pumpUntil([&] { return card->view().embed.name == QStringLiteral("Sales"); }));
    EXPECT_TRUE(test::pumpUntil([&] {
        return !process.backend()->requestsTo(QStringLiteral("/api/v1/embeds/") + made, "PATCH").isEmpty();
    }));
    EXPECT_EQ(card->header()->label(), QStringLiteral("Sales"));
}

TEST_F(EmbedsSettingsSectionTest, SigningEveryoneOutConfirmsAndCountsTheEndedSessions)
{
    open();
    section->card(help.id)->header()->activate();
    section->card(help.id)->signOutButton()->activate();
    answer(true);
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("0 sessions ended"));
    EXPECT_EQ(process.backend()
                  ->requestsTo(QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/sessions/revoke"), "POST")
                  .size(),
              1);
}

TEST_F(EmbedsSettingsSectionTest, ARefusedWriteShowsOnTheCardAndLeavingTheSectionClearsIt)
{
    process.backend()->overrideRoute(
        "PATCH", QStringLiteral("/api/v1/embeds/") + help.id,
        devbackend::ScriptedAnswer::json(
            422, Json{{"error", {{"code", "invalid"}, {"message", "Name refused"}, {"details", Json::object()}}}}));
    open();
    section->card(help.id)->header()->activate();
    EmbedCard* card = section->card(help.id);
    card->nameField()->input()->setText(QStringLiteral("Bad"));
    card->nameField()->commit();
    ASSERT_TRUE(test::pumpUntil([&] { return card->failureNote() != nullptr; }));
    EXPECT_TRUE(card->failureNote()->note()->text().startsWith(QStringLiteral("That didn't go through. ")));
    EXPECT_EQ(card->view().embed.name, QStringLiteral("Help")) << "the refused name is taken back";

    delete section;
    section = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] { return embeds().state().failures.isEmpty(); }));
}

TEST_F(EmbedsSettingsSectionTest, ArchivingAsksFirstAndTheCardGoes)
{
    open();
    section->card(help.id)->header()->activate();
    section->card(help.id)->archiveButton()->activate();
    answer(false);
    test::pumpUntil([] { return false; }, 200);
    EXPECT_NE(section->card(help.id), nullptr) << "cancelled: nothing sent";

    section->card(help.id)->archiveButton()->activate();
    answer(true);
    EXPECT_TRUE(test::pumpUntil([&] { return section->card(help.id) == nullptr; }));
}

} // namespace tolvik

namespace tolvik {

TEST_F(EmbedsSettingsSectionTest, RotatingAtOnceLeavesNoPreviousSecretAndAsksForAReveal)
{
    open();
    // A new embed has no secret to reveal until its first rotation.
    ASSERT_TRUE(test::waitForTask(embeds().rotateSecret(help.id, true)));
    ASSERT_TRUE(test::waitForTask(embeds().revealSecret(help.id)).has_value());
    section->card(help.id)->header()->activate();
    EmbedCard* card = section->card(help.id);
    ASSERT_TRUE(test::pumpUntil([&] { return card->view().embed.hasSecret; }));
    ASSERT_NE(card->rotateButton(), nullptr);
    card->rotateButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return window.window.findChild<EmbedRotatePanel*>() != nullptr; }));
    EmbedRotatePanel* panel = window.window.findChild<EmbedRotatePanel*>();
    panel->choose(true);
    panel->confirmButton()->activate();
    EXPECT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !card->view().embed.hasSecret; }));
    EXPECT_FALSE(card->view().embed.previousSecretUntil().has_value());
    EXPECT_TRUE(card->secretNotice()->lines().join(QString()).contains(QStringLiteral("No working secret yet.")));
    EXPECT_EQ(card->rotateButton(), nullptr);
}

} // namespace tolvik
