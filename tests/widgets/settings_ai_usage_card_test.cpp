#include "api_context.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/agents/ai_settings_calls.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/library/library_chip.h"
#include "screens/settings/ai/ai_mode_section.h"
#include "screens/settings/ai/ai_usage_card.h"
#include "widgets/settings/usage_forecast_chart.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

const QString kCardUsagePath = QStringLiteral("/api/v1/ai/usage");
const QString kCardModePath = QStringLiteral("/api/v1/settings/ai-mode");

// Labels that are on show under `root` with the object name, in layout order.
QStringList shownTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    }
    return texts;
}

QString shownText(const QWidget* root, const QString& name)
{
    const QStringList texts = shownTexts(root, name);
    return texts.size() == 1 ? texts[0] : QStringLiteral("<%1 labels>").arg(texts.size());
}

template <typename T>
T* shownChild(const QWidget* root, const QString& name = {})
{
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root->window()))
            return child;
    }
    return nullptr;
}

Json cardProviderList(int count)
{
    const char* ids[] = {"gemini", "openai", "anthropic", "fireworks", "mistral", "cohere", "groq"};
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"provider", ids[i]}, {"cost_usd", 0.2}, {"requests", 10 + i}});
    return list;
}

// Counts the usage answers that reached the card.
class CountingAgentService final : public AgentService
{
public:
    explicit CountingAgentService(AccessTokenSource tokens) : AgentService(std::move(tokens)) {}
    QCoro::Task<Json> getAIUsage(int days) override
    {
        Json report = co_await AgentService::getAIUsage(days);
        ++answered;
        co_return report;
    }
    int answered = 0;
};

class AiUsageCardTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(640, 900);
        window->show();
        std::vector<ProviderOverride> overrides;
        overrides.push_back(aiModeProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<AiModeNotifier>(&service, &prefs); }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }
    void TearDown() override
    {
        settle();
        window.reset();
        scope.reset();
    }

    void seed(const Json& report) { devbackend::standInSetAiUsage(backend->store(), me.userId, report); }

    void open(Scheduler* retries = nullptr)
    {
        card = new AIUsageCard(*scope, AIUsageCard::Options{AiSettingsCalls::over(service).usage, retries}, window.get());
        card->resize(600, 1400);
        card->show();
        settle();
    }

    // Until the card's load and the AI mode's first load have answered.
    void settle()
    {
        if (!card)
            return;
        ASSERT_TRUE(test::pumpUntil([this] { return !card->isLoading(); }));
        ASSERT_TRUE(test::pumpUntil([this] { return scope->read(aiModeProvider).state().providers.size() > 1; }));
        ASSERT_TRUE(test::pumpUntil([this] { return !scope->read(aiModeProvider).state().saving; }));
        // New parts of a shown card appear on the next turn of the event loop.
        test::drainEvents();
    }

    QTemporaryDir dir;
    test::FakeClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CountingAgentService service{[this] { return token; }};
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<QWidget> window;
    AIUsageCard* card = nullptr;
};

