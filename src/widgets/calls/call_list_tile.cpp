#include "widgets/calls/call_list_tile.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvik {
namespace {

constexpr int kAvatarSize = 32;
constexpr int kSidePadding = 16;
constexpr int kGap = 12;

} // namespace

CallListTile::CallListTile(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
}

void CallListTile::setContent(CallListAvatar leading, QString title, QString subtitle, QString trailing)
{
    _leading = leading;
    _title = std::move(title);
    _subtitle = std::move(subtitle);
    _trailing = std::move(trailing);
    update();
}

void CallListTile::setTappable(bool tappable)
{
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CallListTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    if (underMouse() && _tappable)
        painter.fillRect(rect(), tokens.ink(5));

    const QRectF disc(kSidePadding, (height() - kAvatarSize) / 2.0, kAvatarSize, kAvatarSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(_leading.color, 0.16));
    painter.drawEllipse(disc);
    if (_leading.icon)
        paintAppGlyph(painter, disc, _leading.icon, 16, _leading.color);

    const int textLeft = kSidePadding + kAvatarSize + kGap;
    int textRight = width() - kSidePadding;
    if (!_trailing.isEmpty()) {
        const QFont meta = AppleTypography::captionStyle().toFont();
        const QFontMetrics metrics(meta);
        const int trailingWidth = metrics.horizontalAdvance(_trailing);
        painter.setFont(meta);
        painter.setPen(tokens.ink(50));
        painter.drawText(QRect(textRight - trailingWidth, 0, trailingWidth, height()), Qt::AlignVCenter, _trailing);
        textRight -= trailingWidth + kGap;
    }
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont titleFont = AppleTypography::bodySmStyle().toFont();
    const QFont subtitleFont = AppleTypography::captionStyle().toFont();
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(tokens.ink(90));
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(tokens.ink(60));
    painter.drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, textWidth));
}

void CallListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

} // namespace tolvik
