#include "widgets/call_log/calls_with_person_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/locale_format.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kWithPersonPhone = 0xE133;   // phone
constexpr char32_t kWithPersonMissed = 0xE137;  // phone-missed
constexpr char32_t kWithPersonMeeting = 0xE063; // calendar
constexpr int kWithPersonRowHeight = 40;

QFont withPersonFont(const TextStyle& base, std::optional<double> size = std::nullopt)
{
    TextStyle style = base;
    if (size)
        style.size = *size;
    return style.toFont();
}

// One painted row: icon, title and detail; a click opens the room when there is one.
class CallWithPersonRow : public QWidget
{
public:
    CallWithPersonRow(CallWithPersonLine line, std::optional<QString> roomId,
                      std::function<void(const QString&)> openRoom, QWidget* parent)
        : QWidget(parent), _line(std::move(line)), _roomId(std::move(roomId)), _openRoom(std::move(openRoom))
    {
        setObjectName(QStringLiteral("call-with-person-row"));
        setFixedHeight(kWithPersonRowHeight);
        setAttribute(Qt::WA_Hover);
        if (_roomId)
            setCursor(Qt::PointingHandCursor);
        setAccessibleName(_line.title + QStringLiteral(", ") + _line.detail);
    }
    const CallWithPersonLine& line() const { return _line; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_roomId && underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
        }
        const QColor iconColor = _line.missed ? tokens.color(ColorRole::Error) : tokens.ink(50);
        paintAppGlyph(painter, QRectF(8, (height() - 16) / 2.0, 16, 16), _line.icon, 16, iconColor);
        const QRectF text(32, 4, width() - 40, height() - 8);
        const QFont titleFont = withPersonFont(AppleTypography::bodyStyle(), 12);
        painter.setFont(titleFont);
        painter.setPen(tokens.ink(90));
        const QFontMetrics titleMetrics(titleFont);
        painter.drawText(QRectF(text.left(), text.top(), text.width(), titleMetrics.height()), Qt::AlignLeft,
                         titleMetrics.elidedText(_line.title, Qt::ElideRight, int(text.width())));
        const QFont detailFont = withPersonFont(AppleTypography::captionStyle());
        painter.setFont(detailFont);
        painter.setPen(tokens.ink(50));
        painter.drawText(QRectF(text.left(), text.top() + titleMetrics.height(), text.width(), text.height()),
                         Qt::AlignLeft, _line.detail);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _roomId && _openRoom)
            _openRoom(*_roomId);
    }

private:
    CallWithPersonLine _line;
    std::optional<QString> _roomId;
    std::function<void(const QString&)> _openRoom;
};

} // namespace

QString calendarShortDuration(qint64 seconds)
{
    const qint64 minutes = qint64(std::llround(double(seconds) / 60.0));
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'))
         + QLatin1Char('m');
}

CallWithPersonLine callWithPersonLine(const CallHistory& entry)
{
    CallWithPersonLine line;
    line.missed = entry.status == QLatin1String("missed") || entry.status == QLatin1String("declined");
    line.icon = entry.meeting ? kWithPersonMeeting : line.missed ? kWithPersonMissed : kWithPersonPhone;
    if (entry.meeting && entry.title)
        line.title = entry.meeting->title;
    else
        line.title = line.missed ? QStringLiteral("Missed call") : QStringLiteral("Call");
    line.detail = formatDate(entry.startedAt.value_or(entry.createdAt), QStringLiteral("dMMM"));
    if (entry.durationSeconds.value_or(0) >= 1)
        line.detail += QStringLiteral(" · ") + calendarShortDuration(*entry.durationSeconds);
    return line;
}

CallsWithPersonSection::CallsWithPersonSection(QString userId, std::function<void(const QString& roomId)> openRoom,
                                               QWidget* parent)
    : QWidget(parent), _userId(std::move(userId)), _openRoom(std::move(openRoom))
{
    setObjectName(QStringLiteral("calls-with-person"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->addWidget(new AppSpinner(AppSpinnerSize::sm, this), 0, Qt::AlignLeft);
}

void CallsWithPersonSection::clearBody()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _rows.clear();
    _state = nullptr;
}

void CallsWithPersonSection::setFailed()
{
    clearBody();
    _shown.clear();
    showState(QStringLiteral("Couldn't load calls."));
}

void CallsWithPersonSection::showState(const QString& text)
{
    _state = new QLabel(text, this);
    _state->setFont(withPersonFont(AppleTypography::captionStyle()));
    QPalette palette = _state->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(50));
    _state->setPalette(palette);
    _column->addWidget(_state);
}

void CallsWithPersonSection::setEntries(const QList<CallHistory>& entries)
{
    clearBody();
    _shown.clear();
    for (const CallHistory& entry : entries) {
        if (_shown.size() == kShown)
            break;
        if (callInvolves(entry, _userId))
            _shown.append(entry);
    }
    if (_shown.isEmpty()) {
        showState(QStringLiteral("No calls or meetings yet."));
        return;
    }
    for (const CallHistory& entry : _shown) {
        const std::optional<QString> room = entry.chatRoomId && !entry.chatRoomId->isEmpty() ? entry.chatRoomId : std::nullopt;
        auto* row = new CallWithPersonRow(callWithPersonLine(entry), room, _openRoom, this);
        _rows.append(row);
        _column->addWidget(row);
    }
}

QString CallsWithPersonSection::stateText() const
{
    return _state ? _state->text() : QString();
}

} // namespace tolvik
