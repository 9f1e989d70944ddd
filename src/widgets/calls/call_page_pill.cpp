#include "widgets/calls/call_page_pill.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kPillGlyphPhoneOff = 0xE138;
constexpr char32_t kPillGlyphPhone = 0xE133;
constexpr char32_t kPillGlyphVideo = 0xE1A5;
// Points a press may wander before it counts as a drag.
constexpr int kPillDragSlop = 6;

} // namespace

CallPagePill::CallPagePill(QWidget* parent)
    : QWidget(parent), _end(new AppButton(QString(), this)), _glide(new QPropertyAnimation(this, "geometry", this))
{
    _glide->setDuration(200);
    _glide->setEasingCurve(QEasingCurve::OutCubic);
    setObjectName(QStringLiteral("callPagePill"));
    setCursor(Qt::PointingHandCursor);
    _end->setSize(AppButtonSize::iconSm);
    _end->setVariant(AppButtonVariant::destructive);
    _end->setIcon(kPillGlyphPhoneOff);
    _end->setTooltip(QStringLiteral("End call"));
    connect(_end, &AppInteraction::tapped, this, &CallPagePill::endRequested);
    resize(sizeHint());
}

CallPagePill::~CallPagePill() = default;

QSize CallPagePill::sizeHint() const
{
    const AppTokens& tokens = currentTokens();
    QFont name = tokens.bodyFont;
    name.setPixelSize(14);
    name.setWeight(QFont::DemiBold);
    QFont small = tokens.bodyFont;
    small.setPixelSize(12);
    const QString title = _shown.chatName.isEmpty() ? QStringLiteral("Call") : _shown.chatName;
    QString facts = _shown.duration;
    if (_shown.participantCount)
        facts += QStringLiteral(" · %1 in call").arg(*_shown.participantCount);
    const int text = std::max(QFontMetrics(name).horizontalAdvance(title), QFontMetrics(small).horizontalAdvance(facts));
    // The glyph and its gap on the left, the end button and its margins on the right.
    const int width = 46 + text + 8 + _end->sizeHint().width() + 12;
    return {std::clamp(width, 220, 360), 56};
}

void CallPagePill::setShown(CallPillShown shown)
{
    if (shown == _shown)
        return;
    _shown = std::move(shown);
    updateGeometry();
    update();
}

void CallPagePill::placeAt(const QRect& target)
{
    const QRect heading = _glide->state() == QAbstractAnimation::Running ? _glide->endValue().toRect() : geometry();
    if (target == heading)
        return;
    _glide->stop();
    // Nothing animates unseen, and a drag follows the pointer.
    if (!isVisible() || _dragging || geometry().isEmpty()) {
        setGeometry(target);
        return;
    }
    _glide->setStartValue(geometry());
    _glide->setEndValue(target);
    _glide->start();
}

bool CallPagePill::gliding() const
{
    return _glide->state() == QAbstractAnimation::Running;
}

void CallPagePill::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize end = _end->sizeHint();
    _end->setGeometry(QRect(QPoint(width() - 12 - end.width(), (height() - end.height()) / 2), end));
}

void CallPagePill::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressAt = mapToParent(event->position().toPoint());
        _startTopLeft = pos();
        _dragging = false;
    }
    QWidget::mousePressEvent(event);
}

void CallPagePill::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt || !parentWidget())
        return;
    const QPoint delta = mapToParent(event->position().toPoint()) - *_pressAt;
    if (!_dragging && delta.manhattanLength() <= kPillDragSlop)
        return;
    _dragging = true;
    _glide->stop();
    const QRect bounds = parentWidget()->rect();
    const QPoint next(std::clamp(_startTopLeft.x() + delta.x(), 0, std::max(0, bounds.width() - width())),
                      std::clamp(_startTopLeft.y() + delta.y(), 0, std::max(0, bounds.height() - height())));
    move(next);
    Q_EMIT moved(next);
}

void CallPagePill::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragged = _dragging;
    _pressAt.reset();
    _dragging = false;
    if (!dragged && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void CallPagePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath shape;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, tokens.color(ColorRole::RaisedSurface));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(shape);
    paintAppGlyph(painter, QRectF(16, (height() - 20) / 2.0, 20, 20), _shown.video ? kPillGlyphVideo : kPillGlyphPhone,
                  18, tokens.color(ColorRole::Accent));
    const double textLeft = 46;
    const double textRight = _end->geometry().left() - 8;
    QFont name = tokens.bodyFont;
    name.setPixelSize(14);
    name.setWeight(QFont::DemiBold);
    painter.setFont(name);
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    const QString title = _shown.chatName.isEmpty() ? QStringLiteral("Call") : _shown.chatName;
    painter.drawText(QRectF(textLeft, 9, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(name).elidedText(title, Qt::ElideRight, static_cast<int>(textRight - textLeft)));
    QFont small = tokens.bodyFont;
    small.setPixelSize(12);
    painter.setFont(small);
    painter.setPen(tokens.color(ColorRole::TextSecondary));
    QString facts = _shown.duration;
    if (_shown.participantCount)
        facts += QStringLiteral(" · %1 in call").arg(*_shown.participantCount);
    painter.drawText(QRectF(textLeft, 29, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter, facts);
}

} // namespace tolvik
