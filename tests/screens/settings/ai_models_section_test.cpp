#include "screens/settings/ai/ai_models_section.h"
#include "services/agents/agent_service.h"
#include "services/backend/backend_json_client.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {
namespace {

const char* const kEffortFixture = R"({
  "groups": ["Ops", "Logging", "Misc", "Upper"],
  "tiers": [],
  "pricing": {"accounts/x/models/m-1": {"input": 0.5, "output": 2}},
  "features": [
    {"key": "log_triage", "label": "Logs", "group": "Ops", "model": "accounts/x/models/m-1",
     "tier": "moderate", "default_tier": "moderate", "is_override": false},
    {"key": "guard", "label": "Guard", "group": "Ops", "model": "accounts/x/models/m-1",
     "tier": "heavy", "locked": true},
    {"key": "deploy", "label": "Deploy", "group": "Ops", "model": "m-2",
     "tier": "heavy", "default_tier": "low", "is_override": true},
    {"key": "ingest", "label": "Ingest", "group": "Logging", "tier": "low", "default_tier": "low"},
    {"key": "xlog", "label": "Other", "group": "Misc"},
    {"key": "LOG_upper", "label": "Big", "group": "Upper", "tier": "low"},
    {"key": "stray", "label": "Stray", "group": "Nowhere", "tier": "low"}
  ]})";

// Answers the effort settings it holds; a save can be held, refused or answered.
class EffortService final : public AgentService
{
public:
    QCoro::Task<Json> getAiFeatures() override
    {
        ++loads;
        if (failLoad)
            throw std::runtime_error("offline");
        Json answer = settings;
        co_return answer;
    }

    QCoro::Task<std::optional<Json>> setAiFeatureTier(QString key, std::optional<QString> tier) override
    {
        saves.append({key, tier});
        if (hold) {
            Completer<void> wait = gate;
            co_await wait.task();
        }
        if (refuse)
            throw BackendApiException(500, QStringLiteral("http_500"), QStringLiteral("Request failed (500)"));
        for (const Json& feature : settings["features"]) {
            if (feature["key"] == key.toStdString()) {
                Json saved = feature;
                saved["tier"] = tier ? Json(tier->toStdString()) : feature.value("default_tier", Json());
                saved["is_override"] = tier.has_value();
                co_return saved;
            }
        }
        co_return std::nullopt;
    }

    Json settings = Json::parse(kEffortFixture);
    bool failLoad = false;
    bool refuse = false;
    bool hold = false;
    Completer<void> gate;
    int loads = 0;
    QList<std::pair<QString, std::optional<QString>>> saves;
};

class AiModelsSectionTest : public ::testing::Test
{
protected:
    AiModelsSection* open()
    {
        section = new AiModelsSection(AiSettingsCalls::over(service), &window.window);
        window.window.setLayout(new QVBoxLayout);
        window.window.layout()->addWidget(section);
        section->show();
        EXPECT_TRUE(test::pumpUntil([this] { return !section->isLoading(); }));
        test::drainEvents(); // laid out, as before any real click
        return section;
    }

    QWidget* row(const QString& key) const { return section->findChild<QWidget*>(QStringLiteral("ai-effort-") + key); }