TEST_F(AiUsageCardTest, AReportShowsTilesBudgetBreakdownsAndForecast)
{
    Json byModel = Json::array({Json{{"model", "gemini-2.5-flash-preview"}, {"cost_usd", 1.5}},
                                Json{{"model", "gemini-2.5-flash-lite"}, {"cost_usd", 0.00042}}});
    seed(Json{{"total_cost_usd", 2},
              {"total_requests", 1500},
              {"total_tokens", 2500000},
              {"monthly_cap_inr", 1000},
              {"monthly_spent_inr", 850},
              {"forecast", Json{{"daily", Json::array({Json{{"day", "2026-03-30"}, {"inr", 20}},
                                                       Json{{"day", "2026-03-31"}, {"inr", 30}, {"actual", false}}})},
                                {"projected_month_end_inr", 987.6}}},
              {"by_provider", cardProviderList(7)},
              {"by_model", byModel},
              {"by_feature", Json::array({Json{{"feature", "document_summary"}, {"requests", 999999}}})}});
    open();
    ASSERT_FALSE(card->errorText());
    EXPECT_EQ(backend->requestsTo(kCardUsagePath).last().queryValue(QStringLiteral("days")), QStringLiteral("30"));

    auto* cost = shownChild<QWidget>(card, QStringLiteral("aiUsageTile-Cost"));
    ASSERT_TRUE(cost);
    EXPECT_EQ(shownText(cost, QStringLiteral("aiUsageTileValue")), QStringLiteral("$2.00"));
    EXPECT_EQ(shownText(cost, QStringLiteral("aiUsageTileSecond")), QStringLiteral("~Rs 166"));
    EXPECT_EQ(shownText(shownChild<QWidget>(card, QStringLiteral("aiUsageTile-Requests")),
                        QStringLiteral("aiUsageTileValue")),
              QStringLiteral("1.5K"));
    EXPECT_EQ(shownText(shownChild<QWidget>(card, QStringLiteral("aiUsageTile-Tokens")),
                        QStringLiteral("aiUsageTileValue")),
              QStringLiteral("2.5M"));

    // 850 of 1000: the warning colour, and what is left.
    EXPECT_EQ(shownText(card, QStringLiteral("aiUsageBudgetState")), QStringLiteral("Rs 150.00 left"));
    EXPECT_EQ(shownText(card, QStringLiteral("aiUsageBudgetSpent")), QStringLiteral("Rs 850.00 of Rs 1000"));
    EXPECT_EQ(shownText(card, QStringLiteral("aiUsageBudgetPercent")), QStringLiteral("85%"));
    EXPECT_EQ(card->budgetBarColor(), currentTokens().colors.warning);
    EXPECT_TRUE(shownTexts(card, QStringLiteral("aiUsageBudgetPaused")).isEmpty());

    // Seven providers, five rows, in the report's order.
    auto* providers = shownChild<QWidget>(card, QStringLiteral("aiUsageByProvider"));
    ASSERT_TRUE(providers);
    EXPECT_EQ(shownTexts(providers, QStringLiteral("aiUsageRowName")),
              QStringList({"Google Gemini", "OpenAI", "Anthropic", "Fireworks AI", "Mistral"}));
    EXPECT_EQ(shownTexts(providers, QStringLiteral("aiUsageRowRequests")).first(), QStringLiteral("10 reqs"));
    EXPECT_EQ(shownTexts(shownChild<QWidget>(card, QStringLiteral("aiUsageByModel")), QStringLiteral("aiUsageRowName")),
              QStringList({"Gemini 2.5 Flash", "Gemini 2.5 Flash-lite"}));
    EXPECT_EQ(shownTexts(shownChild<QWidget>(card, QStringLiteral("aiUsageByModel")), QStringLiteral("aiUsageRowCost")),
              QStringList({"$1.50", "$0.0004"}));
    auto* features = shownChild<QWidget>(card, QStringLiteral("aiUsageByFeature"));
    ASSERT_TRUE(features);
    EXPECT_EQ(shownText(features, QStringLiteral("aiUsageRowName")), QStringLiteral("Document summary"));
    EXPECT_EQ(shownText(features, QStringLiteral("aiUsageRowRequests")), QStringLiteral("1000.0K reqs"));
    EXPECT_EQ(shownText(features, QStringLiteral("aiUsageRowCost")), QStringLiteral("$0.00"));

    auto* chart = shownChild<UsageForecastChart>(card);
    ASSERT_TRUE(chart);
    EXPECT_EQ(shownText(chart, QStringLiteral("forecast_tooltip")), QStringLiteral("Projected ~Rs 988 by Mar 31"));
}

