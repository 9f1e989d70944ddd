#include "widgets/cycles/cycle_burndown_chart.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/cycles/burndown_geometry.h"
#include "widgets/ui/controls/app_shape_fill.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {

namespace {

const QColor kBurndownBlue(0x0A, 0x84, 0xFF);
const QColor kBurndownYellow(0xFF, 0xD6, 0x0A);
const QColor kBurndownGrey(0x8E, 0x8E, 0x93);

QColor burndownGridColor()
{
    QColor grid = kBurndownGrey;
    grid.setAlpha(0x33);
    return grid;
}

QFont burndownAxisFont()
{
    return AppleTypography::role(AppleTypography::regular(), 10).toFont();
}

QFont burndownCaptionFont()
{
    return AppleTypography::captionStyle().toFont();
}

constexpr int kLegendGap = 8;
constexpr int kLegendEntryGap = 16;
constexpr int kLegendBar = 12;

struct BurndownLegendEntry
{
    const char* label;
    QColor color;
    bool dimmed;
};

const std::array<BurndownLegendEntry, 4>& burndownLegend()
{
    static const std::array<BurndownLegendEntry, 4> entries{{{"Completed", kBurndownBlue, false},
                                                             {"Started", kBurndownYellow, false},
                                                             {"Scope", kBurndownGrey, false},
                                                             {"Ideal", kBurndownBlue, true}}};
    return entries;
}

// Each entry's box, wrapping onto further lines as the width runs out.
QList<QRectF> burndownLegendBoxes(double width, double top)
{
    const QFontMetricsF fm(burndownCaptionFont());
    const double line = fm.height();
    QList<QRectF> boxes;
    double x = 0;
    double y = top;
    for (const BurndownLegendEntry& entry : burndownLegend()) {
        const double w = kLegendBar + 6 + fm.horizontalAdvance(QString::fromLatin1(entry.label));
        if (x > 0 && x + w > width) {
            x = 0;
            y += line + 4;
        }
        boxes.append(QRectF(x, y, w, line));
        x += w + kLegendEntryGap;
    }
    return boxes;
}

QSizeF burndownTooltipSize(const QStringList& lines)
{
    const QFontMetricsF fm(burndownCaptionFont());
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    return QSizeF(w + 16, fm.height() * double(lines.size()) + 12);
}

constexpr qsizetype kBurndownStrokePiece = 8; // segments per drawn piece of a solid line

void burndownStroke(QPainter& painter, const QList<QPolygonF>& runs, const QColor& color, bool dashed)
{
    QPen pen(color, dashed ? 1.5 : 2.0);
    pen.setCapStyle(Qt::RoundCap);
    // Bevelled joins: round ones cost a curve at every day and look the same at 2 points.
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF& run : runs) {
        if (!dashed) {
            // In short pieces: the rasteriser's cost grows faster than a stroked outline's
            // length, and a near-flat line of 180 days crosses its scanlines at every day. The
            // round caps of neighbouring pieces meet at their shared point, so the line stays whole.
            for (qsizetype i = 0; i + 1 < run.size(); i += kBurndownStrokePiece)
                painter.drawPolyline(run.constData() + i, int(std::min<qsizetype>(kBurndownStrokePiece + 1, run.size() - i)));
            continue;
        }
        // Each segment starts its pattern afresh.
        for (qsizetype i = 0; i + 1 < run.size(); ++i) {
            const QList<QLineF> dashes = burndownDashes(run[i], run[i + 1]);
            painter.drawLines(dashes.constData(), int(dashes.size()));
        }
    }
}

void burndownFill(QPainter& painter, const QList<QPolygonF>& bands, QColor color, const BurndownPlotArea& area)
{
    color.setAlphaF(0.25f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The lines drawn over them cover the bands' slanted edges, so the fill needs no smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A band spans the plot's height: drawn whole it would wait on the raster engine's pool.
    paintInRowBands(painter, area.top, area.bottom, [&painter, &bands] {
        for (const QPolygonF& band : bands)
            painter.drawPolygon(band);
    });
    painter.setRenderHint(QPainter::Antialiasing, true);
}

} // namespace

