#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service_errors.h"
#include "services/http/transport_error.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "screens/assistant_home/assistant_name_field.h"
#include "screens/assistant_home/assistant_wake_field.h"
#include "screens/media_viewer/wendo_room.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<bool>> assistantFieldsSmartProvider{
    "assistantFieldsSmartProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};

QString assistantFieldsError(AppInput* input)
{
    auto* line = qobject_cast<QLabel*>(input->errorLine());
    return line && !line->isHidden() ? line->text() : QString();
}

void assistantFieldsType(AppInput* input, const QString& text)
{
    static_cast<QPlainTextEdit*>(input->editor())->setPlainText(text);
}

} // namespace

// Ann's assistant "a-1" in a shown window, its name and wake calls recorded
// and answered at once (or refused while `refuse` is set).
class AssistantFieldsTest : public ::testing::Test
{
protected:
    AssistantFieldsTest()
    {
        const AssistantRenameCall rename{[this](QString, QString name) -> QCoro::Task<Json> {
            renames.append(name);
            if (refuse)
                throw RoomCommandException(409, QStringLiteral("That name is taken."));
            co_return Json{{"display_name", name.toStdString()}};
        }};
        const AssistantWakeCall wake{[this](QString, AgentWake rules) -> QCoro::Task<Json> {
            wakes.append(rules);
            Json answer = Json::object();
            answer["wake"] = rules.toJson();
            co_return answer;
        }};
        state = std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-ann"))),
                signedInUserNameProvider.overrideWithValue(std::optional<QString>(QStringLiteral("Ann"))),
                smartComposerEnabledProvider.overrideWith([](Watch& w) { return w.watch(assistantFieldsSmartProvider); }),
                gatewayConnectProvider.overrideWithValue(
                    GatewayConnect{[](std::function<void()>) { return std::function<void()>([] {}); }}),
                assistantHomeEventsProvider.overrideWithValue(
                    AssistantHomeEvents{[](std::function<void(int)>) { return std::function<void()>([] {}); }}),
                assistantRosterLabelsProvider.overrideWithValue(AssistantRosterLabels{}),
                assistantRenameCallProvider.overrideWithValue(rename),
                assistantWakeCallProvider.overrideWithValue(wake),
                ownAssistantProvider.overrideWith(
                    [this](StateContainer& c) { return std::make_unique<OwnAssistantNotifier>(c, &sessions); }),
                assistantWakeProvider.overrideWith(
                    [this](StateContainer& c) { return std::make_unique<AssistantWakeNotifier>(c, &sessions); }),
                ownAssistantDisplayNameProvider.inScope(),
                ownAssistantStoredNameProvider.inScope(),
            });
        window.resize(480, 640);
        column = new QVBoxLayout(&window);
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        column->addWidget(elsewhere);
    }
    ~AssistantFieldsTest() override
    {
        test::drainEvents();
        delete name;
        delete wake;
        state.reset();
    }

    void knowAssistant(const QString& agentType = QStringLiteral("wendo"))
    {
        state->read(ownAssistantProvider).observeActorId(QStringLiteral("a-1"), agentType);
    }
    void knowRules() { state->read(assistantWakeProvider).observe(QStringLiteral("a-1"), known.toJson()); }
    AssistantWakeField* showWake()
    {
        wake = new AssistantWakeField(*state, &window);
        column->addWidget(wake);
        showWindow();
        return wake;
    }
    AssistantNameField* showName()
    {
        name = new AssistantNameField(*state, &window);
        column->addWidget(name);
        showWindow();
        return name;
    }
    // Active before a test moves focus, so a late activation does not move it again.
    void showWindow()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(test::pumpUntil([this] { return window.isActiveWindow(); }, 2000));
        test::drainEvents();
    }
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        test::drainEvents();
    }
    void settle() { test::drainEvents(10); }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SessionManager sessions{&prefs};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QWidget window;
    QVBoxLayout* column = nullptr;
    QLineEdit* elsewhere = nullptr;
    AssistantWakeField* wake = nullptr;
    AssistantNameField* name = nullptr;
    QStringList renames;
    QList<AgentWake> wakes;
    bool refuse = false;
    const AgentWake known{QStringLiteral("invoices"), QStringLiteral("stand-ups")};
};