TEST_F(AiUsageCardTest, BudgetAndEmptyStates)
{
    struct Case
    {
        const char* what;
        Json report;
        bool empty;
        const char* state; // nullptr: no budget block
        bool paused;
        ColorRole bar;
    };
    const Case cases[] = {
        {"cap reached at a low share", Json{{"total_requests", 4}, {"monthly_cap_inr", 1000}, {"monthly_spent_inr", 10},
                                            {"monthly_cap_reached", true}},
         false, "Cap reached", true, ColorRole::Error},
        {"spent past the cap", Json{{"total_requests", 4}, {"monthly_cap_inr", 100}, {"monthly_spent_inr", 130}},
         false, "Rs -30.00 left", false, ColorRole::Error},
        {"a small share", Json{{"total_requests", 4}, {"monthly_cap_inr", 1000}, {"monthly_spent_inr", 100}}, false,
         "Rs 900.00 left", false, ColorRole::Accent},
        {"no usage, with a cap", Json{{"total_requests", 0}, {"monthly_cap_inr", 500}}, true, "Rs 500.00 left", false,
         ColorRole::Accent},
        {"no usage, no cap", Json{{"by_provider", cardProviderList(2)}}, true, nullptr, false, ColorRole::Accent},
        {"usage without a cap", Json{{"total_requests", 3}, {"monthly_cap_inr", nullptr}}, false, nullptr, false,
         ColorRole::Accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seed(c.report);
        delete card;
        open();
        EXPECT_EQ(card->hasUsage(), !c.empty);
        EXPECT_EQ(shownTexts(card, QStringLiteral("aiUsageEmptyText")).size(), c.empty ? 1 : 0);
        if (c.empty) {
            EXPECT_EQ(shownText(card, QStringLiteral("aiUsageEmptyText")),
                      QStringLiteral("No usage data yet. Send a message to Wendo to start tracking."));
        }
        EXPECT_EQ(shownChild<QWidget>(card, QStringLiteral("aiUsageByProvider")) != nullptr, false);
        if (!c.state) {
            EXPECT_FALSE(shownChild<QWidget>(card, QStringLiteral("aiUsageBudget")));
            EXPECT_FALSE(card->budgetBarColor());
            continue;
        }
        EXPECT_EQ(shownText(card, QStringLiteral("aiUsageBudgetState")), QString::fromUtf8(c.state));
        EXPECT_EQ(shownTexts(card, QStringLiteral("aiUsageBudgetPaused")),
                  c.paused ? QStringList{QStringLiteral("Paid AI is paused until next month.")} : QStringList{});
        EXPECT_EQ(card->budgetBarColor(), currentTokens().color(c.bar));
    }
}

TEST_F(AiUsageCardTest, FailuresReadFriendlyAndRetryLoadsAgain)
{
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    struct Case
    {
        const char* what;
        devbackend::ScriptedAnswer answer;
        const char* text;
    };
    const Case cases[] = {
        {"401 with a detail", devbackend::ScriptedAnswer::json(401, Json{{"detail", "expired"}}),
         "Session expired — reconnect (or check your internet) and retry."},
        {"403", devbackend::ScriptedAnswer::json(403, Json::object()),
         "Session expired — reconnect (or check your internet) and retry."},
        {"a refusal with a detail", devbackend::ScriptedAnswer::json(500, Json{{"detail", "Usage store offline"}}),
         "Usage store offline"},
        {"a refusal without one", devbackend::ScriptedAnswer::json(502, Json{{"message", "no"}}),
         "Request failed (502)"},
        {"a dropped connection", dropped, "Couldn't reach the server. Check your connection and retry."},
        {"an answer that is no report", devbackend::ScriptedAnswer::json(200, Json::array({1})),
         "Couldn't load usage data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend->clearOverrides();
        backend->overrideRoute("GET", kCardUsagePath, c.answer);
        delete card;
        open();
        ASSERT_TRUE(card->errorText());
        EXPECT_EQ(*card->errorText(), QString::fromUtf8(c.text));
        EXPECT_EQ(shownText(card, QStringLiteral("aiUsageErrorText")), QString::fromUtf8(c.text));
    }

    // Retry loads again and the report replaces the error.
    backend->clearOverrides();
    seed(Json{{"total_requests", 2}, {"total_cost_usd", 1}});
    auto* retry = shownChild<AppButton>(card, QStringLiteral("aiUsageRetry"));
    ASSERT_TRUE(retry);
    const qsizetype before = backend->requestsTo(kCardUsagePath).size();
    retry->activate();
    EXPECT_TRUE(card->isLoading());
    settle();
    EXPECT_EQ(backend->requestsTo(kCardUsagePath).size(), before + 1);
    EXPECT_FALSE(card->errorText());
    EXPECT_EQ(shownText(shownChild<QWidget>(card, QStringLiteral("aiUsageTile-Cost")), QStringLiteral("aiUsageTileSecond")),
              QStringLiteral("~Rs 83.00"));
}

TEST_F(AiUsageCardTest, AFailedLoadIsReadAgainByItselfWhileShown)
{
    backend->overrideRoute("GET", kCardUsagePath, devbackend::ScriptedAnswer::json(503, Json{{"detail", "Usage store offline"}}));
    open(&clock);
    ASSERT_TRUE(card->errorText());
    EXPECT_EQ(shownText(card, QStringLiteral("aiUsageErrorText")), QStringLiteral("Usage store offline"));
    const qsizetype failed = backend->requestsTo(kCardUsagePath).size();

    seed(Json{{"total_requests", 2}, {"total_cost_usd", 1}});
    clock.advanceMs(FailedReadRetry::kFirstWaitMs);
    settle();
    EXPECT_EQ(backend->requestsTo(kCardUsagePath).size(), failed + 1) << "read again without Retry";
    EXPECT_FALSE(card->errorText());
    EXPECT_TRUE(card->hasUsage());

    // Hidden, a failed load waits for the card to be shown and Retry.
    backend->overrideRoute("GET", kCardUsagePath, devbackend::ScriptedAnswer::json(503, Json{{"detail", "Usage store offline"}}));
    card->choosePeriod(7);
    settle();
    ASSERT_TRUE(card->errorText());
    card->hide();
    const qsizetype hidden = backend->requestsTo(kCardUsagePath).size();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return backend->requestsTo(kCardUsagePath).size() > hidden; }, 300));
}

