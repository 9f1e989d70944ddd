#include "screens/chat/views/room/agent_mode_tier_chip.h"

#include "core/formatting/ai_usage_text.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/chat/composer/composer_status_trigger.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace tolvik {

namespace {

constexpr char32_t kTierChipGlyph = 0xE3C6; // brain

QString tierChipTagline(const QString& mode)
{
    if (mode == QLatin1String("low"))
        return QStringLiteral("Light thinking");
    if (mode == QLatin1String("moderate"))
        return QStringLiteral("Thinks it through");
    if (mode == QLatin1String("heavy"))
        return QStringLiteral("Thinks longest");
    return {};
}

QLabel* tierChipText(const QString& text, std::optional<QColor> color, bool regular)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    if (regular) {
        QFont font = label->font();
        font.setWeight(QFont::Normal);
        label->setFont(font);
    }
    return label;
}

} // namespace

QString AgentModeTierChip::tierLabel(const QString& mode)
{
    return aiModeTierLabel(mode);
}

QString AgentModeTierChip::shortModelName(const std::optional<QString>& modelId)
{
    if (!modelId || modelId->isEmpty())
        return {};
    return aiModeModelName(modelId);
}

QString AgentModeTierChip::priceLine(const std::optional<QString>& modelId, const QMap<QString, AiModelPrice>& pricing)
{
    if (!modelId || !pricing.contains(*modelId))
        return {};
    const AiModelPrice price = pricing.value(*modelId);
    return QStringLiteral("$") + QString::number(price.input, 'f', 2) + QStringLiteral(" in · $")
        + QString::number(price.output, 'f', 2) + QStringLiteral(" out / 1M");
}

AgentModeTierChip::AgentModeTierChip(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(state), _picker(new OptionPicker(this))
{
    setObjectName(QStringLiteral("agentModeTierChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_picker);
    _picker->setPlacement(MenuSide::top, MenuAlign::end);
    _picker->setMenuWidth(224);
    _picker->setSheetHeight(MenuSheetHeight::content);
    _picker->setSemanticLabel(QStringLiteral("AI mode"));
    StateContainer* container = &_state;
    _picker->setOnChanged([this, container](const QVariant& id) {
        if (_saving)
            return;
        const QString tier = id.toString();
        // The choice rebuilds this chip: leave the menu's handler first.
        QTimer::singleShot(0, this, [container, tier] { container->read(aiModeProvider).setMode(tier); });
    });
    AiModeNotifier& mode = _state.read(aiModeProvider);
    listen(mode, this, [this](const AiModeState& s) { render(s); });
    render(mode.state());
}

void AgentModeTierChip::render(const AiModeState& s)
{
    const QMap<QString, QString> models = s.modelsByProvider.value(s.provider);
    _saving = s.saving;
    _mode = s.mode;
    _model = shortModelName(models.contains(s.mode) ? std::optional(models.value(s.mode)) : std::nullopt);
    QList<PickerOption> options;
    for (const QString& tier : {QStringLiteral("heavy"), QStringLiteral("moderate"), QStringLiteral("low")}) {
        const std::optional<QString> model = models.contains(tier) ? std::optional(models.value(tier)) : std::nullopt;
        QStringList parts;
        if (model)
            parts.append(shortModelName(model));
        parts.append(tierChipTagline(tier));
        if (const QString price = priceLine(model, s.pricing); !price.isEmpty())
            parts.append(price);
        PickerOption option;
        option.id = tier;
        option.displayName = tierLabel(tier);
        option.description = parts.join(QStringLiteral(" · "));
        options.append(option);
    }
    _picker->setDisabled(_saving);
    _picker->setTriggerBuilder([this](std::function<void()> toggle) { return buildTrigger(std::move(toggle)); });
    _picker->setOptions(options);
    _picker->setValue(s.mode);
}

QWidget* AgentModeTierChip::buildTrigger(std::function<void()> toggle)
{
    const AppTokens& tokens = currentTokens();
    auto* trigger = new ComposerStatusTrigger;
    trigger->setObjectName(QStringLiteral("agentModeTierTrigger"));
    const QString label = tierLabel(_mode);
    trigger->setLabel(QStringLiteral("AI mode: ") + label);
    if (!_saving) {
        trigger->setTappable(true);
        connect(trigger, &ComposerStatusTrigger::tapped, trigger, std::move(toggle));
    }
    QList<QWidget*> content;
    if (_saving) {
        auto* spinner = new AppSpinner(AppSpinnerSize::xs);
        spinner->setObjectName(QStringLiteral("agentModeTierSpinner"));
        spinner->setColor(tokens.ink(40));
        content.append(spinner);
    } else {
        auto* icon = new GlyphLabel(kTierChipGlyph, 12, [trigger] { return trigger->foreground(); });
        icon->setBoxSize(QSize(12, 12));
        content.append(icon);
    }
    auto* name = tierChipText(label, std::nullopt, false);
    name->setObjectName(QStringLiteral("agentModeTierLabel"));
    content.append(name);
    if (!_model.isEmpty()) {
        auto* model = tierChipText(_model, tokens.ink(40), true);
        model->setObjectName(QStringLiteral("agentModeTierModel"));
        model->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        content.append(model);
    }
    trigger->setContent(content);
    _trigger = trigger;
    return trigger;
}

} // namespace tolvik
