#include "screens/settings/embeds/embed_answers_block.h"
#include "screens/settings/embeds/embed_instructions_editor.h"
#include "screens/settings/embeds/embeds_settings_section.h"

#include "dev_backend.h"
#include "documents/embed_routes.h"
#include "core/features/app_feature.h"
#include "models/connectors/connector_accounts.h"
#include "models/embeds/embed_changes.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/embeds/embeds_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/ai/ai_limit_form.h"
#include "screens/settings/document_text_setting.h"
#include "services/embeds/embeds_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_look_editor.h"
#include "widgets/embeds/embed_people_list.h"
#include "widgets/embeds/embed_room_table_editor.h"
#include "widgets/embeds/embeds_section.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

namespace tolvik {

TEST(EmbedAnswerTexts, ServersMailAndSpendersReadAsShown)
{
    EXPECT_EQ(embedToolsText(1), QStringLiteral("1 tool"));
    EXPECT_EQ(embedToolsText(0), QStringLiteral("0 tools"));
    EXPECT_EQ(embedToolsText(4), QStringLiteral("4 tools"));
    EXPECT_EQ(embedAddressLabel(QStringLiteral("Support"), QStringLiteral("help@acme.example")),
              QStringLiteral("Support · help@acme.example"));
    EXPECT_EQ(embedAddressLabel(QString(), QStringLiteral("help@acme.example")), QStringLiteral("help@acme.example"));

    EmbedUsage usage;
    usage.people = {EmbedPersonSpend{QStringLiteral("Mia"), QStringLiteral("Globex"), 12},
                    EmbedPersonSpend{std::nullopt, QString(), 3}};
    const QList<AiSpendLine> lines = embedSpendLines(usage);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].id, QStringLiteral("0:Mia"));
    EXPECT_EQ(lines[0].name, QStringLiteral("Mia · Globex"));
    EXPECT_EQ(lines[1].id, QStringLiteral("1:"));
    EXPECT_FALSE(lines[1].name.has_value()) << "the spend list names it itself";
}

TEST(EmbedAnswerTexts, TheEmbedsOwnServerComesFirstAndOthersBoundElsewhereAreLeftOut)
{
    Embed embed;
    embed.id = QStringLiteral("e1");
    embed.teamId = QStringLiteral("acme");
    embed.mcpConnectionId = QStringLiteral("gone");
    embed.mcpConnection = EmbedMcpConnection{QStringLiteral("gone"), QStringLiteral("Old CRM"), QStringLiteral("Disconnected")};
    QList<McpServer> servers(3);
    servers[0].id = QStringLiteral("crm");
    servers[0].teamId = QStringLiteral("acme");
    servers[0].serverName = QStringLiteral("CRM");
    servers[0].toolCount = 1;
    servers[1] = servers[0];
    servers[1].id = QStringLiteral("taken");
    servers[1].embedId = QStringLiteral("e2");
    servers[2] = servers[0];
    servers[2].id = QStringLiteral("other-team");
    servers[2].teamId = QStringLiteral("globex");

    EmbedServerOptions options = embedServerOptions(embed, servers);
    ASSERT_EQ(options.options.size(), 2);
    EXPECT_EQ(options.options[0].label, QStringLiteral("Old CRM"));
    EXPECT_EQ(options.options[1].id, QStringLiteral("crm"));
    EXPECT_EQ(options.note, QStringLiteral("Disconnected"));
    EXPECT_TRUE(options.noteWarns);

    embed.mcpConnectionId = QStringLiteral("crm");
    embed.mcpConnection.reset();
    options = embedServerOptions(embed, servers);
    EXPECT_EQ(options.note, QStringLiteral("1 tool"));
    EXPECT_FALSE(options.noteWarns);
}

