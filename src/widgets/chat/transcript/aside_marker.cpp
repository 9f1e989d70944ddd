#include "widgets/chat/transcript/aside_marker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {
namespace aside_marker_detail {

constexpr int kLead = 40;
constexpr int kOuterY = 8;
constexpr int kInsetX = 10;
constexpr int kInsetY = 4;
constexpr int kLockSize = 12;
constexpr int kLockGap = 6;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

QFont asideMarkerFont()
{
    return AppleTypography::captionStyle().toFont();
}

} // namespace aside_marker_detail

AsideMarker::AsideMarker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aside-marker"));
    setAccessibleName(text());
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

QRect AsideMarker::textRect(int pillWidth) const
{
    using namespace aside_marker_detail;
    const int room = std::max(1, pillWidth - 2 * kInsetX - kLockSize - kLockGap);
    return QFontMetrics(asideMarkerFont()).boundingRect(QRect(0, 0, room, 10000), kTextFlags, text());
}

QRect AsideMarker::pillRect(int width) const
{
    using namespace aside_marker_detail;
    const int widest = std::max(1, width - kLead);
    const QRect oneLine = textRect(100000);
    const int natural = oneLine.width() + 2 * kInsetX + kLockSize + kLockGap;
    const int pillWidth = std::min(widest, natural);
    const QRect textBox = textRect(pillWidth);
    const int height = std::max(kLockSize, textBox.height()) + 2 * kInsetY;
    return {kLead, kOuterY, pillWidth, height};
}

int AsideMarker::heightForWidth(int width) const
{
    return pillRect(width).height() + 2 * aside_marker_detail::kOuterY;
}

QSize AsideMarker::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

void AsideMarker::paintEvent(QPaintEvent*)
{
    using namespace aside_marker_detail;
    const AppTokens& tokens = currentTokens();
    const QRect pill = pillRect(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, tokens.ink(8));
    p.setPen(QPen(tokens.ink(20), 1));
    p.drawPath(path);
    const QColor ink = tokens.ink(70);
    const QRectF lock(pill.left() + kInsetX, pill.center().y() - kLockSize / 2.0, kLockSize, kLockSize);
    paintAppGlyph(p, lock, glyphs::kLock, kLockSize, ink);
    const QRect textBox = textRect(pill.width());
    p.setFont(asideMarkerFont());
    p.setPen(ink);
    p.drawText(QRect(int(lock.right()) + kLockGap, pill.top() + kInsetY, textBox.width() + 1,
                     pill.height() - 2 * kInsetY),
               kTextFlags, text());
}

void AsideMarker::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(pillRect(width()).contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void AsideMarker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pillRect(width()).contains(event->position().toPoint()))
        return;
    Q_EMIT tapped();
}

} // namespace tolvik
