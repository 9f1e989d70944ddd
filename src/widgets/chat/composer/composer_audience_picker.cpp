#include "widgets/chat/composer/composer_audience_picker.h"

#include "core/theme/theme_controller.h"
#include "widgets/chat/composer/composer_status_trigger.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/text/glyph_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace tolvik {

namespace {

constexpr char32_t kAudiencePickerInternalGlyph = 0xE1A4; // users
constexpr char32_t kAudiencePickerExternalGlyph = 0xE10F; // mail
constexpr char32_t kAudiencePickerPrivateGlyph = 0xE10B;  // lock
constexpr int kAudiencePickerDescriptionWidth = 360;

char32_t audiencePickerGlyph(ComposerAudience audience)
{
    switch (audience) {
    case ComposerAudience::external:
        return kAudiencePickerExternalGlyph;
    case ComposerAudience::private_:
        return kAudiencePickerPrivateGlyph;
    default:
        return kAudiencePickerInternalGlyph;
    }
}

QLabel* audiencePickerText(const QString& text, const std::optional<QColor>& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

ComposerAudiencePicker::ComposerAudiencePicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerAudiencePicker"));
    _picker = new OptionPicker(this);
    _picker->setPlacement(MenuSide::top, MenuAlign::start);
    _picker->setMenuWidth(288);
    _picker->setSheetHeight(MenuSheetHeight::content);
    _picker->setOnChanged([this](const QVariant& id) {
        const ComposerAudience chosen = static_cast<ComposerAudience>(id.toInt());
        const QString roomId = _inputs.roomId;
        // The choice rebuilds this picker: leave the menu's handler first.
        QTimer::singleShot(0, this, [this, roomId, chosen] {
            Q_EMIT this->chosen(roomId, chosen);
        });
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_picker);
    row->addStretch(1);
}

void ComposerAudiencePicker::setInputs(const Inputs& inputs)
{
    if (_built && inputs == _inputs)
        return;
    _inputs = inputs;
    _built = true;
    rebuild();
}

QString ComposerAudiencePicker::label(ComposerAudience audience, const std::optional<ComposerEmbedNames>& embedNames)
{
    if (embedNames) {
        if (audience == ComposerAudience::external)
            return QStringLiteral("To ") + embedNames->company;
        return QStringLiteral("Only ") + embedNames->staff;
    }
    switch (audience) {
    case ComposerAudience::external:
        return QStringLiteral("External");
    case ComposerAudience::private_:
        return QStringLiteral("Private");
    default:
        return QStringLiteral("Internal");
    }
}

QString ComposerAudiencePicker::describe(const Inputs& inputs)
{
    if (inputs.embedNames) {
        if (inputs.effective == ComposerAudience::external)
            return inputs.embedNames->company + QStringLiteral(" sees this.");
        return QStringLiteral("Only ") + inputs.embedNames->staff + QStringLiteral(" sees this.");
    }
    switch (inputs.effective) {
    case ComposerAudience::private_:
        return privateAudienceDescription(inputs.privateNames);
    case ComposerAudience::external:
        return QStringLiteral("Everyone here sees this, including guests.");
    default:
        return inputs.roomDefault == ComposerAudience::external ? QStringLiteral("Guests can't see this.")
                                                                : QStringLiteral("Everyone in this room sees this.");
    }
}

QString ComposerAudiencePicker::optionDescription(ComposerAudience audience, ComposerAudience roomDefault)
{
    switch (audience) {
    case ComposerAudience::private_:
        return QStringLiteral("Only you and the people and agents you tag");
    case ComposerAudience::external:
        return QStringLiteral("Guests can see it, and it can leave the app");
    default:
        return roomDefault == ComposerAudience::external ? QStringLiteral("Guests can't see this")
                                                         : QStringLiteral("Everyone in this room");
    }
}

void ComposerAudiencePicker::rebuild()
{
    QList<PickerOption> options;
    for (ComposerAudience audience : std::as_const(_inputs.offered)) {
        PickerOption option;
        option.id = static_cast<int>(audience);
        option.displayName = label(audience, _inputs.embedNames);
        if (!_inputs.embedNames)
            option.description = optionDescription(audience, _inputs.roomDefault);
        option.icon = audiencePickerGlyph(audience);
        option.emphasis = audience == ComposerAudience::external ? PickerEmphasis::warning : PickerEmphasis::none;
        options.append(option);
    }
    _picker->setTriggerBuilder([this](std::function<void()> toggle) { return buildTrigger(std::move(toggle)); });
    _picker->setOptions(options);
    _picker->setValue(static_cast<int>(_inputs.effective));
}

QWidget* ComposerAudiencePicker::buildTrigger(std::function<void()> toggle)
{
    const AppTokens& tokens = currentTokens();
    const bool external = _inputs.effective == ComposerAudience::external;
    const QColor error = tokens.color(ColorRole::Error);
    const std::optional<QColor> quiet = external ? error : tokens.ink(40);
    auto* trigger = new ComposerStatusTrigger;
    trigger->setObjectName(QStringLiteral("composerAudienceTrigger"));
    const QString shown = label(_inputs.effective, _inputs.embedNames);
    trigger->setLabel(QStringLiteral("Message audience: ") + shown);
    if (_inputs.enabled) {
        trigger->setTappable(true);
        connect(trigger, &ComposerStatusTrigger::tapped, trigger, std::move(toggle));
    }
    if (external)
        trigger->setTone(error);
    const ComposerAudience effective = _inputs.effective;
    auto* icon = new GlyphLabel(audiencePickerGlyph(effective), 12, [trigger] { return trigger->foreground(); });
    icon->setBoxSize(QSize(12, 12));
    auto* name = audiencePickerText(shown, std::nullopt, nullptr);
    name->setObjectName(QStringLiteral("composerAudienceLabel"));
    auto* dot = audiencePickerText(QStringLiteral("·"), quiet, nullptr);
    const QString sentence = describe(_inputs);
    auto* description = audiencePickerText(
        QFontMetrics(trigger->font()).elidedText(sentence, Qt::ElideRight, kAudiencePickerDescriptionWidth), quiet,
        nullptr);
    description->setObjectName(QStringLiteral("composerAudienceDescription"));
    description->setToolTip(sentence);
    trigger->setContent({icon, name, dot, description});
    _trigger = trigger;
    return trigger;
}

} // namespace tolvik
