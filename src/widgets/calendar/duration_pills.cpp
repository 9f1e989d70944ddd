#include "widgets/calendar/duration_pills.h"

#include "core/calendar/scheduling_labels.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

DurationPill::DurationPill(QWidget* parent) : AppInteraction(parent)
{
    setAccessibleDescription(QStringLiteral("button"));
}

void DurationPill::setLook(const QString& label, bool selected, bool compact, std::optional<int> height, bool emphasis)
{
    if (label == _label && selected == _selected && compact == _compact && height == _height && emphasis == _emphasis)
        return;
    _label = label;
    _selected = selected;
    _compact = compact;
    _height = height;
    _emphasis = emphasis;
    setAccessibleName(label);
    setProperty("checked", selected);
    // Compact pills are small on purpose; regular ones keep the touch box.
    setTouchTarget(compact ? std::optional<bool>(false) : std::nullopt);
    refreshInteraction();
    updateGeometry();
    update();
}

QSize DurationPill::contentSize() const
{
    const QFont font = AppleTypography::captionStyle().withWeight(AppleTypography::medium()).toFont();
    const QFontMetricsF metrics(font);
    const double padX = _compact ? 8 : 12;
    const double h = _height ? *_height : (_compact ? 24 : 30);
    return QSize(int(std::ceil(metrics.horizontalAdvance(_label) + 2 * padX)), int(h));
}

void DurationPill::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = tokens.spacing.borderWidthThin;
    const QRectF shape = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double radius = shape.height() / 2;
    QColor fill = Qt::transparent;
    QColor ink = tokens.colors.label;
    QColor stroke = tokens.ink(_emphasis ? 30 : 15);
    if (_selected) {
        fill = tokens.colors.label;
        ink = tokens.colors.systemBackground;
        stroke = fill;
    } else if (state.hot()) {
        fill = tokens.ink(state.pressed ? 10 : 5);
    }
    painter.setPen(QPen(stroke, border));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
    painter.setPen(ink);
    painter.setFont(AppleTypography::captionStyle().withWeight(AppleTypography::medium()).toFont());
    painter.drawText(box, Qt::AlignCenter, _label);
}

QString DurationPills::pillLabel(int minutes, bool compact)
{
    if (minutes < 60 || minutes % 60 != 0)
        return QString::number(minutes) + (compact ? QStringLiteral("m") : QStringLiteral(" min"));
    return QString::number(minutes / 60) + (compact ? QStringLiteral("h") : QStringLiteral(" hr"));
}

DurationPills::DurationPills(QWidget* parent) : QWidget(parent), _row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("durationPills"));
    setAccessibleName(QStringLiteral("Duration"));
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(6);
    for (const int minutes : {30, 60, 90}) {
        auto* pill = new DurationPill(this);
        pill->setObjectName(QStringLiteral("durationPill%1").arg(minutes));
        connect(pill, &AppInteraction::tapped, this, [this, minutes] { Q_EMIT chosen(minutes); });
        _row->addWidget(pill);
        _pills.append({minutes, pill});
    }
    _custom = new DurationPill(this);
    _custom->setObjectName(QStringLiteral("durationPillCustom"));
    connect(_custom, &AppInteraction::tapped, this, [this] { Q_EMIT customRequested(); });
    _row->addWidget(_custom);
    _row->addStretch(1);
    refresh();
}

void DurationPills::setValue(int minutes)
{
    _value = minutes;
    refresh();
}

void DurationPills::setChoosable(bool choosable)
{
    _choosable = choosable;
    refresh();
}

void DurationPills::setCustomOffered(bool offered)
{
    _customOffered = offered;
    refresh();
}

void DurationPills::setCompact(bool compact)
{
    _compact = compact;
    _row->setSpacing(compact ? 4 : 6);
    refresh();
}

void DurationPills::setPillHeight(std::optional<int> height)
{
    _height = height;
    refresh();
}

DurationPill* DurationPills::pill(int minutes) const
{
    for (const auto& [length, pill] : _pills) {
        if (length == minutes)
            return pill;
    }
    return nullptr;
}

void DurationPills::refresh()
{
    const bool custom = _value != 30 && _value != 60 && _value != 90;
    for (const auto& [minutes, pill] : _pills) {
        pill->setLook(pillLabel(minutes, _compact), minutes == _value, _compact, _height, false);
        pill->setInteractionEnabled(_choosable);
    }
    _custom->setLook(custom ? durationLabel(_value) : QStringLiteral("Custom"), custom, _compact, _height, !custom);
    _custom->setVisible(_choosable && _customOffered);
}

} // namespace tolvik
