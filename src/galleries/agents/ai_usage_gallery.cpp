#include "galleries/agents/ai_usage_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/agents/ai_settings_calls.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "screens/settings/ai/ai_mode_section.h"
#include "screens/settings/ai/ai_usage_card.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Json aiUsageGalleryReport()
{
    Json daily = Json::array();
    double projected = 0;
    for (int d = 1; d <= 31; ++d) {
        const bool actual = d <= 20;
        const double inr = (d % 7 == 6 || d % 7 == 0) ? 12.0 + d % 3 : 28.0 + (d * 7 % 11) * 2.5;
        projected += inr;
        daily.push_back(Json{{"day", QStringLiteral("2026-03-%1").arg(d, 2, 10, QLatin1Char('0')).toStdString()},
                             {"inr", inr},
                             {"actual", actual}});
    }
    return Json{
        {"total_cost_usd", 7.8421},
        {"total_cost_inr", 650.9},
        {"total_requests", 2143},
        {"total_tokens", 4583120},
        {"monthly_cap_inr", 1000},
        {"monthly_spent_inr", 842.35},
        {"forecast", Json{{"daily", daily}, {"projected_month_end_inr", projected}, {"cap_inr", 1000},
                          {"projected_over_cap", projected > 1000},
                          {"projected_overage_inr", projected > 1000 ? projected - 1000 : 0.0}}},
        {"by_provider", Json::array({Json{{"provider", "gemini"}, {"cost_usd", 3.61}, {"requests", 1180}},
                                     Json{{"provider", "anthropic"}, {"cost_usd", 2.43}, {"requests", 430}},
                                     Json{{"provider", "openai"}, {"cost_usd", 1.18}, {"requests", 322}},
                                     Json{{"provider", "mistral"}, {"cost_usd", 0.62}, {"requests", 211}}})},
        {"by_model", Json::array({Json{{"model", "gemini-2.5-flash"}, {"cost_usd", 2.2}},
                                  Json{{"model", "claude-sonnet-4-5"}, {"cost_usd", 2.43}},
                                  Json{{"model", "gemini-2.5-pro-preview"}, {"cost_usd", 1.41}},
                                  Json{{"model", "gpt-5-mini"}, {"cost_usd", 1.18}}})},
        {"by_feature", Json::array({Json{{"feature", "chat_reply"}, {"cost_usd", 5.1}, {"requests", 1620}},
                                    Json{{"feature", "document_summary"}, {"cost_usd", 2.0}, {"requests", 410}},
                                    Json{{"feature", "meeting_notes"}, {"cost_usd", 0.0042}, {"requests", 113}}})}};
}

Json aiUsageGalleryMode()
{
    return Json{{"provider", "gemini"},
                {"mode", "moderate"},
                {"providers", Json::array({"fireworks", "gemini", "anthropic", "openai"})},
                {"models", Json{{"gemini", Json{{"heavy", "gemini-2.5-pro"}, {"moderate", "gemini-2.5-flash"},
                                                {"low", "models/gemini-2.5-flash-lite-preview"}}}}},
                {"pricing", Json{{"gemini-2.5-pro", Json{{"input", 1.25}, {"output", 10}}},
                                 {"gemini-2.5-flash", Json{{"input", 0.3}, {"output", 2.5}}},
                                 {"models/gemini-2.5-flash-lite-preview", Json{{"input", 0.1}, {"output", 0.4}}}}}};
}

// Answers from memory; nothing is sent.
class AiUsageGalleryService final : public AgentService
{
public:
    explicit AiUsageGalleryService(QString look) : _look(std::move(look)) {}

    QCoro::Task<Json> getAIUsage(int) override
    {
        if (_look == QLatin1String("error"))
            throw AiUsageRequestError(401, Json());
        Json report = _look == QLatin1String("empty") ? Json::object() : aiUsageGalleryReport();
        co_return report;
    }
    QCoro::Task<Json> getAiModeConfig() override
    {
        Json mode = aiUsageGalleryMode();
        co_return mode;
    }
    QCoro::Task<void> setAiMode(std::optional<QString>, std::optional<QString>) override { co_return; }

private:
    QString _look;
};

// The page ground behind the card.
class AiUsageGalleryPage final : public QWidget
{
public:
    explicit AiUsageGalleryPage(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
    }
};

} // namespace

std::unique_ptr<AgentService> makeAiUsageGalleryService(const QString& look)
{
    return std::make_unique<AiUsageGalleryService>(look);
}

AiUsageGallery::AiUsageGallery(const QString& look, QWidget* parent)
    : QWidget(parent)
    , _prefs(std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json"))))
    , _service(std::make_unique<AiUsageGalleryService>(look))
    , _root(std::make_unique<StateContainer>())
{
    std::vector<ProviderOverride> overrides;
    overrides.push_back(aiModeProvider.overrideWith([this](StateContainer&) {
        return std::make_unique<AiModeNotifier>(_service.get(), _prefs.get());
    }));
    _scope = std::make_unique<StateContainer>(*_root, std::move(overrides));

    resize(640, look == QLatin1String("data") ? 1320 : 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new AiUsageGalleryPage(this);
    layout->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    if (look == QLatin1String("mode"))
        column->addWidget(new AiModeSection(_scope->read(aiModeProvider), page));
    else
        column->addWidget(new AIUsageCard(*_scope, AIUsageCard::Options{AiSettingsCalls::over(*_service).usage}, page));
    column->addStretch(1);
}

AiUsageGallery::~AiUsageGallery() = default;

} // namespace tolvik
