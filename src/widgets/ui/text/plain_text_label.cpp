#include "widgets/ui/text/plain_text_label.h"

#include "core/theme/theme_controller.h"

#include <QLabel>

namespace tolvik {

QLabel* plainTextLabel(const QString& text, ColorRole role, int pixelSize, bool bold, QWidget* parent)
{
    return plainTextLabel(text, currentTokens().color(role), pixelSize, bold, parent);
}

QLabel* plainTextLabel(const QString& text, const QColor& ink, int pixelSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

} // namespace tolvik
