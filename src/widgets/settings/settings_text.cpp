#include "widgets/settings/settings_text.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

namespace tolvik {

SettingsText::SettingsText(const QString& text, Role role, ColorFn color, QWidget* parent)
    : QLabel(parent), _role(role), _color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    applyTheme();
    connect(&ThemeController::instance(), &ThemeController::changed, this, &SettingsText::applyTheme);
}

void SettingsText::setColorFn(ColorFn color)
{
    _color = std::move(color);
    applyTheme();
}

void SettingsText::setWeight(int weight)
{
    _weight = weight;
    applyTheme();
}

QColor SettingsText::textColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_color)
        return _color(tokens);
    return _role == Role::caption ? tokens.ink(40) : tokens.colors.label;
}

void SettingsText::applyTheme()
{
    TextStyle style = _role == Role::caption ? AppleTypography::captionStyle() : AppleTypography::bodyStyle();
    if (_weight > 0)
        style = style.withWeight(_weight);
    setFont(style.toFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, textColor());
    palette.setColor(QPalette::Text, textColor());
    setPalette(palette);
}

} // namespace tolvik
