#include "widgets/ui/text/title_line_pill.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {

TitleLinePill::TitleLinePill(QWidget* child, bool highlighted, QWidget* parent) : QWidget(parent), _highlighted(highlighted)
{
    setObjectName(QStringLiteral("title-line-pill"));
    // Narrows down to its children's minimum (their text elides).
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    if (child)
        layout->addWidget(child);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
    restyle();
}

void TitleLinePill::setHighlighted(bool highlighted)
{
    _highlighted = highlighted;
    update();
}

QColor TitleLinePill::background() const
{
    return currentTokens().ink(_highlighted ? 8 : 5);
}

void TitleLinePill::restyle()
{
    // Children inherit the font and text colour unless they set their own.
    setFont(AppleTypography::captionStyle().toFont());
    QPalette p = palette();
    p.setColor(QPalette::WindowText, currentTokens().ink(50));
    setPalette(p);
    update();
}

void TitleLinePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    const double r = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), r, r);
}

} // namespace tolvik
