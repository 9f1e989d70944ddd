#include "widgets/tasks/sections/task_section_buttons.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

namespace task_section_buttons_detail {

constexpr double kSpinnerSize = 12;
constexpr double kIconSize = 14;

QFont labelFont(int weight = AppleTypography::medium())
{
    return AppleTypography::role(weight, AppFontSizes::bodySm()).toFont();
}

// The colour with its alpha scaled (a hover fading in).
QColor faded(QColor color, double amount)
{
    color.setAlphaF(float(color.alphaF() * amount));
    return color;
}

void fillRounded(QPainter& painter, const QRectF& box, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, color);
}

void drawLabel(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace task_section_buttons_detail

// --- TaskSectionBusyButton

TaskSectionBusyButton::TaskSectionBusyButton(const QString& label, QWidget* parent)
    : AppInteraction(parent), _label(label), _spin(std::make_unique<SpinnerRotation>(this))
{
    setTouchTarget(false);
}

TaskSectionBusyButton::~TaskSectionBusyButton() = default;

void TaskSectionBusyButton::setLabel(const QString& label)
{
    if (_label == label)
        return;
    _label = label;
    refresh();
}

void TaskSectionBusyButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    refresh();
}

void TaskSectionBusyButton::refresh()
{
    setAccessibleName(spokenName());
    setTapAvailable(!_busy && tappableWhenIdle());
    if (_busy)
        _spin->start();
    else
        _spin->stop();
    updateGeometry();
    update();
}

double TaskSectionBusyButton::spinnerDegrees() const
{
    return _spin->degrees();
}

// --- TaskSectionAddPill

TaskSectionAddPill::TaskSectionAddPill(const QString& label, QWidget* parent) : TaskSectionBusyButton(label, parent)
{
    setObjectName(QStringLiteral("taskSectionAddPill"));
    refresh();
}

void TaskSectionAddPill::setSemanticLabel(const QString& semanticLabel)
{
    _semanticLabel = semanticLabel;
    refresh();
}

QSize TaskSectionAddPill::contentSize() const
{
    const QFontMetricsF metrics(task_section_buttons_detail::labelFont());
    const double text = metrics.horizontalAdvance(QStringLiteral("+ ") + label());
    return QSize(int(std::ceil(text)) + 16, 26);
}

void TaskSectionAddPill::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    namespace d = task_section_buttons_detail;
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const double hot = hotProgress();
    if (hot > 0)
        d::fillRounded(painter, box, box.height() / 2, d::faded(tokens.ink(5), hot));
    if (isBusy()) {
        const QRectF spinner(box.left() + 8, box.center().y() - d::kSpinnerSize / 2, d::kSpinnerSize, d::kSpinnerSize);
        paintAppGlyph(painter, spinner, glyphs::kLoader, d::kSpinnerSize, tokens.ink(50), spinnerDegrees());
        return;
    }
    const QColor ink = state.hot() ? tokens.ink(80) : tokens.ink(50);
    d::drawLabel(painter, box.adjusted(8, 0, -8, 0), QStringLiteral("+ ") + label(), d::labelFont(), ink);
}

// --- TaskSectionSoftButton

TaskSectionSoftButton::TaskSectionSoftButton(const QString& label, QWidget* parent)
    : TaskSectionBusyButton(label, parent)
{
    setObjectName(QStringLiteral("taskSectionSoftButton"));
    refresh();
}

void TaskSectionSoftButton::setIcon(char32_t glyph)
{
    _icon = glyph;
    refresh();
}

void TaskSectionSoftButton::setPill(bool pill)
{
    _pill = pill;
    refresh();
}

void TaskSectionSoftButton::setTappable(bool tappable)
{
    _tappable = tappable;
    refresh();
}

QSize TaskSectionSoftButton::contentSize() const
{
    const QFontMetricsF metrics(task_section_buttons_detail::labelFont());
    double width = metrics.horizontalAdvance(label()) + (_pill ? 24 : 16);
    if (_icon || isBusy())
        width += task_section_buttons_detail::kIconSize + 6;
    return QSize(int(std::ceil(width)), _pill ? 28 : 24);
}

void TaskSectionSoftButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    namespace d = task_section_buttons_detail;
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = state.hot();
    d::fillRounded(painter, box, _pill ? box.height() / 2 : tokens.radii.medium, tokens.ink(hot ? 12 : 8));
    const QColor ink = tokens.ink(hot ? 80 : 60);
    double x = box.left() + (_pill ? 12 : 8);
    if (isBusy() || _icon) {
        const QRectF iconBox(x, box.center().y() - d::kIconSize / 2, d::kIconSize, d::kIconSize);
        if (isBusy())
            paintAppGlyph(painter, iconBox, glyphs::kLoader, d::kSpinnerSize, ink, spinnerDegrees());
        else
            paintAppGlyph(painter, iconBox, _icon, d::kIconSize, ink);
        x += d::kIconSize + 6;
    }
    d::drawLabel(painter, QRectF(x, box.top(), box.right() - x - (_pill ? 12 : 8), box.height()), label(),
                 d::labelFont(), ink);
}

// --- TaskAddSectionButton

TaskAddSectionButton::TaskAddSectionButton(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("taskAddSectionButton"));
    setAccessibleName(QStringLiteral("Add section"));
}

QSize TaskAddSectionButton::contentSize() const
{
    const QFontMetricsF metrics(task_section_buttons_detail::labelFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Add section")))) + 16 + 20, 28);
}

void TaskAddSectionButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    namespace d = task_section_buttons_detail;
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const double hot = hotProgress();
    if (hot > 0)
        d::fillRounded(painter, box, tokens.radii.medium, d::faded(tokens.ink(5), hot));
    const QColor ink = tokens.ink(state.hot() ? 60 : 25);
    const QRectF icon(box.left() + 8, box.center().y() - d::kIconSize / 2, d::kIconSize, d::kIconSize);
    paintAppGlyph(painter, icon, kGlyph, d::kIconSize, ink);
    d::drawLabel(painter, QRectF(icon.right() + 6, box.top(), box.right() - icon.right() - 14, box.height()),
                 QStringLiteral("Add section"), d::labelFont(), ink);
}

} // namespace tolvik