TEST_F(AiUsageCardTest, OnlyTheLatestLoadIsApplied)
{
    // The 30-day answer is slow; the 7-day one asked after it comes back first.
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"total_requests", 30}});
    slow.delayMs = 5000;
    backend->overrideRoute("GET", kCardUsagePath, slow, QStringLiteral("days=30"));
    backend->overrideRoute("GET", kCardUsagePath, devbackend::ScriptedAnswer::json(200, Json{{"total_requests", 7}}),
                           QStringLiteral("days=7"));
    card = new AIUsageCard(*scope, AIUsageCard::Options{AiSettingsCalls::over(service).usage}, window.get());
    card->show();
    ASSERT_TRUE(test::pumpUntil([this] { return backend->requestsTo(kCardUsagePath).size() == 1; }));

    auto* chip7 = shownChild<LibraryChip>(card, QStringLiteral("aiUsagePeriod7"));
    ASSERT_TRUE(chip7);
    chip7->activate();
    EXPECT_EQ(card->period(), 7);
    EXPECT_TRUE(chip7->isSelected());
    ASSERT_TRUE(test::pumpUntil([this] { return !card->isLoading(); }));
    ASSERT_TRUE(card->report());
    EXPECT_EQ((*card->report())["total_requests"], 7);

    // The older answer lands later and changes nothing.
    ASSERT_EQ(service.answered, 1);
    clock.advanceMs(5000);
    ASSERT_TRUE(test::pumpUntil([this] { return service.answered == 2; }));
    test::drainEvents();
    EXPECT_EQ((*card->report())["total_requests"], 7);
    EXPECT_FALSE(card->isLoading());
    EXPECT_EQ(card->period(), 7);
}

