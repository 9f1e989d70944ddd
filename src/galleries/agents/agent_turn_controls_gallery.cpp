#include "galleries/agents/agent_turn_controls_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/state/state_container.h"
#include "services/agents/agent_service.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/agents/agent_turn_blocks.h"
#include "screens/chat/views/room/agent_mode_tier_chip.h"
#include "widgets/chat/agents/agent_status_line.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Json agentControlsGalleryMode()
{
    return Json{{"provider", "gemini"},
                {"mode", "moderate"},
                {"providers", Json::array({"gemini", "fireworks"})},
                {"models", Json{{"gemini", Json{{"heavy", "gemini-2.5-pro"}, {"moderate", "gemini-2.5-flash-preview"},
                                                {"low", "gemini-2.0-flash-lite"}}}}},
                {"pricing", Json{{"gemini-2.5-pro", Json{{"input", 1.25}, {"output", 10}}},
                                 {"gemini-2.5-flash-preview", Json{{"input", 0.3}, {"output", 2.5}}},
                                 {"gemini-2.0-flash-lite", Json{{"input", 0.075}, {"output", 0.3}}}}}};
}

// Answers from memory; with `holdChanges` a change is never answered, so it shows as saving.
class AgentControlsGalleryService final : public AgentService
{
public:
    explicit AgentControlsGalleryService(bool holdChanges) : _hold(holdChanges) {}

    QCoro::Task<Json> getAiModeConfig() override
    {
        Json mode = agentControlsGalleryMode();
        co_return mode;
    }
    QCoro::Task<void> setAiMode(std::optional<QString>, std::optional<QString>) override
    {
        if (_hold) {
            Completer<void> never = _never;
            co_await never.task();
        }
    }

private:
    bool _hold;
    Completer<void> _never;
};

class AgentControlsGalleryPage final : public QWidget
{
public:
    explicit AgentControlsGalleryPage(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
    }
};

QLabel* agentControlsCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

QCoro::Task<void> agentControlsGalleryNeverAnswers(QString)
{
    Completer<void> never;
    co_await never.task();
}

} // namespace

AgentTurnControlsGallery::AgentTurnControlsGallery(const QString& look, QWidget* parent)
    : QWidget(parent)
    , _prefs(std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json"))))
    , _service(std::make_unique<AgentControlsGalleryService>(false))
    , _savingService(std::make_unique<AgentControlsGalleryService>(true))
    , _root(std::make_unique<StateContainer>())
{
    std::vector<ProviderOverride> overrides;
    overrides.push_back(aiModeProvider.overrideWith(
        [this](StateContainer&) { return std::make_unique<AiModeNotifier>(_service.get(), _prefs.get()); }));
    _scope = std::make_unique<StateContainer>(*_root, std::move(overrides));
    std::vector<ProviderOverride> saving;
    saving.push_back(aiModeProvider.overrideWith(
        [this](StateContainer&) { return std::make_unique<AiModeNotifier>(_savingService.get(), _prefs.get()); }));
    _savingScope = std::make_unique<StateContainer>(*_root, std::move(saving));

    resize(420, 260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new AgentControlsGalleryPage(this);
    layout->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    if (look == QLatin1String("mode_chip")) {
        column->addWidget(agentControlsCaption(QStringLiteral("AI mode"), page));
        column->addWidget(new AgentModeTierChip(*_scope, page), 0, Qt::AlignLeft);
        column->addWidget(agentControlsCaption(QStringLiteral("Saving a choice"), page));
        column->addWidget(new AgentModeTierChip(*_savingScope, page), 0, Qt::AlignLeft);
        _savingScope->read(aiModeProvider).setMode(QStringLiteral("heavy"));
    } else if (look == QLatin1String("retry")) {
        column->addWidget(agentControlsCaption(QStringLiteral("A failed reply"), page));
        column->addWidget(new AgentTurnRetryButton(QStringLiteral("run-idle"), agentControlsGalleryNeverAnswers, page));
        column->addWidget(agentControlsCaption(QStringLiteral("Retrying"), page));
        auto* busy = new AgentTurnRetryButton(QStringLiteral("run-busy"), agentControlsGalleryNeverAnswers, page);
        column->addWidget(busy);
        busy->press();
    } else {
        const AgentActivityMember wendo{false, QStringLiteral("Wendo")};
        const AgentActivityMember scout{false, QStringLiteral("Scout")};
        column->addWidget(new AgentActivityLabel({{wendo}, AgentPhase::thinking}, false, nullptr, page));
        column->addWidget(new AgentActivityLabel({{AgentActivityMember{true, QStringLiteral("Wendo")}}, AgentPhase::thinking},
                                                 false, nullptr, page));
        column->addWidget(new AgentActivityLabel({{wendo, scout}, AgentPhase::thinking}, false, nullptr, page));
        column->addWidget(new AgentActivityLabel({{scout}, AgentPhase::working}, false, nullptr, page));
        column->addWidget(new AgentActivityLabel({{wendo, scout, AgentActivityMember{false, QStringLiteral("Ledger")}},
                                                  AgentPhase::working}, false, nullptr, page));
        column->addWidget(new AgentActivityLabel({{scout}, AgentPhase::needsYou}, false, nullptr, page));
        column->addWidget(agentControlsCaption(QStringLiteral("In a narrow thread row, without its glyph"), page));
        column->addWidget(new AgentActivityLabel({{scout}, AgentPhase::working}, true, nullptr, page));
    }
    column->addStretch(1);
}

AgentTurnControlsGallery::~AgentTurnControlsGallery() = default;

} // namespace tolvik
