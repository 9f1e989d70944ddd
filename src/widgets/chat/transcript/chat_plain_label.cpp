#include "widgets/chat/transcript/chat_plain_label.h"

#include "widgets/ui/text/themed_label.h"

namespace tolvik {

QLabel* chatPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [font] { return font; }, [color] { return color; }, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* chatPlainLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    return chatPlainLabel(text, style.toFont(), color, parent);
}

} // namespace tolvik