TEST_F(AssistantFieldsTest, TheWakeEditorShowsOnlyWithTheSmartComposerAndKnownRules)
{
    knowAssistant();
    showWake();
    EXPECT_FALSE(wake->editor());
    knowRules();
    ASSERT_TRUE(wake->editor());
    EXPECT_EQ(wake->editor()->whenField()->objectName(), QStringLiteral("assistant-wake-when"));
    EXPECT_EQ(wake->editor()->notWhenField()->objectName(), QStringLiteral("assistant-wake-not-when"));
    EXPECT_EQ(wake->editor()->typed(), known);
    state->read(assistantFieldsSmartProvider).setState(false);
    EXPECT_FALSE(wake->editor());
    EXPECT_TRUE(wake->isHidden());
}

TEST_F(AssistantFieldsTest, TextsPastTheLimitShowTheirErrorAndSendNothing)
{
    knowAssistant();
    knowRules();
    AssistantWakeEditor* editor = showWake()->editor();
    ASSERT_TRUE(editor);
    assistantFieldsType(editor->whenField(), QStringLiteral("  ") + QString(501, QLatin1Char('x')) + QStringLiteral(" "));
    assistantFieldsType(editor->notWhenField(), QStringLiteral("fine"));
    EXPECT_EQ(assistantFieldsError(editor->whenField()), QStringLiteral("At most 500 characters."));
    EXPECT_EQ(assistantFieldsError(editor->notWhenField()), QString());
    clock.advanceMs(kAssistantFieldSaveDelayMs);
    editor->save();
    settle();
    EXPECT_TRUE(wakes.isEmpty());

    // 500 characters after trimming go out once the typing stops.
    assistantFieldsType(editor->whenField(), QString(500, QLatin1Char('x')) + QStringLiteral("  "));
    EXPECT_EQ(assistantFieldsError(editor->whenField()), QString());
    clock.advanceMs(kAssistantFieldSaveDelayMs - 1);
    settle();
    EXPECT_TRUE(wakes.isEmpty());
    clock.advanceMs(1);
    settle();
    ASSERT_EQ(wakes.size(), 1);
    EXPECT_EQ(wakes[0], (AgentWake{QString(500, QLatin1Char('x')), QStringLiteral("fine")}));
}

TEST_F(AssistantFieldsTest, TabbingBetweenTheRulesSavesNothingLeavingBothSavesOnce)
{
    knowAssistant();
    knowRules();
    AssistantWakeEditor* editor = showWake()->editor();
    ASSERT_TRUE(editor);
    focus(editor->whenField()->editor());
    ASSERT_TRUE(editor->whenField()->editor()->hasFocus());
    assistantFieldsType(editor->whenField(), QString(501, QLatin1Char('x')));
    assistantFieldsType(editor->whenField(), QStringLiteral("invoices and receipts"));
    // The error coming and going under the field left the focus where it was.
    EXPECT_TRUE(editor->whenField()->editor()->hasFocus());
    focus(editor->notWhenField()->editor());
    settle();
    EXPECT_TRUE(wakes.isEmpty());

    focus(elsewhere);
    settle();
    ASSERT_EQ(wakes.size(), 1);
    EXPECT_EQ(wakes[0], (AgentWake{QStringLiteral("invoices and receipts"), QStringLiteral("stand-ups")}));
    // Leaving cancelled the scheduled save: nothing more goes out.
    clock.advanceMs(kAssistantFieldSaveDelayMs);
    settle();
    EXPECT_EQ(wakes.size(), 1);
}

TEST_F(AssistantFieldsTest, RulesDifferingOnlyBySurroundingSpacesAreNotSent)
{
    knowAssistant();
    knowRules();
    AssistantWakeEditor* editor = showWake()->editor();
    ASSERT_TRUE(editor);
    assistantFieldsType(editor->whenField(), QStringLiteral("  invoices\n"));
    assistantFieldsType(editor->notWhenField(), QStringLiteral(" stand-ups "));
    clock.advanceMs(kAssistantFieldSaveDelayMs);
    settle();
    EXPECT_TRUE(wakes.isEmpty());
    EXPECT_EQ(state->read(assistantWakeProvider).state().status, WakeSaveStatus::idle);
}

TEST_F(AssistantFieldsTest, LeavingTheNameUnchangedSendsNothing)
{
    knowAssistant();
    AssistantNameField* field = showName();
    focus(field->field());
    focus(elsewhere);
    field->save();
    clock.advanceMs(kAssistantFieldSaveDelayMs);
    settle();
    EXPECT_TRUE(renames.isEmpty());
}

