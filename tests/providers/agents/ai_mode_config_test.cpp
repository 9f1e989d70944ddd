#include "core/config/app_constants.h"
#include "providers/agents/ai_mode_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/agents/agent_service.h"
#include "services/generative_ai/generative_ai_service.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

// Answers the configuration it holds; a change is accepted unless refused.
class ScriptedModeService final : public AgentService
{
public:
    QCoro::Task<Json> getAiModeConfig() override
    {
        if (failLoad)
            throw std::runtime_error("offline");
        Json answer = config;
        co_return answer;
    }
    QCoro::Task<void> setAiMode(std::optional<QString> mode, std::optional<QString> provider) override
    {
        sent.append({mode, provider});
        if (refuse)
            throw std::runtime_error("refused");
        co_return;
    }

    Json config = Json::object();
    bool failLoad = false;
    bool refuse = false;
    QList<std::pair<std::optional<QString>, std::optional<QString>>> sent;
};

class AiModeConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { AppConstants::loadEnvironment({}); }
    void TearDown() override { AppConstants::unloadEnvironmentForTesting(); }

    std::unique_ptr<AiModeNotifier> start()
    {
        return std::make_unique<AiModeNotifier>(&service, &prefs, &generative);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ScriptedModeService service;
    GenerativeAiService generative{[] { return std::shared_ptr<GenerativeAiClient>(); }};
};

TEST_F(AiModeConfigTest, StartsWithTheBuiltInModels)
{
    service.failLoad = true;
    const auto modes = start();
    const AiModeState& state = modes->state();
    EXPECT_EQ(state.provider, "fireworks");
    EXPECT_EQ(state.mode, "moderate");
    EXPECT_EQ(state.providers, QStringList{"fireworks"});
    EXPECT_TRUE(state.pricing.isEmpty());
    EXPECT_FALSE(state.saving);
    EXPECT_EQ(state.currentModel(), "accounts/fireworks/models/glm-5p3-flash");
    EXPECT_EQ(state.modelsByProvider.value("anthropic").value("heavy"), "claude-opus-4-5-20250514");
    EXPECT_EQ(state.modelsByProvider.value("anthropic").value("low"), "claude-haiku-4-5-20251001");
}

