#include "widgets/meetings/meeting_recording_pill.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "floating_window/floating_window_layer.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kRecordingPillHeight = 32;
constexpr double kRecordingPillDot = 8;
constexpr double kRecordingPillInset = 12;
constexpr double kRecordingPillGap = 8;
constexpr double kRecordingPillTitleMax = 260;
constexpr int kRecordingPillTopMargin = 12;
// The stop square and the room it takes at the pill's end (a full-height target).
constexpr double kRecordingPillStop = 10;
constexpr double kRecordingPillStopArea = 28;

QFont recordingPillTitleFont()
{
    QFont font = AppleTypography::bodySmStyle().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont recordingPillClockFont()
{
    return AppleTypography::bodySmStyle().toFont();
}

} // namespace

MeetingRecordingPill::MeetingRecordingPill(QWidget* parent)
    : AppInteraction(parent)
{
    setObjectName(QStringLiteral("meetingRecordingPill"));
    FloatingWindowLayer::make(*this, {Qt::Tool, false});
    setAttribute(Qt::WA_TranslucentBackground);
    setTouchTarget(false);
    setWindowTitle(QStringLiteral("Recording"));
    refresh();
}

MeetingRecordingPill::~MeetingRecordingPill() = default;

void MeetingRecordingPill::setTitle(const QString& title)
{
    if (title == _title)
        return;
    _title = title;
    refresh();
}

void MeetingRecordingPill::setElapsedSeconds(std::optional<qint64> seconds)
{
    if (seconds && *seconds < 0)
        seconds = 0;
    if (seconds == _elapsed)
        return;
    _elapsed = seconds;
    refresh();
}

QString MeetingRecordingPill::clockTextFor(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString MeetingRecordingPill::clockText() const
{
    return _elapsed ? clockTextFor(*_elapsed) : QString();
}

QString MeetingRecordingPill::shownTitle() const
{
    const QString title = _title.trimmed();
    return title.isEmpty() ? QStringLiteral("Recording") : title;
}

void MeetingRecordingPill::refresh()
{
    setAccessibleName(_elapsed ? QStringLiteral("%1, recording for %2").arg(shownTitle(), clockText())
                               : QStringLiteral("%1, recording").arg(shownTitle()));
    setAccessibleDescription(QStringLiteral("Click to open the meeting; the square at the end stops the recording"));
    const QSize wanted = sizeHint();
    if (isWindow() && size() != wanted) {
        resize(wanted);
        if (isVisible())
            placeOnScreen();
    }
    updateGeometry();
    update();
}

void MeetingRecordingPill::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center().x() - width() / 2, area.top() + kRecordingPillTopMargin);
}

QSize MeetingRecordingPill::contentSize() const
{
    const double title =
        std::min(kRecordingPillTitleMax, QFontMetricsF(recordingPillTitleFont()).horizontalAdvance(shownTitle()));
    const QString clock = clockText();
    const double clockWidth =
        clock.isEmpty() ? 0 : kRecordingPillGap + QFontMetricsF(recordingPillClockFont()).horizontalAdvance(clock);
    const double width =
        kRecordingPillInset * 2 + kRecordingPillDot + kRecordingPillGap + title + clockWidth + kRecordingPillStopArea;
    return QSize(int(std::ceil(width)), int(kRecordingPillHeight));
}

void MeetingRecordingPill::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
    painter.fillPath(pill, tokens.color(ColorRole::RaisedSurface));
    if (state.hovered || state.pressed)
        painter.fillPath(pill, tokens.ink(InkStep::ink08));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(pill);

    const QRectF dot(box.left() + kRecordingPillInset, box.center().y() - kRecordingPillDot / 2, kRecordingPillDot,
                     kRecordingPillDot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.color(ColorRole::Error));
    painter.drawEllipse(dot);

    const QString clock = clockText();
    const double clockWidth = clock.isEmpty() ? 0 : QFontMetricsF(recordingPillClockFont()).horizontalAdvance(clock);
    const double right = box.right() - kRecordingPillInset - kRecordingPillStopArea;
    const QRectF titleBox(dot.right() + kRecordingPillGap, box.top(),
                          std::max(0.0, right - clockWidth - (clock.isEmpty() ? 0 : kRecordingPillGap) - dot.right() -
                                            kRecordingPillGap),
                          box.height());
    painter.setFont(recordingPillTitleFont());
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(recordingPillTitleFont()).elidedText(shownTitle(), Qt::ElideRight, titleBox.width()));
    if (!clock.isEmpty()) {
        painter.setFont(recordingPillClockFont());
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(right - clockWidth, box.top(), clockWidth, box.height()), Qt::AlignVCenter | Qt::AlignRight,
                         clock);
    }

    const QRectF stop = stopArea().translated(box.topLeft() - contentRect().topLeft());
    const QRectF square(stop.center().x() - kRecordingPillStop / 2, stop.center().y() - kRecordingPillStop / 2,
                        kRecordingPillStop, kRecordingPillStop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.color(_stopPressed ? ColorRole::Error : ColorRole::TextPrimary));
    painter.drawRoundedRect(square, 2, 2);
}

QRectF MeetingRecordingPill::stopArea() const
{
    const QRectF box = contentRect();
    return QRectF(box.right() - kRecordingPillInset / 2 - kRecordingPillStopArea, box.top(), kRecordingPillStopArea,
                  box.height());
}

void MeetingRecordingPill::mousePressEvent(QMouseEvent* event)
{
    // A press on the stop square is the square's alone: the pill itself is not pressed.
    _stopPressed = event->button() == Qt::LeftButton && stopArea().contains(event->position());
    if (!_stopPressed) {
        AppInteraction::mousePressEvent(event);
        return;
    }
    event->accept();
    update();
}

void MeetingRecordingPill::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_stopPressed || event->button() != Qt::LeftButton) {
        AppInteraction::mouseReleaseEvent(event);
        return;
    }
    _stopPressed = false;
    event->accept();
    update();
    if (stopArea().contains(event->position()))
        Q_EMIT stopTapped();
}

} // namespace tolvik
