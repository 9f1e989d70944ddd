#include "widgets/calls/meeting_date_badge.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

MeetingDateBadge::MeetingDateBadge(QDate date, QWidget* parent) : QWidget(parent), _date(date)
{
    setObjectName(QStringLiteral("meetingDateBadge"));
    setFixedSize(44, 48);
    setAccessibleName(QLocale().toString(_date, QLocale::LongFormat));
}

void MeetingDateBadge::setDate(QDate date)
{
    if (_date == date)
        return;
    _date = date;
    setAccessibleName(QLocale().toString(_date, QLocale::LongFormat));
    update();
}

QString MeetingDateBadge::monthText() const
{
    return QLocale().toString(_date, QStringLiteral("MMM")).toUpper();
}

QString MeetingDateBadge::dayText() const
{
    return _date.isValid() ? QString::number(_date.day()) : QString();
}

void MeetingDateBadge::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const QColor primary = tokens.colors.mePrimary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(box, withOpacity(primary, 0.12));
    painter.setPen(primary);
    QFont month = typeRole(tokens.typography, 700, 10).toFont();
    QFont day = AppleTypography::titleStyle().toFont();
    day.setBold(true);
    const QFontMetricsF monthMetrics(month);
    const QFontMetricsF dayMetrics(day);
    const double total = monthMetrics.height() + dayMetrics.height();
    const double top = (height() - total) / 2;
    painter.setFont(month);
    painter.drawText(QRectF(0, top, width(), monthMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, monthText());
    painter.setFont(day);
    painter.drawText(QRectF(0, top + monthMetrics.height(), width(), dayMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, dayText());
}

} // namespace tolvik