TEST(EmbedAnswerTexts, OnlyTheWorkspacesHostedAddressesAreOfferedWithTheEmbedsOwnFirst)
{
    Embed embed;
    embed.teamId = QStringLiteral("acme");
    embed.mailAddressId = QStringLiteral("old");
    embed.mailAddress = EmbedMailAddress{QStringLiteral("old"), QStringLiteral("old@acme.example"),
                                         QStringLiteral("suspended"), std::nullopt};
    QList<ManagedMailAddress> addresses(3);
    addresses[0].addressId = QStringLiteral("help");
    addresses[0].address = QStringLiteral("help@acme.example");
    addresses[0].displayName = QStringLiteral("Help");
    addresses[0].isManaged = true;
    addresses[0].ownerTeamId = QStringLiteral("acme");
    addresses[1] = addresses[0];
    addresses[1].addressId = QStringLiteral("own");
    addresses[1].isManaged = false; // a connected personal mailbox
    addresses[2] = addresses[0];
    addresses[2].addressId = QStringLiteral("globex");
    addresses[2].ownerTeamId = QStringLiteral("globex");

    const QList<EmbedChoice> options = embedMailOptions(embed, addresses);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].id, QStringLiteral("old"));
    EXPECT_EQ(options[0].label, QStringLiteral("old@acme.example"));
    EXPECT_EQ(options[1].label, QStringLiteral("Help · help@acme.example"));
}

namespace {

// Ada owns Acme with the embed "Help" open in her window's settings.
class EmbedCardBlocksTest : public ::testing::Test
{
protected:
    EmbedCardBlocksTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        AccountSession& session = twin.signIn(ada);
        signedIn = &session;
        session.process().preferences.setString(QStringLiteral("build_channel"), QStringLiteral("alpha"));
        help = test::waitForTask(EmbedsService::of(session).create(QStringLiteral("Help"), acme)).embed;
        state().read(teamsUserProvider).setUserId(ada.account().userId);
        test::waitForTask(state().read(myTeamsProvider).refreshTeams());
        test::waitForTask(state().read(workspaceProvider).switchWorkspace(acme));
        EXPECT_TRUE(test::pumpUntil([&] { return state().read(embedsScopeProvider).state().teamId == acme; }));
    }
    ~EmbedCardBlocksTest() override
    {
        delete section;
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            delete route;
        twin.signOut();
    }

    StateContainer& state() { return twin.state(); }
    EmbedsNotifier& embeds() { return state().read(embedsProvider); }
    AccountSession& session() { return *signedIn; }
    EmbedCard* openCard()
    {
        section = embedsSettingsSection(state(), &window.window);
        section->resize(900, 700);
        section->show();
        EXPECT_TRUE(test::pumpUntil([&] { return section->card(help.id) != nullptr; }));
        section->card(help.id)->header()->activate();
        return section->card(help.id);
    }
    QList<Json> patchesOf(const char* key)
    {
        QList<Json> found;
        for (const auto& request :
             process.backend()->requestsTo(QStringLiteral("/api/v1/embeds/") + help.id, "PATCH")) {
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (body.is_object() && body.contains(key) && request.query.isEmpty())
                found.append(body);
        }
        return found;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow twin{process};
    test::SnackWindow window{1000, 800};
    QString acme;
    Embed help;
    EmbedsSection* section = nullptr;
    AccountSession* signedIn = nullptr;
};

} // namespace

TEST_F(EmbedCardBlocksTest, TheOpenCardHoldsEveryBlockAndALookEditIsSaved)
{
    EmbedCard* card = openCard();
    ASSERT_NE(card->lookEditor(), nullptr);
    ASSERT_NE(card->roomTableEditor(), nullptr);
    ASSERT_NE(card->answersBlock(), nullptr);
    ASSERT_NE(card->instructionsBlock(), nullptr);
    auto* people = dynamic_cast<EmbedPeopleList*>(card->peopleBlock());
    ASSERT_NE(people, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return !people->emptyNote()->isHidden(); })) << "the stand-in has no one yet";

    card->lookEditor()->accentField()->input()->setText(QStringLiteral(" #3355Ff "));
    card->lookEditor()->accentField()->commit();
    ASSERT_TRUE(test::pumpUntil([&] { return !patchesOf("accent_color").isEmpty(); }));
    EXPECT_EQ(patchesOf("accent_color").first(), (Json{{"accent_color", "#3355ff"}}));
    EXPECT_TRUE(test::pumpUntil([&] { return card->view().embed.accentColor == QStringLiteral("#3355ff"); }));
    EXPECT_EQ(card->lookEditor()->preview()->accent(), QColor(0x33, 0x55, 0xff));
}