CycleBurndownChart::CycleBurndownChart(QWidget* parent) : QWidget(parent), _plot(new BurndownPlot(this))
{
    setObjectName(QStringLiteral("cycleBurndownChart"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout();
}

CycleBurndownChart::~CycleBurndownChart() = default;

void CycleBurndownChart::setPoints(QList<CycleBurndownPoint> points)
{
    if (points == _points)
        return;
    _points = std::move(points);
    _plot->setPoints(_points);
    relayout();
}

void CycleBurndownChart::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    setAccessibleName(emptyText().value_or(QStringLiteral("Burndown")));
    update();
}

std::optional<QString> CycleBurndownChart::emptyText() const
{
    if (!_points.isEmpty())
        return std::nullopt;
    return _loading ? QStringLiteral("Loading burndown\u2026")
                    : QStringLiteral("No burndown yet \u2014 it fills in as the cycle runs.");
}

QStringList CycleBurndownChart::legendLabels()
{
    QStringList labels;
    for (const BurndownLegendEntry& entry : burndownLegend())
        labels.append(QString::fromLatin1(entry.label));
    return labels;
}

int CycleBurndownChart::heightForWidth(int width) const
{
    if (_points.isEmpty())
        return kPlotHeight;
    const QList<QRectF> boxes = burndownLegendBoxes(width, kPlotHeight + kLegendGap);
    return int(std::ceil(boxes.back().bottom()));
}

QSize CycleBurndownChart::sizeHint() const
{
    return {480, heightForWidth(480)};
}

QSize CycleBurndownChart::minimumSizeHint() const
{
    return {160, heightForWidth(160)};
}

void CycleBurndownChart::relayout()
{
    _plot->setVisible(!_points.isEmpty());
    _plot->setGeometry(0, 0, width(), kPlotHeight);
    setAccessibleName(emptyText().value_or(QStringLiteral("Burndown")));
    updateGeometry();
    update();
}

void CycleBurndownChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _plot->setGeometry(0, 0, width(), kPlotHeight);
}

void CycleBurndownChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        update();
}

void CycleBurndownChart::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(burndownCaptionFont());
    if (const std::optional<QString> empty = emptyText()) {
        const QRectF box(0.5, 0.5, width() - 1.0, kPlotHeight - 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink03));
        painter.drawRoundedRect(box, tokens.radii.large, tokens.radii.large);
        painter.setPen(tokens.ink(InkStep::ink40));
        painter.drawText(box.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, *empty);
        return;
    }
    const QList<QRectF> boxes = burndownLegendBoxes(width(), kPlotHeight + kLegendGap);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const BurndownLegendEntry& entry = burndownLegend()[static_cast<size_t>(i)];
        const QRectF& box = boxes[i];
        QColor color = entry.color;
        if (entry.dimmed)
            color.setAlphaF(0.6f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(box.left(), box.center().y() - 1, kLegendBar, 2), 1, 1);
        painter.setPen(tokens.ink(InkStep::ink50));
        painter.drawText(QRectF(box.left() + kLegendBar + 6, box.top(), box.width() - kLegendBar - 6, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(entry.label));
    }
}

BurndownPlot::BurndownPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cycleBurndownPlot"));
    setMouseTracking(true);
}

void BurndownPlot::setPoints(QList<CycleBurndownPoint> points)
{
    _points = std::move(points);
    if (_hovered && *_hovered >= _points.size()) {
        _hovered.reset();
        Q_EMIT hoveredChanged();
    }
    update();
}

void BurndownPlot::hoverAt(double x)
{
    const std::optional<qsizetype> index = burndownHoverIndex(x, width(), _points.size());
    if (index == _hovered)
        return;
    _hovered = index;
    update();
    Q_EMIT hoveredChanged();
}

void BurndownPlot::clearHover()
{
    if (!_hovered)
        return;
    _hovered.reset();
    update();
    Q_EMIT hoveredChanged();
}

std::optional<QRectF> BurndownPlot::tooltipRect() const
{
    if (!_hovered || *_hovered >= _points.size())
        return std::nullopt;
    const BurndownLayout layout(_points, QSizeF(size()));
    const double x = layout.x(*_hovered);
    const QSizeF box = burndownTooltipSize(burndownTooltipLines(_points[*_hovered]));
    return QRectF(QPointF(burndownTooltipLeft(x, width(), box.width()), layout.area().top), box);
}

