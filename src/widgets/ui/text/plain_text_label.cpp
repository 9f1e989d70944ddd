#include "widgets/ui/text/plain_text_label.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/themed_label.h"

#include <QLabel>

namespace tolvik {

namespace {

// The size is a design size: the user's text size applies to it, again on every change.
QLabel* plainTextLabelWith(const QString& text, std::function<QColor()> ink, int pixelSize, bool bold, QWidget* parent)
{
    const int weight = bold ? AppleTypography::bold() : AppleTypography::regular();
    auto* label = new ThemedLabel(
        text, [weight, pixelSize] { return AppleTypography::role(weight, pixelSize).toFont(); }, std::move(ink), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

QLabel* plainTextLabel(const QString& text, ColorRole role, int pixelSize, bool bold, QWidget* parent)
{
    return plainTextLabelWith(text, [role] { return currentTokens().color(role); }, pixelSize, bold, parent);
}

QLabel* plainTextLabel(const QString& text, const QColor& ink, int pixelSize, bool bold, QWidget* parent)
{
    return plainTextLabelWith(text, [ink] { return ink; }, pixelSize, bold, parent);
}

} // namespace tolvik