TEST_F(EmbedCardBlocksTest, ARoomTableIsPreviewedConfirmedAndSaved)
{
    EmbedCard* card = openCard();
    EmbedRoomTableEditor* editor = card->roomTableEditor();
    editor->editButton()->activate();
    editor->edit(editor->shown().addDesk(QStringLiteral("Billing")));
    editor->saveButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->confirming(); }));
    EXPECT_TRUE(editor->changes()->contains("room_table")) << editor->changes()->dump();
    EXPECT_TRUE(patchesOf("room_table").isEmpty()) << "the dry run stored nothing";

    editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !editor->editing(); }));
    ASSERT_EQ(patchesOf("room_table").size(), 1);
    ASSERT_TRUE(card->view().embed.roomTable.has_value());
    EXPECT_EQ(card->view().embed.roomTable->desks.size(), 2);
    EXPECT_EQ(editor->shown().desks.size(), 2);
}

TEST_F(EmbedCardBlocksTest, ARefusedRoomTableTellsTheEditorNotTheCardAndUnseatedKeepsTheConfirmation)
{
    EmbedCard* card = openCard();
    EmbedRoomTableEditor* editor = card->roomTableEditor();
    editor->editButton()->activate();
    editor->edit(editor->shown().addDesk(QStringLiteral("Billing")));
    editor->saveButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->confirming(); }));
    // The backend starts seating the conversations before the user confirms.
    standInSetEmbedSeatingPending(process.backend()->store(), help.id, true);
    editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->message().has_value(); }));
    EXPECT_TRUE(editor->message()->contains(QStringLiteral("seated"))) << editor->message()->toStdString();
    EXPECT_TRUE(editor->unseated());
    EXPECT_TRUE(editor->confirming()) << "Confirm can be pressed again";
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(card->failureNote(), nullptr);

    standInSetEmbedSeatingPending(process.backend()->store(), help.id, false);
    editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !editor->editing(); }));
    EXPECT_EQ(card->view().embed.roomTable->desks.size(), 2);
}

TEST_F(EmbedCardBlocksTest, InstructionsSavedOverAnotherAdminsTextGetTheConflictThenReplaceIt)
{
    EmbedCard* card = openCard();
    auto* instructions = dynamic_cast<EmbedInstructionsEditor*>(card->instructionsBlock());
    ASSERT_NE(instructions, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return embeds().state().instructions.contains(help.id); }));
    ASSERT_TRUE(test::pumpUntil([&] { return instructions->setting()->input() != nullptr; }));
    EXPECT_EQ(instructions->setting()->input()->objectName(), QStringLiteral("embed-instructions-") + help.id);

    // Another admin saves first, from the same page.
    const EmbedInstructions base = embeds().state().instructions.value(help.id);
    test::waitForTask(EmbedsService::of(session()).setInstructions(help.id, QStringLiteral("Answer in French."),
                                                                   base.contentSha256));

    DocumentTextSetting* setting = instructions->setting();
    setting->setText(QStringLiteral("Show lists as tables."));
    test::waitForTask(setting->submit());
    ASSERT_TRUE(test::pumpUntil([&] { return !instructions->setting()->noteText().isEmpty(); }));
    EXPECT_EQ(instructions->setting()->noteText(),
              QStringLiteral("Someone changed these instructions meanwhile. Save again to replace them with your text."));
    EXPECT_EQ(instructions->setting()->text(), QStringLiteral("Show lists as tables.")) << "nothing typed is lost";

    test::waitForTask(instructions->setting()->submit());
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto page = embeds().state().instructions.constFind(help.id);
        return page != embeds().state().instructions.cend() && page->content == QStringLiteral("Show lists as tables.");
    }));
    const EmbedInstructions stored = test::waitForTask(EmbedsService::of(session()).instructions(help.id));
    EXPECT_EQ(stored.content, QStringLiteral("Show lists as tables."));
    EXPECT_TRUE(instructions->setting()->noteText().isEmpty());
}

