#include "widgets/chat/agents/agent_turn_blocks.h"
#include "screens/chat/views/room/agent_mode_tier_chip.h"
#include "widgets/chat/agents/agent_status_line.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/composer/composer_status_trigger.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

// ---- retry ----

ChatMessage retryReply(const QString& id, const char* requester, AgentGenerationStatus status)
{
    ChatMessage m;
    m.id = id;
    m.senderId = QStringLiteral("scout");
    m.actorKind = QStringLiteral("agent");
    m.messageType = MessageType::aiResponse;
    m.generationStatus = status;
    Json agent = Json::object();
    agent["run_id"] = "run-1";
    if (requester)
        agent["requester_user_id"] = requester;
    Json ai = Json::object();
    ai["agent"] = agent;
    m.aiContext = ai;
    return m;
}

TEST(AgentTurnRetryRuleTest, OnlyTheRequesterRetriesAReplyNotAnsweredSince)
{
    const ChatMessage mine = retryReply("f", "me", AgentGenerationStatus::failed);
    ChatMessage deletedLater = retryReply("g", "me", AgentGenerationStatus::complete);
    deletedLater.isDeleted = true;
    const ChatMessage liveLater = retryReply("h", "me", AgentGenerationStatus::complete);
    const std::optional<QString> me = QStringLiteral("me");
    struct Case
    {
        const char* name;
        ChatMessage message;
        QList<ChatMessage> room;
        std::optional<QString> viewer;
        bool retryable;
    };
    const QList<Case> cases{
        {"own failed run", mine, {mine}, me, true},
        {"another user's run", retryReply("f", "bo", AgentGenerationStatus::failed), {}, me, false},
        {"no requester: everyone", retryReply("f", nullptr, AgentGenerationStatus::failed), {}, std::nullopt, true},
        {"not failed", retryReply("f", "me", AgentGenerationStatus::cancelled), {}, me, false},
        {"missing from the list", mine, {liveLater}, me, true},
        {"followed by a deleted reply", mine, {mine, deletedLater}, me, true},
        {"followed by a live reply", mine, {mine, liveLater}, me, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agentTurnIsRetryable(c.message, c.room, c.viewer), c.retryable) << c.name;
}

class AgentTurnRetryButtonTest : public ::testing::Test
{
protected:
    AgentTurnRetryButton* button()
    {
        auto* b = new AgentTurnRetryButton(QStringLiteral("run-1"), [this](QString runId) -> QCoro::Task<void> {
            runs.append(runId);
            Completer<void> answer = answers.value(runs.size() - 1);
            co_await answer.task();
        }, &host.window);
        b->show();
        return b;
    }

    test::FakeClock clock;
    test::SnackWindow host{800, 600};
    QStringList runs;
    QList<Completer<void>> answers{Completer<void>(), Completer<void>()};
};

TEST_F(AgentTurnRetryButtonTest, OneRequestAtATimeThenBusyFor15Seconds)
{
    AgentTurnRetryButton* retry = button();
    retry->press();
    retry->press(); // while the first is in flight
    EXPECT_EQ(runs, QStringList{"run-1"});
    EXPECT_TRUE(retry->isBusy());
    EXPECT_FALSE(retry->button()->isEnabled());

    answers[0].complete();
    test::drainEvents();
    clock.advanceMs(14'900);
    EXPECT_TRUE(retry->isBusy());
    retry->press();
    EXPECT_EQ(runs.size(), 1);
    clock.advanceMs(200);
    EXPECT_FALSE(retry->isBusy());
    EXPECT_TRUE(retry->button()->isEnabled());
}

TEST_F(AgentTurnRetryButtonTest, ARefusalFreesTheButtonAndShowsWhy)
{
    AgentTurnRetryButton* retry = button();
    retry->press();
    answers[0].fail(std::runtime_error("Exception: Run not found"));
    ASSERT_TRUE(test::pumpUntil([&] { return !retry->isBusy(); }));
    EXPECT_TRUE(retry->button()->isEnabled());
    ASSERT_TRUE(test::pumpUntil([&] { return host.snacks->isShowing(); }));
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Run not found"));
    // Usable again at once.
    retry->press();
    EXPECT_EQ(runs.size(), 2);
    answers[1].fail(std::runtime_error(""));
    ASSERT_TRUE(test::pumpUntil([&] { return !retry->isBusy(); }));
}

// ---- the tier chip ----

Json tierChipMode(const char* mode)
{
    return Json{{"provider", "gemini"},
                {"mode", mode},
                {"providers", Json::array({"gemini", "fireworks"})},
                {"models", Json{{"gemini", Json{{"heavy", "gemini-2.5-pro"}, {"moderate", "vendor/gemini-2.5-flash-preview"},
                                                {"low", "gemini-2.0-flash-lite"}}}}},
                {"pricing", Json{{"gemini-2.5-pro", Json{{"input", 1.25}, {"output", 10}}},
                                 {"vendor/gemini-2.5-flash-preview", Json{{"input", 0.3}, {"output", 2.5}}}}}};
}

// Answers the mode at once; a change waits for the test.
class TierChipService final : public AgentService
{
public:
    QCoro::Task<Json> getAiModeConfig() override
    {
        Json mode = tierChipMode("moderate");
        co_return mode;
    }
    QCoro::Task<void> setAiMode(std::optional<QString> mode, std::optional<QString> provider) override
    {
        Json change = Json::object();
        if (mode)
            change["mode"] = mode->toStdString();
        if (provider)
            change["provider"] = provider->toStdString();
        changes.append(QString::fromStdString(change.dump()));
        Completer<void> wait = saved;
        co_await wait.task();
    }
    QStringList changes;
    Completer<void> saved;
};

class AgentModeTierChipTest : public ::testing::Test
{
protected:
    AgentModeTierChipTest()
        : scope(root, std::vector<ProviderOverride>{aiModeProvider.overrideWith(
              [this](StateContainer&) { return std::make_unique<AiModeNotifier>(&service, &prefs); })})
    {
    }
    ~AgentModeTierChipTest() override
    {
        service.saved.complete();
        test::drainEvents();
    }

    QStringList descriptions(const AgentModeTierChip& chip) const
    {
        QStringList lines;
        for (const PickerOption& option : chip.picker()->options())
            lines.append(option.displayName + QStringLiteral(": ") + option.description);
        return lines;
    }

    QString shown(const AgentModeTierChip& chip, const char* name) const
    {
        auto* label = chip.trigger()->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    TierChipService service;
    StateContainer root;
    StateContainer scope;
};

TEST(AgentModeTierChipText, ShortNamesAndPrices)
{
    EXPECT_EQ(AgentModeTierChip::shortModelName(QStringLiteral("vendor/gemini-2.5-flash-preview")),
              QStringLiteral("Gemini 2.5 Flash"));
    EXPECT_EQ(AgentModeTierChip::shortModelName(QStringLiteral("gemini-2.0-flash-lite")),
              QStringLiteral("Gemini 2.0 Flash-Lite"));
    EXPECT_EQ(AgentModeTierChip::shortModelName(QStringLiteral("claude-sonnet-4-5")), QStringLiteral("Claude sonnet-4-5"));
    EXPECT_EQ(AgentModeTierChip::shortModelName(std::nullopt), QString());
    const QMap<QString, AiModelPrice> pricing{{QStringLiteral("m"), AiModelPrice{0.3, 2.5}}};
    EXPECT_EQ(AgentModeTierChip::priceLine(QStringLiteral("m"), pricing), QStringLiteral("$0.30 in · $2.50 out / 1M"));
    EXPECT_EQ(AgentModeTierChip::priceLine(QStringLiteral("other"), pricing), QString());
    EXPECT_EQ(AgentModeTierChip::priceLine(std::nullopt, pricing), QString());
}

TEST_F(AgentModeTierChipTest, ShowsTheTierAndItsModelAndSpinsWhileSaving)
{
    AgentModeTierChip chip(scope);
    ASSERT_TRUE(test::pumpUntil([&] { return chip.trigger() && shown(chip, "agentModeTierModel") != "<none>"; }));
    EXPECT_EQ(shown(chip, "agentModeTierLabel"), QStringLiteral("Moderate"));
    EXPECT_EQ(shown(chip, "agentModeTierModel"), QStringLiteral("Gemini 2.5 Flash"));
    EXPECT_EQ(descriptions(chip),
              (QStringList{"Heavy: Gemini 2.5 Pro · Thinks longest · $1.25 in · $10.00 out / 1M",
                           "Moderate: Gemini 2.5 Flash · Thinks it through · $0.30 in · $2.50 out / 1M",
                           "Low: Gemini 2.0 Flash-Lite · Light thinking"}));
    EXPECT_TRUE(chip.trigger()->hasAction());
    EXPECT_FALSE(chip.trigger()->findChild<AppSpinner*>());

    scope.read(aiModeProvider).setMode(QStringLiteral("heavy"));
    ASSERT_TRUE(chip.trigger()->findChild<AppSpinner*>());
    EXPECT_FALSE(chip.trigger()->hasAction());
    EXPECT_EQ(shown(chip, "agentModeTierLabel"), QStringLiteral("Heavy"));

    service.saved.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !scope.read(aiModeProvider).state().saving; }));
    EXPECT_FALSE(chip.trigger()->findChild<AppSpinner*>());
    EXPECT_TRUE(chip.trigger()->hasAction());
    EXPECT_EQ(service.changes.size(), 1);

    // A provider without models: taglines only, no model beside the tier.
    scope.read(aiModeProvider).setProvider(QStringLiteral("fireworks"));
    EXPECT_EQ(descriptions(chip), (QStringList{"Heavy: Thinks longest", "Moderate: Thinks it through",
                                               "Low: Light thinking"}));
    EXPECT_EQ(shown(chip, "agentModeTierModel"), QStringLiteral("<none>"));
}

// ---- the activity label ----

TEST(AgentActivityLabelTest, ReadsTheGroupWithOrWithoutItsGlyph)
{
    const AgentActivity two{{AgentActivityMember{true, QStringLiteral("A")}, AgentActivityMember{false, QStringLiteral("B")}},
                            AgentPhase::thinking};
    AgentActivityLabel withGlyph(two);
    EXPECT_EQ(withGlyph.text(), QStringLiteral("A and B are thinking…"));
    ASSERT_TRUE(withGlyph.glyph());
    EXPECT_EQ(withGlyph.glyph()->phase(), AgentPhase::thinking);
    EXPECT_EQ(withGlyph.accessibleName(), withGlyph.text());
    AgentActivityLabel narrow({{AgentActivityMember{true, QStringLiteral("Wendo")}}, AgentPhase::thinking}, true);
    EXPECT_EQ(narrow.text(), QStringLiteral("Wendo is listening…"));
    EXPECT_FALSE(narrow.glyph());
}

} // namespace
} // namespace tolvik
