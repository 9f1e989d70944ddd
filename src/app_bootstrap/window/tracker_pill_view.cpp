#include "app_bootstrap/window/tracker_pill_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "services/desktop_tracker/tracker_labels.h"
#include "utils/time/clock.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tolvik {

namespace {

constexpr char32_t kTrackerPillMinimiseGlyph = 0xE11C; // minus

QColor trackerPillPrimary(const AppTokens& tokens, const TrackerTheme& theme)
{
    if (theme.focusMode == u"me")
        return tokens.colors.mePrimary;
    if (theme.focusMode == u"community")
        return tokens.colors.communityPrimary;
    return tokens.colors.workPrimary;
}

} // namespace

TrackerPillView::TrackerPillView(QWidget* parent) : QWidget(parent), _now(Clock::instance().now())
{
    setObjectName(QStringLiteral("tracker-pill"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    _minimise = new AppButton(QString(), this);
    _minimise->setVariant(AppButtonVariant::ghost);
    _minimise->setSize(AppButtonSize::iconXs);
    _minimise->setIcon(kTrackerPillMinimiseGlyph);
    _minimise->setTooltip(QStringLiteral("Minimise"));
    const int side = AppButton::height(AppButtonSize::iconXs);
    _minimise->setGeometry(kWidth - side - 8, (kHeight - side) / 2, side, side);
    connect(_minimise, &AppButton::tapped, this, &TrackerPillView::minimiseRequested);
    // One wake a second at most: a single shot set to the clock's next second, again from each tick.
    _ticker = new QTimer(this);
    _ticker->setSingleShot(true);
    _ticker->setTimerType(Qt::PreciseTimer);
    connect(_ticker, &QTimer::timeout, this, [this] {
        tick();
        scheduleTick();
    });
}

void TrackerPillView::tick()
{
    const QString before = clockText();
    _now = Clock::instance().now();
    // Only the clock's digits are painted again, and only when they changed and can be seen.
    const QString after = clockText();
    if (after == before || !isVisible() || (window() && window()->isMinimized()))
        return;
    // A clock that grows a digit moves the label's end: then the whole bar.
    if (after.size() != before.size())
        update();
    else
        update(clockRect());
}

void TrackerPillView::scheduleTick()
{
    if (_frozen || !isVisible() || !_state || !_state->since) {
        _ticker->stop();
        return;
    }
    const qint64 intoSecond = (Clock::instance().now().millis() - _state->since->millis()) % 1000;
    _ticker->start(int(1000 - (intoSecond < 0 ? intoSecond + 1000 : intoSecond)));
}

QRect TrackerPillView::clockRect() const
{
    // The clock sits left of the minimise button; a label running into it is cut there anyway.
    const int right = _minimise->geometry().left() - 8;
    const int width = std::min(right, 120);
    return QRect(right - width, 0, width, height());
}

void TrackerPillView::setPillState(std::optional<TrackerPillState> state)
{
    if (_state == state)
        return;
    _state = std::move(state);
    update();
    scheduleTick();
}

void TrackerPillView::setTheme(const TrackerTheme& theme)
{
    _theme = theme;
    update();
}

void TrackerPillView::setNow(Instant now)
{
    // A reading given from outside holds the clock there (previews and tests).
    _frozen = true;
    _ticker->stop();
    _now = now;
    update();
}

std::optional<QColor> TrackerPillView::dotColor() const
{
    if (!_state || _state->dot == u"none")
        return std::nullopt;
    const AppTokens& tokens = currentTokens();
    return _state->dot == u"needsYou" ? tokens.colors.warning : trackerPillPrimary(tokens, _theme);
}

QString TrackerPillView::labelText() const
{
    return _state ? _state->label : QStringLiteral("Tracker");
}

QString TrackerPillView::clockText() const
{
    if (!_state || !_state->since)
        return QString();
    return formatTrackerClock(_now.seconds() - _state->since->seconds());
}

void TrackerPillView::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    painter.fillPath(shape, tokens.colors.surfaceRaised);
    painter.setPen(QPen(tokens.colors.separator, 1));
    painter.drawPath(shape);

    double left = 14;
    if (const std::optional<QColor> dot = dotColor()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*dot);
        painter.drawEllipse(QPointF(left + 4, height() / 2.0), 4, 4);
        left += 16;
    }
    const double right = _minimise->geometry().left() - 8;
    const QFont clockFont = AppleTypography::bodySmStyle().toFont();
    const QString clock = clockText();
    // Tabular figures: every character in a cell of the widest digit's width, so nothing shifts.
    const QFontMetricsF clockMetrics(clockFont);
    double cell = 0;
    for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
        cell = std::max(cell, clockMetrics.horizontalAdvance(digit));
    const double clockWidth = clock.isEmpty() ? 0 : cell * clock.size() + 8;
    const QFont labelFont = AppleTypography::bodySmStyle().toFont();
    painter.setFont(labelFont);
    painter.setPen(tokens.colors.label);
    const QRectF labelBox(left, 0, std::max(0.0, right - clockWidth - left), height());
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(labelFont).elidedText(labelText(), Qt::ElideRight, labelBox.width()));
    if (!clock.isEmpty()) {
        painter.setFont(clockFont);
        painter.setPen(tokens.colors.secondaryLabel);
        const double start = right - cell * clock.size();
        for (int i = 0; i < clock.size(); ++i)
            painter.drawText(QRectF(start + i * cell, 0, cell, height()), Qt::AlignCenter, clock.mid(i, 1));
    }
}

void TrackerPillView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressAt = event->position().toPoint();
        _dragging = false;
    }
    QWidget::mousePressEvent(event);
}

void TrackerPillView::mouseMoveEvent(QMouseEvent* event)
{
    if (_pressAt && !_dragging &&
        (event->position().toPoint() - *_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        _dragging = true;
        Q_EMIT dragStarted();
    }
    QWidget::mouseMoveEvent(event);
}

void TrackerPillView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _pressAt && !_dragging && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    _pressAt.reset();
    _dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TrackerPillView::showEvent(QShowEvent* event)
{
    if (!_frozen)
        _now = Clock::instance().now();
    QWidget::showEvent(event);
    scheduleTick();
}

void TrackerPillView::hideEvent(QHideEvent* event)
{
    _ticker->stop();
    QWidget::hideEvent(event);
}

} // namespace tolvik