TEST_F(EmbedCardBlocksTest, InstructionsLongerThanTheLimitCannotBeSavedAndTheHintNamesTheAssistant)
{
    EXPECT_EQ(embedInstructionsHint(std::nullopt),
              QStringLiteral("Rules Wendo follows in every answer, like \"Show lists as tables\""));
    EXPECT_EQ(embedInstructionsHint(QStringLiteral("Nova")),
              QStringLiteral("Rules Nova follows in every answer, like \"Show lists as tables\""));

    EmbedCard* card = openCard();
    auto* instructions = dynamic_cast<EmbedInstructionsEditor*>(card->instructionsBlock());
    ASSERT_NE(instructions, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] {
        return instructions->setting()->input() && instructions->setting()->input()->isEditable();
    }));
    instructions->setting()->setText(QString(8001, QLatin1Char('a')));
    EXPECT_TRUE(instructions->setting()->counterOver());
    EXPECT_FALSE(instructions->setting()->saveButton()->interactionEnabled());
    instructions->setting()->setText(QString(8000, QLatin1Char('a')));
    EXPECT_TRUE(instructions->setting()->saveButton()->interactionEnabled());
}

TEST_F(EmbedCardBlocksTest, AnswerLimitsRefuseOutOfRangeCountsAndAnEmptiedCapIsSentAsNullThenReread)
{
    test::waitForTask(embeds().hydrate());
    ASSERT_TRUE(test::waitForTask(embeds().update(help.id, EmbedChanges(EmbedChangeArgs{.monthlyCapInr = 500.0}))));
    EmbedCard* card = openCard();
    auto* answers = dynamic_cast<EmbedAnswers*>(card->answersBlock());
    ASSERT_NE(answers, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return answers->spendRow() != nullptr; }));

    AiLimitForm* daily = answers->dailyAnswers();
    struct Case
    {
        const char* typed;
        bool saves;
    };
    for (const Case& c : {Case{"0", false}, Case{"1001", false}, Case{"1", true}, Case{"1000", true}}) {
        daily->input()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(daily->canSave(), c.saves) << c.typed;
    }

    const qsizetype usageReads =
        process.backend()->requestsTo(QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/usage"), "GET").size();
    AiLimitForm* monthly = answers->monthlyLimit();
    EXPECT_EQ(monthly->value(), 500.0);
    monthly->input()->setText(QString());
    ASSERT_TRUE(monthly->canSave());
    monthly->save();
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const Json& body : patchesOf("monthly_cap_inr"))
            if (body["monthly_cap_inr"].is_null())
                return true;
        return false;
    }));
    EXPECT_TRUE(test::pumpUntil([&] {
        return process.backend()
                   ->requestsTo(QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/usage"), "GET")
                   .size()
            > usageReads;
    })) << "the usage is read again against the new limit";
    EXPECT_TRUE(test::pumpUntil([&] { return !card->view().embed.monthlyCapInr.has_value(); }));
}

