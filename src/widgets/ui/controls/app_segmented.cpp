#include "widgets/ui/controls/app_segmented.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tabs_accessible.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

AppSegmentButton::AppSegmentButton(const AppSegment& segment, QWidget* parent)
    : AppInteraction(parent), _icon(segment.icon)
{
    setObjectName(QStringLiteral("app-segment"));
    setToolTip(segment.label);
    setAccessibleName(segment.label);
    setTouchTarget(false);
    setAccessibleSelected(this, false);
}

void AppSegmentButton::setSelected(bool selected)
{
    _selected = selected;
    setAccessibleSelected(this, selected);
    update();
}

QColor AppSegmentButton::iconColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_selected)
        return tokens.ink(90);
    return state().hot() ? tokens.ink(60) : tokens.ink(30);
}

void AppSegmentButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    paintAppGlyph(painter, box, _icon, kIconSize, iconColor());
    const AppTokens& tokens = currentTokens();
    paintFocusRing(painter, box, tokens.radii.medium, tokens, focusProgress());
}

AppSegmentedControl::AppSegmentedControl(QWidget* parent)
    : QWidget(parent), _slide([this] { update(); })
{
    setObjectName(QStringLiteral("app-segmented-control"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

AppSegmentedControl::~AppSegmentedControl() = default;

void AppSegmentedControl::setSegments(const QList<AppSegment>& segments)
{
    _segments = segments;
    rebuild();
}

void AppSegmentedControl::setValue(const QVariant& value)
{
    _value = value;
    const int index = thumbIndex();
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setSelected(_segments[i].value == _value);
    const double target = double(AppSegmentButton::kCell) * index;
    if (target == _thumbTo)
        return;
    _thumbFrom = thumbLeft();
    _thumbTo = target;
    if (isVisible()) {
        _slide.jumpTo(0);
        _slide.animateTo(1, kSlideMs);
    } else {
        _slide.jumpTo(1);
    }
    update();
}

int AppSegmentedControl::thumbIndex() const
{
    for (int i = 0; i < _segments.size(); ++i)
        if (_segments[i].value == _value)
            return i;
    return 0;
}

double AppSegmentedControl::thumbLeft() const
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return _thumbFrom + (_thumbTo - _thumbFrom) * curve.valueForProgress(_slide.value());
}

void AppSegmentedControl::rebuild()
{
    qDeleteAll(_buttons);
    _buttons.clear();
    for (const AppSegment& segment : std::as_const(_segments)) {
        auto* button = new AppSegmentButton(segment, this);
        const QVariant value = segment.value;
        connect(button, &AppInteraction::tapped, this, [this, value] { Q_EMIT valueChosen(value); });
        button->show();
        _buttons.append(button);
    }
    _thumbFrom = _thumbTo = double(AppSegmentButton::kCell) * thumbIndex();
    _slide.jumpTo(1);
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setSelected(_segments[i].value == _value);
    placeButtons();
    updateGeometry();
    update();
}

void AppSegmentedControl::placeButtons()
{
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setGeometry(kTrackPadding + i * AppSegmentButton::kCell, kTrackPadding, AppSegmentButton::kCell,
                                 AppSegmentButton::kCell);
}

QSize AppSegmentedControl::sizeHint() const
{
    return {int(_buttons.size()) * AppSegmentButton::kCell + 2 * kTrackPadding,
            AppSegmentButton::kCell + 2 * kTrackPadding};
}

void AppSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF track(QPointF(0, 0), QSizeF(sizeHint()));
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(trackPath, tokens.ink(5));
    if (_buttons.isEmpty())
        return;
    const double inner = track.height() - 2 * kTrackPadding;
    const QRectF thumb(kTrackPadding + thumbLeft(), kTrackPadding, AppSegmentButton::kCell, inner);
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(thumb, inner / 2, inner / 2);
    painter.fillPath(thumbPath, tokens.ink(15));
}

void AppSegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

} // namespace tolvik
