#include "widgets/ui/controls/app_foundations.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/theme_controller.h"
#include "core/layout/declared_property.h"
#include "widgets/ui/controls/app_shape_fill.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace tolvik {
namespace {

// The ring over a focusable area, masked to its band so that showing it repaints only the band.
class KeyboardFocusRing final : public QWidget
{
public:
    KeyboardFocusRing(QWidget* target, double radius) : QWidget(target), _radius(radius)
    {
        setObjectName(QStringLiteral("keyboard-focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        target->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* target = parentWidget();
        if (watched != target)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            if (isKeyboardFocusReason(static_cast<QFocusEvent*>(event)->reason()))
                place();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            if (isVisible())
                place();
            break;
        default:
            break;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), _radius, currentTokens());
    }

private:
    void place()
    {
        const QRect box = parentWidget()->rect();
        setGeometry(box);
        const int band = static_cast<int>(kAppFocusRingWidth) + 2;
        setMask(QRegion(box).subtracted(QRegion(box.adjusted(band, band, -band, -band))));
        raise();
        show();
    }

    double _radius;
};

constexpr char kTouchLayoutProperty[] = "tolvikTouchLayout";

} // namespace

void followWindowEvents(QWidget* self, QPointer<QWidget>& watched)
{
    QWidget* w = self->window();
    if (w == watched)
        return;
    if (watched)
        watched->removeEventFilter(self);
    watched = w;
    if (w && w != self)
        w->installEventFilter(self);
}

bool isDesktopWidth(const QWidget* widget)
{
    if (!widget)
        return true;
    return widget->window()->width() >= kDesktopMinWidth;
}

AppRadii::AppRadii(const AppTokens& tokens) : _base(tokens.spacing.inputBorderRadius) {}

AppRadii AppRadii::current()
{
    return AppRadii(currentTokens());
}

double appPaneBorderWidth(double devicePixelRatio, double hairline)
{
    const double devicePixel = devicePixelRatio > 0 ? 1.0 / devicePixelRatio : 1.0;
    return std::max(devicePixel, hairline);
}

double appPaneBorderWidth(const QWidget* widget)
{
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    return appPaneBorderWidth(ratio, AppleSpacing::borderWidthHairline());
}

QColor appPaneBorderColor(const AppTokens& tokens)
{
    return tokens.colors.separator;
}

QMargins pillPadding(const QMargins& insets)
{
    return insets + QMargins(4, 0, 4, 0);
}

ShadowList appFocusRing(const QColor& color, double width)
{
    return {BoxShadow{color, QPointF(0, 0), 0, width}};
}

void paintBoxShadows(QPainter& painter, const QRectF& box, double radius, const ShadowList& shadows, int blurRings)
{
    for (const BoxShadow& s : shadows) {
        const QRectF base = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        const int rings = s.blurRadius > 0 ? std::max(1, blurRings) : 1;
        for (int i = rings; i >= 1; --i) {
            const double grow = s.blurRadius * i / (2.0 * rings);
            QColor c = s.color;
            c.setAlphaF(c.alphaF() / rings);
            const QRectF ring = base.adjusted(-grow, -grow, grow, grow);
            const double r = radius + grow;
            const auto pathFor = [r](const QRectF& at) {
                QPainterPath path;
                path.addRoundedRect(at, r, r);
                return path;
            };
            // A ring's soft edges make enough spans that the raster engine waits on its pool to fill
            // it: a smooth painter copies the ring from a kept drawing instead.
            if (painter.testRenderHint(QPainter::Antialiasing))
                fillShapeCached(painter, ring, c, {kBoxShadowRingShape, {r}}, pathFor);
            else
                painter.fillPath(pathFor(ring), c);
        }
    }
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const AppTokens& tokens, double opacity)
{
    if (opacity <= 0 || box.width() <= 2 * kAppFocusRingWidth || box.height() <= 2 * kAppFocusRingWidth)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto band = [&](double outerInset, double width, const QColor& color) {
        const QRectF outer = box.adjusted(outerInset, outerInset, -outerInset, -outerInset);
        const QRectF inner = outer.adjusted(width, width, -width, -width);
        const double ro = std::max(0.0, radius - outerInset);
        const double ri = std::max(0.0, ro - width);
        QPainterPath outerPath;
        outerPath.addRoundedRect(outer, ro, ro);
        QPainterPath innerPath;
        innerPath.addRoundedRect(inner, ri, ri);
        painter.setBrush(color);
        painter.drawPath(outerPath.subtracted(innerPath));
    };
    band(0, kAppFocusRingWidth, withOpacity(tokens.focusRing(), opacity));
    band(kAppFocusRingWidth, 1, withOpacity(tokens.colors.systemBackground, opacity));
    painter.restore();
}

void paintRing(QPainter& painter, const QRectF& box, double radius, const ShadowList& ring)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const BoxShadow& shadow : ring) {
        const double s = shadow.spread;
        const QRectF outer = box.adjusted(-s, -s, s, s).translated(shadow.offset);
        QPainterPath outerPath;
        outerPath.addRoundedRect(outer, radius > 0 ? radius + s : 0, radius > 0 ? radius + s : 0);
        QPainterPath inner;
        inner.addRoundedRect(box, radius, radius);
        painter.setBrush(shadow.color);
        painter.drawPath(outerPath.subtracted(inner));
    }
    painter.restore();
}

void TouchLayoutScope::set(QWidget* ancestor, bool touchLayout)
{
    if (ancestor)
        ancestor->setProperty(kTouchLayoutProperty, touchLayout);
}

void TouchLayoutScope::clear(QWidget* ancestor)
{
    if (ancestor)
        ancestor->setProperty(kTouchLayoutProperty, QVariant());
}

std::optional<bool> TouchLayoutScope::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = declaredProperty(w, kTouchLayoutProperty);
        if (v.isValid())
            return v.toBool();
    }
    return std::nullopt;
}

bool isKeyboardFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

void showKeyboardFocusRing(QWidget* target, double radius)
{
    if (target && !target->findChild<QWidget*>(QStringLiteral("keyboard-focus-ring"), Qt::FindDirectChildrenOnly))
        new KeyboardFocusRing(target, radius);
}

} // namespace tolvik
