#include "widgets/settings/settings_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/settings/settings_accessible.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {
constexpr char32_t kSettingsRowCheckGlyph = 0xE06C;
constexpr int kSettingsRowIconSize = 20;
} // namespace

SettingsRow::SettingsRow(QWidget* title, QWidget* leading, const QString& subtitle, QWidget* trailing, QMargins padding,
                         QWidget* parent)
    : QWidget(parent), _title(title), _leading(leading), _trailing(trailing)
{
    setObjectName(QStringLiteral("settings-row"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(padding);
    line->setSpacing(12);
    if (_leading)
        line->addWidget(_leading, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(_title);
    if (!subtitle.isEmpty()) {
        _subtitle = new SettingsText(subtitle, SettingsText::Role::caption, {}, this);
        _subtitle->setObjectName(QStringLiteral("settings-row-subtitle"));
        column->addWidget(_subtitle);
    }
    line->addLayout(column, 1);
    if (_trailing)
        line->addWidget(_trailing, 0, Qt::AlignVCenter);
}

SettingsRowIcon::SettingsRowIcon(char32_t glyph, QWidget* parent) : QWidget(parent), _glyph(glyph)
{
    setObjectName(QStringLiteral("settings-row-icon"));
    setFixedSize(kSettingsRowIconSize, kSettingsRowIconSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    repaintOnThemeChange(this);
}

void SettingsRowIcon::setColor(std::optional<QColor> color)
{
    _color = color;
    update();
}

QColor SettingsRowIcon::effectiveColor() const
{
    return _color.value_or(currentTokens().ink(50));
}

void SettingsRowIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAppGlyph(painter, rect(), _glyph, 18, effectiveColor());
}

SettingsSwitchRow::SettingsSwitchRow(Options options, QWidget* parent)
    : QWidget(parent), _value(options.value), _busy(options.busy), _onChanged(std::move(options.onChanged))
{
    installSettingsAccessibility();
    setObjectName(QStringLiteral("settings-switch-row"));
    setFocusPolicy(Qt::NoFocus);
    auto* titleLine = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(titleLine);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(6);
    auto* title = new SettingsText(options.title, SettingsText::Role::body, {}, titleLine);
    title->setObjectName(QStringLiteral("settings-row-title"));
    // The title takes the room it needs and wraps only when the row is too narrow.
    titleLayout->addWidget(title, options.tag ? 0 : 1);
    if (options.tag) {
        options.tag->setParent(titleLine);
        titleLayout->addWidget(options.tag);
        titleLayout->addStretch(1);
    }
    _switch = new AppSwitch(this);
    _switch->setSwitchSize(AppSwitchSize::md);
    // The row is the one toggle; the switch only shows the value.
    _switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    _switch->setFocusPolicy(Qt::NoFocus);
    // The switch is the row's keyboard stop (usable, it takes Tab): Space or Enter there is the tap.
    connect(_switch, &AppSwitch::toggled, this, [this](bool) { toggle(); });
    QWidget* leading = options.icon ? new SettingsRowIcon(*options.icon, this) : nullptr;
    _row = new SettingsRow(titleLine, leading, options.subtitle, _switch, options.padding, this);
    _row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_row);
    setAccessibleName(options.title);
    setAccessibleDescription(options.subtitle);
    apply();
}

void SettingsSwitchRow::setValue(bool value)
{
    _value = value;
    apply();
}

void SettingsSwitchRow::setBusy(bool busy)
{
    _busy = busy;
    apply();
}

void SettingsSwitchRow::setOnChanged(std::function<void(bool)> onChanged)
{
    _onChanged = std::move(onChanged);
    apply();
}

bool SettingsSwitchRow::isInteractive() const
{
    return _onChanged && !_busy;
}

void SettingsSwitchRow::apply()
{
    _switch->setValue(_value);
    // The switch has no action of its own (taps go to the row); it is dimmed
    // exactly when the row cannot be used.
    _switch->setInert(!isInteractive());
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsSwitchRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton && isInteractive();
    event->accept();
}

void SettingsSwitchRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tapped)
        toggle();
}

void SettingsSwitchRow::toggle()
{
    if (!isInteractive())
        return;
    const auto onChanged = _onChanged;
    onChanged(!_value);
}

SettingsOptionRow::SettingsOptionRow(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options))
{
    installSettingsAccessibility();
    setObjectName(QStringLiteral("settings-option-row"));
    auto* title = new SettingsText(_options.title, SettingsText::Role::body, {}, this);
    title->setObjectName(QStringLiteral("settings-row-title"));
    SettingsRowIcon* icon = _options.icon ? new SettingsRowIcon(*_options.icon, this) : nullptr;
    SettingsRowIcon* check = nullptr;
    if (_options.selected) {
        const auto primary = [](const AppTokens& tokens) { return tokens.colors.mePrimary; };
        title->setColorFn(primary);
        title->setWeight(AppleTypography::semibold());
        if (icon)
            icon->setColor(currentTokens().colors.mePrimary);
        check = new SettingsRowIcon(kSettingsRowCheckGlyph, this);
        check->setObjectName(QStringLiteral("settings-option-check"));
        check->setColor(currentTokens().colors.mePrimary);
    }
    _row = new SettingsRow(title, icon, _options.description, check, SettingsRow::defaultPadding(), this);
    _row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_row);
    if (_options.disabled) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
        setCursor(Qt::ForbiddenCursor);
    } else {
        setCursor(Qt::PointingHandCursor);
        // A choice a click makes, the keys make too: Tab reaches it, Space or Enter chooses it.
        setFocusPolicy(Qt::StrongFocus);
        showKeyboardFocusRing(this, 8);
    }
    setAccessibleName(_options.title);
    setAccessibleDescription(_options.description);
}

bool SettingsOptionRow::hasCheckMark() const
{
    return _row->trailing() != nullptr;
}

void SettingsOptionRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton && !_options.disabled;
    event->accept();
}

void SettingsOptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tapped)
        activate();
}

void SettingsOptionRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            activate();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void SettingsOptionRow::activate()
{
    if (_options.disabled)
        return;
    // A receiver may delete this row: nothing may follow the emit.
    Q_EMIT tapped();
}

} // namespace tolvik