TEST_F(AssistantFieldsTest, QuickEditsMakeOneRenameOfTheLastText)
{
    knowAssistant();
    AssistantNameField* field = showName();
    for (const char* text : {"P", "Pi", "Pixel"}) {
        field->field()->setText(QString::fromLatin1(text));
        clock.advanceMs(700);
        settle();
    }
    EXPECT_TRUE(renames.isEmpty());
    clock.advanceMs(100);
    settle();
    EXPECT_EQ(renames, QStringList{QStringLiteral("Pixel")});
    // Enter on the saved name sends nothing more.
    Q_EMIT field->field()->returnPressed();
    settle();
    EXPECT_EQ(renames.size(), 1);
}

TEST_F(AssistantFieldsTest, TheHintAndTheOthersLineFollowTheAgentType)
{
    knowAssistant(QStringLiteral("research_agent"));
    AssistantNameField* field = showName();
    EXPECT_EQ(field->field()->placeholderText(), QStringLiteral("My Research Agent"));
    EXPECT_EQ(field->othersSee()->text(), QStringLiteral("Others see it as Ann's Research Agent."));
    EXPECT_EQ(field->field()->objectName(), QStringLiteral("assistant-name-field"));
    EXPECT_EQ(field->field()->maxLength(), 60);
}

TEST_F(AssistantFieldsTest, AnInvalidNameIsExplainedAndAFailedOneOffersARetry)
{
    knowAssistant();
    AssistantNameField* field = showName();
    field->field()->setText(QStringLiteral("   "));
    clock.advanceMs(kAssistantFieldSaveDelayMs);
    settle();
    EXPECT_TRUE(renames.isEmpty());
    EXPECT_FALSE(field->message()->isHidden());
    EXPECT_EQ(field->message()->text(), QStringLiteral("Give it a name"));

    refuse = true;
    field->field()->setText(QStringLiteral("Nova"));
    Q_EMIT field->field()->returnPressed();
    settle();
    EXPECT_EQ(renames, QStringList{QStringLiteral("Nova")});
    EXPECT_TRUE(field->message()->isHidden());
    EXPECT_FALSE(field->retryButton()->isHidden());
    EXPECT_EQ(field->indicator()->state().status, SaveStatus::error);
    EXPECT_EQ(field->field()->text(), QStringLiteral("Nova"));

    // The retry sends the same name again.
    refuse = false;
    field->save();
    settle();
    EXPECT_EQ(renames, (QStringList{QStringLiteral("Nova"), QStringLiteral("Nova")}));
    EXPECT_TRUE(field->retryButton()->isHidden());
}

TEST_F(AssistantFieldsTest, WithNoAssistantRoomAndNoNetworkTheNoticeShowsOnceForThreeSeconds)
{
    test::SnackWindow host;
    StateContainer offline(
        *state, {assistantRoomTargetIdProvider.overrideWithValue(std::optional<QString>()),
                 activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-1"))),
                 assistantHomeCallProvider.overrideWithValue(AssistantHomeCall{[](std::optional<QString>) -> QCoro::Task<Json> {
                     throw TransportError(TransportErrorKind::HostNotFound, true, QStringLiteral("Host not found"));
                     co_return Json();
                 }}),
                 assistantHomeRoomProvider.overrideWith([this](StateContainer& c) {
                     return std::make_unique<AssistantHomeRoomNotifier>(c, &sessions);
                 }),
                 rememberedAssistantHomeIdProvider.overrideWith([this](StateContainer& c) {
                     return std::make_unique<RememberedAssistantHomeIdNotifier>(c, &sessions);
                 })});
    const std::optional<QString> roomId = test::waitForTask(wendoRoomId(&host.window, offline));
    EXPECT_FALSE(roomId);
    ASSERT_TRUE(host.snacks->isShowing());
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Couldn't reach Wendo. Check your connection."));
    EXPECT_EQ(host.snacks->queuedCount(), 0);
    clock.advanceMs(kWendoNoticeMs - 1);
    EXPECT_TRUE(host.snacks->isShowing());
    clock.advanceMs(1);
    EXPECT_FALSE(host.snacks->isShowing());
    EXPECT_EQ(host.snacks->queuedCount(), 0);
}

} // namespace tolvik
