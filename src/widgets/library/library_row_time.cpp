#include "widgets/library/library_row_time.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/chat_time_format.h"

#include <QFontMetrics>
#include <QPainter>

namespace tolvik {
namespace {

QFont rowTimeFont()
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

} // namespace

LibraryRowTime::LibraryRowTime(Instant time, Instant now, QWidget* parent) : QWidget(parent)
{
    setTime(time, now);
}

QString LibraryRowTime::textFor(Instant time, Instant now)
{
    return formatRelativeTime(time, now, RelativeTimeStyle::clock);
}

void LibraryRowTime::setTime(Instant time, Instant now)
{
    const QString text = textFor(time, now);
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(_text);
    updateGeometry();
    update();
}

QSize LibraryRowTime::sizeHint() const
{
    const QFontMetrics metrics(rowTimeFont());
    return {metrics.horizontalAdvance(_text), metrics.height()};
}

void LibraryRowTime::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(rowTimeFont());
    painter.setPen(currentTokens().ink(40));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, _text);
}

} // namespace tolvik
