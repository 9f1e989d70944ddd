#include "widgets/cycles/cycle_progress_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/cycle_progress_track.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kCycleBarPercentWidth = 40;
constexpr int kCycleBarPercentGap = 12;
constexpr int kCycleBarLineGap = 6;

QFont cycleBarCaptionFont()
{
    return AppleTypography::captionStyle().toFont();
}

int cycleBarRowHeight()
{
    return std::max(6, int(QFontMetricsF(cycleBarCaptionFont()).height() + 0.5));
}

// Every figure in a cell of the widest figure's width, right-aligned in `box`.
void cycleBarDrawTabular(QPainter& painter, const QRectF& box, const QString& text)
{
    const QFontMetricsF fm(painter.font());
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c)
        cell = std::max(cell, fm.horizontalAdvance(QChar::fromLatin1(c)));
    double x = box.right();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar ch = text.at(i);
        const double w = ch.isDigit() ? cell : fm.horizontalAdvance(ch);
        x -= w;
        painter.drawText(QRectF(x, box.top(), w, box.height()), Qt::AlignCenter, QString(ch));
    }
}

} // namespace

CycleProgressBar::CycleProgressBar(CycleProgress progress, QWidget* parent)
    : QWidget(parent), _progress(progress), _track(new CycleProgressTrack(progress.percentComplete, this))
{
    setObjectName(QStringLiteral("cycleProgressBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(percentText() + QStringLiteral(", ") + caption().text());
}

void CycleProgressBar::setProgress(const CycleProgress& progress)
{
    if (progress == _progress)
        return;
    _progress = progress;
    _track->setPercentage(progress.percentComplete);
    setAccessibleName(percentText() + QStringLiteral(", ") + caption().text());
    update();
}

QString CycleProgressBar::percentText() const
{
    return cyclePercentText(_progress.percentComplete);
}

CycleProgressCaption CycleProgressBar::caption() const
{
    return cycleProgressCaption(_progress);
}

QSize CycleProgressBar::sizeHint() const
{
    return {320, cycleBarRowHeight() * 2 + kCycleBarLineGap};
}

QSize CycleProgressBar::minimumSizeHint() const
{
    return {kCycleBarPercentWidth + kCycleBarPercentGap + 24, sizeHint().height()};
}

void CycleProgressBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme change reaches every widget as a new palette: the texts take its inks.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        update();
}

void CycleProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTrack();
}

void CycleProgressBar::placeTrack()
{
    const int row = cycleBarRowHeight();
    const int trackWidth = std::max(0, width() - kCycleBarPercentGap - kCycleBarPercentWidth);
    _track->setGeometry(0, (row - _track->height()) / 2, trackWidth, _track->height());
}

void CycleProgressBar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(cycleBarCaptionFont());
    const int row = cycleBarRowHeight();
    painter.setPen(tokens.ink(InkStep::ink50));
    cycleBarDrawTabular(painter, QRectF(width() - kCycleBarPercentWidth, 0, kCycleBarPercentWidth, row), percentText());

    const CycleProgressCaption line = caption();
    const QFontMetricsF fm(painter.font());
    const QRectF lineBox(0, row + kCycleBarLineGap, width(), row);
    const QString counts = fm.elidedText(line.counts, Qt::ElideRight, lineBox.width());
    painter.setPen(tokens.ink(InkStep::ink40));
    painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, counts);
    if (!line.awaiting.isEmpty() && counts == line.counts) {
        const double used = fm.horizontalAdvance(line.counts);
        const QRectF rest(used, lineBox.top(), std::max(0.0, lineBox.width() - used), row);
        painter.setPen(tokens.ink(InkStep::ink50));
        painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fm.elidedText(line.awaiting, Qt::ElideRight, rest.width()));
    }
}

} // namespace tolvik