    static QString labelText(QWidget* root, const char* name)
    {
        auto* label = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    Pressable* tierButton(const QString& key) const
    {
        QWidget* found = row(key);
        return found ? found->findChild<Pressable*>(QStringLiteral("ai-effort-tier-button")) : nullptr;
    }

    QString groupSubtitle(const QString& group) const
    {
        QWidget* header = section->findChild<QWidget*>(QStringLiteral("ai-effort-group-") + group);
        return labelText(header, "ai-effort-group-subtitle");
    }

    EffortService service;
    test::SnackWindow window{900, 700};
    AiModelsSection* section = nullptr;
};

TEST_F(AiModelsSectionTest, RowsShowModelPriceAndTierAndLockedOnesNoButton)
{
    open();
    EXPECT_EQ(section->shownGroups(), (QStringList{"Ops", "Logging", "Misc", "Upper"})); // never "Nowhere"
    // Only the first group starts open.
    EXPECT_TRUE(section->isGroupExpanded(QStringLiteral("Ops")));
    EXPECT_FALSE(section->isGroupExpanded(QStringLiteral("Logging")));
    EXPECT_EQ(row(QStringLiteral("ingest")), nullptr);

    EXPECT_EQ(labelText(row("log_triage"), "ai-effort-row-subtitle"), "m-1 · $0.50 · $2.00 · Thinks it through");
    EXPECT_EQ(labelText(tierButton("log_triage"), "ai-effort-tier-label"), "Default · Moderate");
    EXPECT_EQ(labelText(tierButton("deploy"), "ai-effort-tier-label"), "Heavy");
    EXPECT_EQ(labelText(row("guard"), "ai-effort-row-subtitle"), "m-1 · $0.50 · $2.00 · Not configurable");
    EXPECT_EQ(tierButton("guard"), nullptr);
    EXPECT_NE(row("guard")->findChild<QWidget*>(QStringLiteral("ai-effort-locked")), nullptr);
    EXPECT_EQ(groupSubtitle("Ops"), "3 features · 1 custom");
    EXPECT_EQ(groupSubtitle("Logging"), "1 feature");

    section->setGroupExpanded(QStringLiteral("Misc"), true);
    EXPECT_EQ(tierButton("xlog"), nullptr); // no tier, not locked: nothing to pick
    EXPECT_NE(row("xlog")->findChild<QWidget*>(QStringLiteral("ai-effort-locked")), nullptr);
}

TEST_F(AiModelsSectionTest, SearchMatchesLabelsGroupsAndKeysAsTheyAre)
{
    open();
    section->setSearchText(QStringLiteral("LOG"));
    // "Logs" by label, "Logging" by group, "xlog" by key; "LOG_upper" is not lower-cased.
    EXPECT_EQ(section->shownGroups(), (QStringList{"Ops", "Logging", "Misc"}));
    EXPECT_EQ(groupSubtitle("Ops"), "1 feature");
    EXPECT_TRUE(section->isGroupExpanded(QStringLiteral("Logging")));
    EXPECT_NE(row(QStringLiteral("ingest")), nullptr);
    EXPECT_EQ(row(QStringLiteral("guard")), nullptr);

    section->setSearchText(QStringLiteral("  x Y "));
    EXPECT_TRUE(section->shownGroups().isEmpty());
    EXPECT_EQ(labelText(section, "ai-effort-no-match"), "No features match \"  x Y \".");
}

TEST_F(AiModelsSectionTest, ExpansionIsRememberedApartForSearching)
{
    open();
    section->setGroupExpanded(QStringLiteral("Ops"), false);
    section->setSearchText(QStringLiteral("o"));
    EXPECT_TRUE(section->isGroupExpanded(QStringLiteral("Ops"))); // a search opens every group
    section->setGroupExpanded(QStringLiteral("Ops"), false);
    section->setSearchText(QString());
    EXPECT_FALSE(section->isGroupExpanded(QStringLiteral("Ops")));
    section->setSearchText(QStringLiteral("o"));
    EXPECT_FALSE(section->isGroupExpanded(QStringLiteral("Ops")));

    // A real tap on the tile's header opens it.
    section->setSearchText(QString());
    auto* header = section->findChild<Pressable*>(QStringLiteral("ai-effort-group-Logging"));
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([this] { return section->isGroupExpanded(QStringLiteral("Logging")); }));
    EXPECT_TRUE(test::pumpUntil([this] { return row(QStringLiteral("ingest")) != nullptr; }));
}

TEST_F(AiModelsSectionTest, TierPanelOffersDefaultThenEachTier)
{
    const AiModelsSection::Feature logs = AiModelsSection::Feature::fromJson(Json::parse(
        R"({"key": "k", "label": "Logs", "group": "G", "tier": "moderate", "default_tier": "moderate"})"));
    AiModelsSection::TierPanel defaults(logs, AiModelsSection::defaultTiers());
    EXPECT_EQ(labelText(defaults.option("default"), "ai-effort-option-description"), "Thinks it through");
    EXPECT_TRUE(defaults.findChild<QLabel*>()->text().startsWith("Default · Moderate"));
    for (const char* tier : {"low", "moderate", "heavy"})
        EXPECT_NE(defaults.option(QString::fromLatin1(tier)), nullptr) << tier;
    EXPECT_EQ(defaults.checkedOption(), "default");

    AiModelsSection::Feature chosen = logs;
    chosen.isOverride = true;
    chosen.defaultTier.reset();
    AiModelsSection::TierPanel odd(chosen, {QStringLiteral("low"), QStringLiteral("turbo")});
    EXPECT_EQ(labelText(odd.option("low"), "ai-effort-option-description"), "Light thinking");
    EXPECT_EQ(labelText(odd.option("turbo"), "ai-effort-option-description"), "<none>");
    EXPECT_EQ(odd.findChild<QLabel*>()->text(), "Default");
    EXPECT_EQ(odd.checkedOption(), ""); // "moderate" is not offered

    std::optional<AiModelsSection::TierChoice> picked;
    QObject::connect(&odd, &AiModelsSection::TierPanel::chosen, &odd,
                     [&picked](const AiModelsSection::TierChoice& choice) { picked = choice; });
    QTest::mouseClick(odd.option("turbo"), Qt::LeftButton);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->tier, "turbo");
}