void BurndownPlot::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().x());
    QWidget::mouseMoveEvent(event);
}

void BurndownPlot::mousePressEvent(QMouseEvent* event)
{
    hoverAt(event->position().x());
    QWidget::mousePressEvent(event);
}

void BurndownPlot::leaveEvent(QEvent* event)
{
    clearHover();
    QWidget::leaveEvent(event);
}

void BurndownPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, _points, QSizeF(size()), _hovered, currentTokens());
}

void BurndownPlot::paint(QPainter& painter, const QList<CycleBurndownPoint>& points, QSizeF size,
                         std::optional<qsizetype> hovered, const AppTokens& tokens)
{
    if (points.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const BurndownLayout layout(points, size);
    const BurndownPlotArea& area = layout.area();
    const QColor grid = burndownGridColor();

    // Hour grid and labels.
    painter.setFont(burndownAxisFont());
    const QFontMetricsF axis(painter.font());
    for (const double tick : layout.ticks()) {
        const double y = layout.y(tick);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(area.left, y), QPointF(area.right, y));
        const QString label = burndownHoursText(tick);
        const double w = axis.horizontalAdvance(label);
        const double left = std::max(0.0, area.left - 8 - w);
        painter.setPen(kBurndownGrey);
        painter.drawText(QRectF(left, y - axis.height() / 2, w + 1, axis.height()), Qt::AlignRight | Qt::AlignVCenter,
                         label);
    }
    // Day labels, thinned from the last day back.
    const QList<BurndownLayout::DayLabel> days =
        layout.dayLabels([&axis](const QString& text) { return axis.horizontalAdvance(text); });
    painter.setPen(kBurndownGrey);
    for (const BurndownLayout::DayLabel& day : days) {
        const double w = axis.horizontalAdvance(day.text);
        painter.drawText(QRectF(day.left, area.bottom + 8, w + 1, axis.height()), Qt::AlignLeft | Qt::AlignTop,
                         day.text);
    }
    if (hovered && *hovered < points.size()) {
        const double x = layout.x(*hovered);
        painter.setPen(QPen(grid, 1));
        paintInRowBands(painter, area.top, area.bottom,
                        [&painter, x, &area] { painter.drawLine(QPointF(x, area.top), QPointF(x, area.bottom)); });
    }

    const auto completed = [](const CycleBurndownPoint& p) { return p.completedHours; };
    const auto completedOrZero = [](const CycleBurndownPoint& p) -> std::optional<double> {
        return p.completedHours.value_or(0);
    };
    const auto scope = [](const CycleBurndownPoint& p) { return p.scopeHours; };
    const auto ideal = [](const CycleBurndownPoint& p) -> std::optional<double> { return p.idealRemainingHours; };
    burndownFill(painter, layout.bands(completed, {}), kBurndownBlue, area);
    burndownFill(painter, layout.bands(burndownStartedTop, completedOrZero), kBurndownYellow, area);
    burndownStroke(painter, layout.runs(completed), kBurndownBlue, false);
    burndownStroke(painter, layout.runs(burndownStartedTop), kBurndownYellow, false);
    burndownStroke(painter, layout.runs(scope), kBurndownGrey, false);
    burndownStroke(painter, layout.runs(ideal), kBurndownBlue, true);

    if (hovered && *hovered < points.size()) {
        const QStringList lines = burndownTooltipLines(points[*hovered]);
        const QSizeF box = burndownTooltipSize(lines);
        const double x = layout.x(*hovered);
        const QRectF rect(QPointF(burndownTooltipLeft(x, size.width(), box.width()), area.top), box);
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.setBrush(tokens.color(ColorRole::RaisedSurface));
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
        painter.setFont(burndownCaptionFont());
        const QFontMetricsF fm(painter.font());
        double y = rect.top() + 6;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.setPen(i == 0 ? tokens.ink(InkStep::ink90) : tokens.ink(InkStep::ink60));
            painter.drawText(QRectF(rect.left() + 8, y, rect.width() - 16, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             lines[i]);
            y += fm.height();
        }
    }
}

} // namespace tolvik