TEST_F(AiUsageCardTest, ModeSectionShowsTiersAndSendsChoices)
{
    seed(Json{{"total_requests", 0}});
    open();
    AiModeSection* section = card->modeSection();
    ASSERT_TRUE(section);
    // The stand-in's providers in its order, the chosen one selected.
    QStringList chips;
    for (LibraryChip* chip : section->findChildren<LibraryChip*>()) {
        if (chip->isVisibleTo(window.get()))
            chips << chip->label() + (chip->isSelected() ? QStringLiteral("*") : QString());
    }
    EXPECT_EQ(chips, QStringList({"Fireworks*", "Gemini", "Claude", "GPT"}));

    section->chooseProvider(QStringLiteral("gemini"));
    EXPECT_TRUE(section->showsSavingRing());
    // While sending, a tier tap does nothing.
    section->chooseTier(QStringLiteral("heavy"));
    EXPECT_EQ(scope->read(aiModeProvider).state().mode, QStringLiteral("moderate"));
    for (LibraryChip* chip : section->findChildren<LibraryChip*>()) {
        if (chip->isVisibleTo(window.get())) {
            EXPECT_FALSE(chip->interactionEnabled());
        }
    }
    settle();
    EXPECT_FALSE(section->showsSavingRing());
    ASSERT_EQ(backend->requestsTo(kCardModePath, "PUT").size(), 1);

    auto* low = shownChild<QWidget>(section, QStringLiteral("aiModeTier-low"));
    ASSERT_TRUE(low);
    EXPECT_EQ(shownText(low, QStringLiteral("aiModeTierModel")), QStringLiteral("Gemini 2.5 Flash-Lite"));
    EXPECT_EQ(shownText(low, QStringLiteral("aiModeTierPrice")), QStringLiteral("$0.10 · $0.40"));
    auto* heavy = shownChild<QWidget>(section, QStringLiteral("aiModeTier-heavy"));
    EXPECT_EQ(shownText(heavy, QStringLiteral("aiModeTierPrice")), QStringLiteral("$1.25 · $10.00"));

    // A tap on a tier card chooses it.
    QTest::mouseClick(heavy, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(scope->read(aiModeProvider).state().mode, QStringLiteral("heavy"));
    settle();
    EXPECT_EQ(prefs.getString(QStringLiteral("ai_mode")), QStringLiteral("heavy"));
    auto* selected = shownChild<QWidget>(section, QStringLiteral("aiModeTier-heavy"));
    ASSERT_TRUE(selected);
    EXPECT_TRUE(shownChild<QWidget>(selected, QStringLiteral("aiModeTierDot")));
}

TEST_F(AiUsageCardTest, OnANarrowCardTheTierTextsWrapInsteadOfRunningPastTheirCard)
{
    seed(Json{{"total_requests", 0}});
    open();
    card->resize(300, 1400);
    test::drainEvents();
    AiModeSection* section = card->modeSection();
    ASSERT_TRUE(section);
    int checked = 0;
    for (const char* tier : {"low", "moderate", "heavy"}) {
        auto* box = shownChild<QWidget>(section, QStringLiteral("aiModeTier-") + QLatin1String(tier));
        ASSERT_TRUE(box) << tier;
        for (const char* name : {"aiModeTierDescription", "aiModeTierPrice"}) {
            const auto* label = box->findChild<QLabel*>(QLatin1String(name));
            ASSERT_TRUE(label) << tier << " " << name;
            ASSERT_LE(label->geometry().right(), box->rect().right()) << tier << " " << name;
            const QFontMetrics metrics(label->font());
            if (metrics.horizontalAdvance(label->text()) <= label->width())
                continue;
            // Too long for one line: it takes a second line, and the label is tall enough for it.
            ++checked;
            EXPECT_GT(label->heightForWidth(label->width()), metrics.height()) << tier << " " << name;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << tier << " " << name;
        }
    }
    EXPECT_GT(checked, 0) << "at this width some tier texts need more than one line";
}

TEST(UsageForecastChartRules, CaptionBarsAndVerdict)
{
    Json forecast{{"daily", Json::array({Json{{"day", "2026-03-19"}, {"inr", 0}},
                                         Json{{"day", "2026-03-20"}, {"inr", 45.5}, {"actual", false}},
                                         Json{{"day", "2026-03-21"}, {"inr", 91}, {"actual", true}}})},
                  {"projected_month_end_inr", 987.6}};
    UsageForecastChart chart(forecast);
    EXPECT_EQ(chart.caption(), QStringLiteral("Projected ~Rs 988 by Mar 21"));
    EXPECT_EQ(chart.barShares(), (std::vector<double>{0.04, 0.5, 1.0}));
    chart.selectDay(1);
    EXPECT_EQ(chart.caption(), QStringLiteral("Mar 20: Rs 45.50 (forecast)"));
    const AppTokens& tokens = currentTokens();
    EXPECT_EQ(chart.barColor(1), tokens.colors.meTertiary.isValid() ? tokens.colors.meTertiary : tokens.colors.meSecondary);
    EXPECT_EQ(chart.barColor(2), tokens.color(ColorRole::Accent));
    chart.selectDay(2);
    EXPECT_EQ(chart.caption(), QStringLiteral("Mar 21: Rs 91.00"));

    // A shorter forecast keeps the index but falls back to the projection.
    chart.setForecast(Json{{"daily", Json::array({Json{{"inr", 0}}, Json{{"inr", 0}}})}});
    EXPECT_EQ(chart.selectedIndex(), 2);
    EXPECT_EQ(chart.caption(), QStringLiteral("Projected ~Rs 0 by month-end"));
    EXPECT_EQ(chart.barShares(), (std::vector<double>{0.04, 0.04}));

    struct Case
    {
        const char* what;
        Json forecast;
        const char* verdict;
        UsageForecastChart::Tone tone;
    };
    const Json day = Json::array({Json{{"day", "2026-03-01"}, {"inr", 1}}});
    const Case cases[] = {
        {"no cap, over", Json{{"daily", day}, {"projected_month_end_inr", 50}, {"projected_over_cap", true}},
         "On track to spend ~Rs 50 this month", UsageForecastChart::Tone::muted},
        {"over", Json{{"daily", day}, {"projected_month_end_inr", 1200.4}, {"cap_inr", 1000}, {"projected_over_cap", true},
                      {"projected_overage_inr", 200.4}},
         "On track to spend ~Rs 1200 — Rs 200 over your Rs 1000 cap", UsageForecastChart::Tone::error},
        {"near", Json{{"daily", day}, {"projected_month_end_inr", 800}, {"cap_inr", 1000}},
         "On track to spend ~Rs 800 of Rs 1000 this month", UsageForecastChart::Tone::warning},
        {"zero cap", Json{{"daily", day}, {"projected_month_end_inr", 5}, {"cap_inr", 0}},
         "On track to spend ~Rs 5 of Rs 0 this month", UsageForecastChart::Tone::success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chart.setForecast(c.forecast);
        EXPECT_EQ(chart.verdict(), QString::fromUtf8(c.verdict));
        EXPECT_EQ(chart.verdictTone(), c.tone);
    }

    // Nothing at all without days.
    UsageForecastChart empty(Json{{"projected_month_end_inr", 5}, {"cap_inr", 10}});
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("forecast_banner"))->isVisibleTo(&empty), false);
}

TEST(UsageForecastChartRules, AColumnTapPicksItsDay)
{
    UsageForecastChart chart(Json{{"daily", Json::array({Json{{"day", "2026-03-01"}, {"inr", 10}},
                                                         Json{{"day", "2026-03-02"}, {"inr", 1}}})}});
    chart.resize(200, 160);
    chart.show();
    QWidget* bars = chart.findChild<QWidget*>(QStringLiteral("forecast_bars"));
    ASSERT_TRUE(bars);
    // High in the second column, well above its short bar.
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(bars->width() * 3 / 4, 2));
    EXPECT_EQ(chart.selectedIndex(), 1);
    EXPECT_EQ(chart.findChild<QLabel*>(QStringLiteral("forecast_tooltip"))->text(), QStringLiteral("Mar 2: Rs 1.00"));
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(bars->width() * 3 / 4, 2));
    EXPECT_EQ(chart.selectedIndex(), 1);
}

} // namespace
} // namespace tolvik
