#include "widgets/calls/meeting_row_summary.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/calls/meeting_date_badge.h"

#include <QFontMetrics>

#include <algorithm>
#include <QPainter>

namespace tolvik {
namespace {

constexpr int kMeetingSummaryInset = 12;

} // namespace

QString meetingRowSummaryTimeLine(const MeetingRowSummaryInputs& in)
{
    QString line = formatDate(in.start, QStringLiteral("MMMEd")) + QStringLiteral(", ")
        + formatDate(in.start, QStringLiteral("jm"));
    if (in.end)
        line += QStringLiteral(" - ") + formatDate(*in.end, QStringLiteral("jm"));
    if (in.service && !in.service->isEmpty())
        line += QStringLiteral(" · ") + *in.service;
    return line;
}

QString meetingRowSummaryBouncedLine(int bouncedInvites)
{
    if (bouncedInvites <= 0)
        return QString();
    if (bouncedInvites == 1)
        return QStringLiteral("1 invite bounced");
    return QString::number(bouncedInvites) + QStringLiteral(" invites bounced");
}

MeetingRowSummary::MeetingRowSummary(MeetingRowSummaryInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-row-summary"));
    _badge = new MeetingDateBadge(toLocalDateTime(_inputs.start).date(), this);
    _badge->move(kMeetingSummaryInset, kMeetingSummaryInset);
}

QSize MeetingRowSummary::sizeHint() const
{
    const QFontMetrics metrics(currentTokens().bodyFont);
    const int lines = meetingRowSummaryBouncedLine(_inputs.bouncedInvites).isEmpty() ? 2 : 3;
    return {360, 2 * kMeetingSummaryInset + std::max(_badge->height(), lines * (metrics.height() + 4))};
}

void MeetingRowSummary::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont titleFont = tokens.bodyFont;
    titleFont.setWeight(QFont::DemiBold);
    QFont captionFont = tokens.bodyFont;
    // The caption is 12 to the body's 14, whichever unit the body's size is in.
    if (captionFont.pixelSize() > 0)
        captionFont.setPixelSize(qRound(captionFont.pixelSize() * 12.0 / 14.0));
    else
        captionFont.setPointSizeF(captionFont.pointSizeF() * 12.0 / 14.0);
    const int inset = kMeetingSummaryInset;
    const int left = _badge->geometry().right() + 1 + inset; // the texts follow the date badge
    const int width = qMax(0, this->width() - left - inset);
    int y = inset;
    const auto line = [&](const QFont& font, const QColor& color, const QString& text, int maxLines) {
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        const int height = metrics.height() * maxLines;
        const QString shown = maxLines == 1 ? metrics.elidedText(text, Qt::ElideRight, width) : text;
        painter.drawText(QRect(left, y, width, height), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
        y += height + 4;
    };
    line(titleFont, tokens.ink(90), _inputs.title, 2);
    line(captionFont, tokens.ink(60), meetingRowSummaryTimeLine(_inputs), 1);
    const QString bounced = meetingRowSummaryBouncedLine(_inputs.bouncedInvites);
    if (!bounced.isEmpty())
        line(captionFont, tokens.colors.warning, QStringLiteral("⚠ ") + bounced, 1);
}

} // namespace tolvik
