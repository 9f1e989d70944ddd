#include "widgets/ui/controls/app_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

AppCard::AppCard(QWidget* child, QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("app-card"));
    setTouchTarget(false);
    setFillWidth(true);
    setTapAvailable(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setChild(child);
}

void AppCard::setChild(QWidget* child)
{
    if (_child)
        _child->deleteLater();
    _child = child;
    if (_child)
        layout()->addWidget(_child);
    updateGeometry();
}

void AppCard::setPadding(std::optional<QMargins> padding)
{
    _padding = padding;
    layout()->setContentsMargins(padding.value_or(QMargins()));
    updateGeometry();
}

void AppCard::setTappable(bool tappable)
{
    setTapAvailable(tappable);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

double AppCard::activeProgress() const
{
    return std::max(hotProgress(), focusProgress());
}

QColor AppCard::borderColor() const
{
    const AppTokens& tokens = currentTokens();
    const QColor rest = tokens.ink(10);
    const QColor active = tokens.ink(15);
    const double t = activeProgress();
    return QColor::fromRgbF(rest.redF(), rest.greenF(), rest.blueF(), rest.alphaF() + (active.alphaF() - rest.alphaF()) * t);
}

QSize AppCard::contentSize() const
{
    return layout()->sizeHint();
}

QSize AppCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AppCard::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    updateClip();
}

void AppCard::updateClip()
{
    // Children are kept inside the rounded shape.
    const double r = currentTokens().spacing.cardBorderRadius;
    if (r <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r, r);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void AppCard::paintContent(QPainter& painter, const QRectF&, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double r = tokens.spacing.cardBorderRadius;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, tokens.ink(5));
    gradient.setColorAt(1, tokens.ink(3));
    painter.fillPath(path, gradient);
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
    // A tappable card the keyboard reached shows the kit's ring, not only the hover's border.
    if (state.focused)
        paintFocusRing(painter, QRectF(rect()), r, tokens, focusProgress());
}

} // namespace tolvik