TEST_F(AiModeConfigTest, LoadAppliesOnlyAWellFormedConfiguration)
{
    const AiModeState builtIn = AiModeState::builtIn();
    struct Case
    {
        const char* name;
        const char* config;
        std::function<void(const AiModeState&)> check;
    };
    const Case cases[] = {
        {"empty parts keep the defaults, provider and mode apply",
         R"({"models": {}, "providers": [], "provider": "anthropic", "mode": "heavy"})",
         [&](const AiModeState& s) {
             EXPECT_EQ(s.modelsByProvider, builtIn.modelsByProvider);
             EXPECT_EQ(s.providers, QStringList{"fireworks"});
             EXPECT_TRUE(s.pricing.isEmpty());
             EXPECT_EQ(s.provider, "anthropic");
             EXPECT_EQ(s.mode, "heavy");
         }},
        {"a price given as text refuses the whole configuration",
         R"({"mode": "low", "pricing": {"m": {"input": "1", "output": 2}}})",
         [&](const AiModeState& s) { EXPECT_EQ(s, builtIn); }},
        {"a models list refuses", R"({"mode": "low", "models": []})",
         [&](const AiModeState& s) { EXPECT_EQ(s, builtIn); }},
        {"a providers object refuses", R"({"mode": "low", "providers": {}})",
         [&](const AiModeState& s) { EXPECT_EQ(s, builtIn); }},
        {"incomplete prices are skipped",
         R"({"pricing": {"half": {"input": 1}, "odd": 5, "whole": {"input": 0.5, "output": 2}}})",
         [&](const AiModeState& s) {
             EXPECT_EQ(s.pricing.keys(), QStringList{"whole"});
             EXPECT_EQ(s.pricing.value("whole"), (AiModelPrice{0.5, 2}));
         }},
        {"model maps become text, other values are skipped",
         R"({"models": {"skip": [1], "gemini": {"heavy": "gemini-2.5-pro", "low": 5}}, "providers": ["gemini", 7]})",
         [&](const AiModeState& s) {
             EXPECT_EQ(s.modelsByProvider.keys(), QStringList{"gemini"});
             EXPECT_EQ(s.modelsByProvider.value("gemini").value("low"), "5");
             EXPECT_EQ(s.providers, (QStringList{"gemini", "7"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.config = Json::parse(c.config);
        const auto modes = start();
        c.check(modes->state());
    }
}

TEST_F(AiModeConfigTest, CachedChoicesCountOnlyWhenValid)
{
    service.failLoad = true;
    prefs.setString(QStringLiteral("ai_mode"), QStringLiteral("extreme"));
    prefs.setString(QStringLiteral("ai_provider"), QStringLiteral("anthropic"));
    EXPECT_EQ(start()->state(), AiModeState::builtIn());

    prefs.setString(QStringLiteral("ai_mode"), QStringLiteral("low"));
    prefs.setString(QStringLiteral("ai_provider"), QStringLiteral("fireworks"));
    const auto modes = start();
    EXPECT_EQ(modes->state().mode, "low");
    EXPECT_EQ(modes->state().provider, "fireworks");
}

TEST_F(AiModeConfigTest, OnlyGeminiHandsTheServiceAModel)
{
    service.config = Json::parse(R"({"provider": "gemini", "mode": "heavy", "providers": ["fireworks", "gemini"],
        "models": {"gemini": {"heavy": "gemini-2.5-pro", "low": "gemini-2.5-flash-lite"},
                   "fireworks": {"heavy": "accounts/fireworks/models/big"}}})");
    const auto modes = start();
    EXPECT_EQ(generative.activeGeminiModel(), "gemini-2.5-pro");
    EXPECT_EQ(geminiModelForMode(QStringLiteral("gemini"), QStringLiteral("m")), "m");
    EXPECT_EQ(geminiModelForMode(QStringLiteral("anthropic"), QStringLiteral("m")), std::nullopt);

    modes->setMode(QStringLiteral("low"));
    EXPECT_EQ(generative.activeGeminiModel(), "gemini-2.5-flash-lite");
    modes->setProvider(QStringLiteral("fireworks"));
    EXPECT_EQ(generative.activeGeminiModel(), std::nullopt);
    EXPECT_EQ(generative.modelName(), AppConstants::geminiModel());
}

TEST_F(AiModeConfigTest, ARefusedProviderGoesBackAndLeavesThePreference)
{
    prefs.setString(QStringLiteral("ai_provider"), QStringLiteral("fireworks"));
    service.config = Json::parse(R"({"providers": ["fireworks", "anthropic"]})");
    const auto modes = start();
    service.refuse = true;
    modes->setProvider(QStringLiteral("anthropic"));
    EXPECT_EQ(modes->state().provider, "fireworks");
    EXPECT_FALSE(modes->state().saving);
    EXPECT_EQ(prefs.getString(QStringLiteral("ai_provider")), "fireworks");
    ASSERT_EQ(service.sent.size(), 1);
    EXPECT_EQ(service.sent[0].first, std::nullopt);
    EXPECT_EQ(service.sent[0].second, "anthropic");

    service.refuse = false;
    modes->setMode(QStringLiteral("heavy"));
    EXPECT_EQ(modes->state().mode, "heavy");
    EXPECT_EQ(prefs.getString(QStringLiteral("ai_mode")), "heavy");
    EXPECT_EQ(service.sent.last().first, "heavy");
    EXPECT_EQ(service.sent.last().second, std::nullopt);
}

TEST_F(AiModeConfigTest, SignOutForgetsTheDevicesChoices)
{
    AccountSlots slots;
    const auto remove = AiModeNotifier::registerSignOutReset(slots, &prefs);
    prefs.setString(QStringLiteral("ai_mode"), QStringLiteral("heavy"));
    prefs.setString(QStringLiteral("ai_provider"), QStringLiteral("anthropic"));
    prefs.setString(QStringLiteral("theme"), QStringLiteral("dark"));
    test::waitForTask(slots.run(AccountSlot::AiSettingsClear, {QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_FALSE(prefs.getString(QStringLiteral("ai_mode")));
    EXPECT_FALSE(prefs.getString(QStringLiteral("ai_provider")));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme")), "dark");
    remove();
}

} // namespace
} // namespace tolvik
