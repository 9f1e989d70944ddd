#include "galleries/agents/ai_effort_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "screens/settings/ai/ai_models_section.h"
#include "services/agents/agent_service.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {
namespace {

Json aiEffortGallerySettings()
{
    return Json::parse(R"({
      "groups": ["Assistant", "Documents", "Meetings", "Logging"],
      "tiers": ["low", "moderate", "heavy"],
      "pricing": {
        "accounts/fireworks/models/glm-5p3-flash": {"input": 0.5, "output": 2},
        "claude-sonnet-4-5-20250514": {"input": 3, "output": 15},
        "gemini-2.5-flash": {"input": 0.3, "output": 2.5}
      },
      "features": [
        {"key": "chat_reply", "label": "Chat replies", "group": "Assistant",
         "model": "accounts/fireworks/models/glm-5p3-flash", "tier": "moderate", "default_tier": "moderate"},
        {"key": "agent_planning", "label": "Agent planning", "group": "Assistant",
         "model": "claude-sonnet-4-5-20250514", "tier": "low", "default_tier": "heavy", "is_override": true},
        {"key": "safety_review", "label": "Safety review", "group": "Assistant",
         "model": "claude-haiku-4-5-20251001", "tier": "low", "locked": true,
         "locked_reason": "Set by your workspace policy"},
        {"key": "document_summary", "label": "Document summaries", "group": "Documents",
         "model": "gemini-2.5-flash", "tier": "low", "default_tier": "low"},
        {"key": "task_extraction", "label": "Task extraction", "group": "Documents",
         "model": "gemini-2.5-flash", "tier": "moderate", "default_tier": "moderate"},
        {"key": "meeting_notes", "label": "Meeting notes", "group": "Meetings",
         "model": "accounts/fireworks/models/glm-5p3-flash", "tier": "heavy", "default_tier": "moderate",
         "is_override": true},
        {"key": "log_triage", "label": "Logs", "group": "Logging",
         "model": "accounts/fireworks/models/glm-5p3-flash", "tier": "low", "default_tier": "low"}
      ]})");
}

// Answers from memory; "saving" never answers a save, "failed" refuses the read.
class AiEffortGalleryService final : public AgentService
{
public:
    explicit AiEffortGalleryService(QString look) : _look(std::move(look)) {}

    QCoro::Task<Json> getAiFeatures() override
    {
        if (_look == QLatin1String("failed"))
            throw std::runtime_error("offline");
        Json settings = aiEffortGallerySettings();
        co_return settings;
    }

    QCoro::Task<std::optional<Json>> setAiFeatureTier(QString, std::optional<QString>) override
    {
        Completer<void> never = _never;
        co_await never.task();
        co_return std::nullopt;
    }

private:
    QString _look;
    Completer<void> _never;
};

} // namespace

AiEffortGallery::AiEffortGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _service(std::make_unique<AiEffortGalleryService>(look))
{
    setObjectName(QStringLiteral("ai_effort_gallery"));
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    auto* column = new QVBoxLayout(this);
    if (look == QLatin1String("panel")) {
        resize(520, 460);
        column->setContentsMargins(40, 30, 40, 30);
        const Json settings = aiEffortGallerySettings();
        const AiModelsSection::Feature feature = AiModelsSection::Feature::fromJson(settings["features"][1]);
        auto* body = new AiModelsSection::TierPanel(feature, AiModelsSection::defaultTiers());
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(feature.label), body, {cancel}, 360, 0, false, true);
        column->addWidget(panel, 0, Qt::AlignCenter);
        return;
    }
    resize(760, 900);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new AiModelsSection(AiSettingsCalls::over(*_service), this);
    column->addWidget(section);
    if (look == QLatin1String("search") || look == QLatin1String("saving")) {
        QPointer<AiModelsSection> shown(section);
        QTimer::singleShot(0, section, [shown, look] {
            if (!shown)
                return;
            if (look == QLatin1String("search")) {
                shown->setSearchText(QStringLiteral("log"));
                return;
            }
            for (const AiModelsSection::Feature& feature : shown->features()) {
                if (feature.key == QLatin1String("chat_reply"))
                    spawn(shown->apply(feature, QStringLiteral("heavy")), "AI effort gallery save");
            }
        });
    }
}

AiEffortGallery::~AiEffortGallery()
{
    // The section reads the service until it goes.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void AiEffortGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