TEST_F(AiModelsSectionTest, PickingATierSavesItAndTheAnswerStays)
{
    open();
    service.hold = true;
    QTest::mouseClick(tierButton("log_triage"), Qt::LeftButton);
    QWidget* option = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        option = window.window.findChild<QWidget*>(QStringLiteral("ai-effort-option-heavy"));
        return option && option->isVisible();
    }));
    QTest::mouseClick(option, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([this] { return section->savingKey().has_value(); }));
    // Shown at once; every tier button waits for the save.
    EXPECT_EQ(labelText(tierButton("log_triage"), "ai-effort-tier-label"), "Heavy");
    EXPECT_FALSE(tierButton("deploy")->interactionEnabled());
    EXPECT_NE(tierButton("log_triage")->findChild<QWidget*>(QStringLiteral("ai-effort-saving")), nullptr);

    service.gate.complete();
    ASSERT_TRUE(test::pumpUntil([this] { return !section->savingKey(); }));
    ASSERT_EQ(service.saves.size(), 1);
    EXPECT_EQ(service.saves[0].first, "log_triage");
    EXPECT_EQ(service.saves[0].second, "heavy");
    EXPECT_EQ(labelText(tierButton("log_triage"), "ai-effort-tier-label"), "Heavy");
    EXPECT_TRUE(tierButton("deploy")->interactionEnabled());

    // Back to Default sends no tier.
    service.hold = false;
    const AiModelsSection::Feature deploy = section->features()[2];
    test::waitForTask(section->apply(deploy, std::nullopt));
    EXPECT_EQ(service.saves.last().second, std::nullopt);
    EXPECT_EQ(labelText(tierButton("deploy"), "ai-effort-tier-label"), "Default · Low");
}

TEST_F(AiModelsSectionTest, ARefusedSavePutsTheTierBackWithARetryBar)
{
    open();
    service.refuse = true;
    const AiModelsSection::Feature logs = section->features()[0];
    test::waitForTask(section->apply(logs, QStringLiteral("heavy")));
    EXPECT_EQ(section->features()[0], logs);
    EXPECT_EQ(labelText(tierButton("log_triage"), "ai-effort-tier-label"), "Default · Moderate");
    ASSERT_TRUE(test::pumpUntil([this] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), "Could not save the tier for Logs");
    auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), "Retry");

    service.refuse = false;
    bar->actionButton()->click();
    ASSERT_TRUE(test::pumpUntil([this] { return service.saves.size() == 2 && !section->savingKey(); }));
    EXPECT_EQ(service.saves[1].second, "heavy");
    EXPECT_EQ(labelText(tierButton("log_triage"), "ai-effort-tier-label"), "Heavy");
}

TEST_F(AiModelsSectionTest, ALoadFailureOrNoFeaturesOffersRetry)
{
    service.failLoad = true;
    open();
    EXPECT_TRUE(section->hasFailed());
    auto* failed = section->findChild<QWidget*>(QStringLiteral("ai-effort-failed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->findChild<QLabel*>()->text(), "Couldn't load AI effort settings.");

    service.failLoad = false;
    QWidget* retry = section->findChild<QWidget*>(QStringLiteral("ai-effort-retry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([this] { return service.loads == 2 && !section->isLoading(); }));
    EXPECT_FALSE(section->hasFailed());

    service.settings["features"] = Json::array();
    test::waitForTask(section->load());
    EXPECT_TRUE(section->hasFailed());
}

TEST(AiModelsSectionReading, MistypedPartsRefuseTheWholeAnswer)
{
    const char* refused[] = {
        R"({"features": [{"key": "k", "group": "G"}]})",
        R"({"features": [{"key": "k", "label": "L", "group": "G", "locked": "yes"}]})",
        R"({"features": [{"key": "k", "label": "L", "group": "G", "tier": 3}]})",
        R"({"features": {}})",
        R"({"tiers": "low"})",
        R"({"groups": ["A", 1]})",
        R"({"pricing": {"m": {"input": "0.5", "output": 2}}})",
        R"([])",
    };
    for (const char* answer : refused)
        EXPECT_THROW(AiModelsSection::Settings::fromJson(Json::parse(answer)), std::runtime_error) << answer;

    const AiModelsSection::Settings read = AiModelsSection::Settings::fromJson(
        Json::parse(R"({"pricing": {"half": {"input": 1}, "odd": 2, "m": {"input": 1, "output": 2}}})"));
    EXPECT_EQ(read.tiers, AiModelsSection::defaultTiers());
    EXPECT_EQ(read.pricing.keys(), QStringList{"m"});
    EXPECT_EQ(AiModelsSection::shortModel(QStringLiteral("plain")), "plain");
    EXPECT_EQ(AiModelsSection::price(read.pricing, QStringLiteral("none")), "");
}

} // namespace
} // namespace tolvik