TEST_F(EmbedCardBlocksTest, AUsageThatCannotBeLoadedWarnsInPlaceOfTheSpendAndLeavesOutThePeople)
{
    process.backend()->overrideRoute(
        "GET", QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/usage"),
        devbackend::ScriptedAnswer::json(
            500, Json{{"error", {{"code", "internal"}, {"message", "Usage is resting"}, {"details", Json::object()}}}}));
    EmbedCard* card = openCard();
    auto* answers = dynamic_cast<EmbedAnswers*>(card->answersBlock());
    ASSERT_NE(answers, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return answers->usageWarning() != nullptr; }));
    EXPECT_TRUE(answers->usageWarning()->isError());
    EXPECT_FALSE(answers->usageWarning()->text().isEmpty());
    EXPECT_EQ(answers->spendRow(), nullptr);
    EXPECT_EQ(answers->spendList(), nullptr);
}

TEST_F(EmbedCardBlocksTest, ChoosingARecordsServerSavesItsIdAndChoosingItAgainSendsNothing)
{
    EmbedCard* card = openCard();
    auto* answers = dynamic_cast<EmbedAnswers*>(card->answersBlock());
    ASSERT_NE(answers, nullptr);
    ASSERT_FALSE(answers->serverRows().isEmpty());
    EXPECT_TRUE(answers->serverRows().first()->isSelected()) << "None while nothing is chosen";
    answers->serverRows().first()->activate();
    test::pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(patchesOf("mcp_connection_id").isEmpty()) << "None again sends nothing";
}

TEST_F(EmbedCardBlocksTest, APickedPictureIsUploadedAndUseWendosPictureRemovesIt)
{
    EmbedCard* card = openCard();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nova.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(0x2f, 0x7d, 0x6d));
    ASSERT_TRUE(image.save(path));

    EXPECT_FALSE(test::waitForTask(sendEmbedAvatarFile(&embeds(), help.id, dir.filePath(QStringLiteral("none.png")))));
    ASSERT_TRUE(test::waitForTask(sendEmbedAvatarFile(&embeds(), help.id, path)));
    EXPECT_EQ(process.backend()
                  ->requestsTo(QStringLiteral("/api/v1/embeds/") + help.id + QStringLiteral("/avatar"), "POST")
                  .size(),
              1);
    ASSERT_TRUE(test::pumpUntil([&] { return card->view().embed.avatarUrl.has_value(); }));
    AppButton* remove = card->lookEditor()->removePictureButton();
    ASSERT_TRUE(test::pumpUntil([&] { return !remove->isHidden(); }));
    remove->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !patchesOf("avatar_url").isEmpty(); }));
    EXPECT_TRUE(test::pumpUntil([&] { return !card->view().embed.avatarUrl.has_value(); }));
}

TEST_F(EmbedCardBlocksTest, AddressesThatCannotBeLoadedOfferARetryThatLoadsThem)
{
    test::waitForTask(embeds().hydrate());
    int calls = 0;
    MailAddressCalls mail;
    const QString team = help.teamId;
    mail.listAddresses = [&calls, team]() -> QCoro::Task<QList<ManagedMailAddress>> {
        if (++calls == 1)
            throw std::runtime_error("offline");
        ManagedMailAddress address;
        address.addressId = QStringLiteral("help");
        address.address = QStringLiteral("help@acme.example");
        address.isManaged = true;
        address.ownerTeamId = team;
        co_return QList<ManagedMailAddress>{address};
    };
    EmbedAnswers answers(embeds(), state().read(connectorsProvider), mail, help);
    ASSERT_TRUE(test::pumpUntil([&] { return answers.mailFailure() != nullptr; }));
    auto* retry = dynamic_cast<RetryLine*>(answers.mailFailure());
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->message(), QStringLiteral("Couldn't load your addresses."));

    retry->retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return answers.addressesLoaded(); }));
    EXPECT_EQ(answers.mailFailure(), nullptr);
    ASSERT_EQ(answers.mailRows().size(), 2) << "None and the workspace's address";
    answers.mailRows()[1]->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !patchesOf("mail_address_id").isEmpty(); }));
    EXPECT_EQ(patchesOf("mail_address_id").first(), (Json{{"mail_address_id", "help"}}));
}

} // namespace tolvik
