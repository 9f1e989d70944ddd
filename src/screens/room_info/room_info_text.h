// The room info panel's labels: plain text in a font and an ink that follow the theme.
#pragma once

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/themed_label.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

namespace tolvik::room_info_detail {

inline ThemedLabel* label(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                          QWidget* parent)
{
    auto* made = new ThemedLabel(text, std::move(font), std::move(color), parent);
    made->setTextFormat(Qt::PlainText);
    return made;
}

inline std::function<QFont()> smallFont()
{
    return [] { return AppleTypography::bodySmStyle().toFont(); };
}

inline std::function<QColor()> mutedInk()
{
    return [] { return currentTokens().color(ColorRole::TextSecondary); };
}

inline std::function<QColor()> primaryInk()
{
    return [] { return currentTokens().color(ColorRole::TextPrimary); };
}

} // namespace tolvik::room_info_detail
