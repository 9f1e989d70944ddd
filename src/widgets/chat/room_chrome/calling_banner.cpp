#include "widgets/chat/room_chrome/calling_banner.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kCallingBannerPhoneGlyph = 0xE133; // phone
constexpr int kCallingBannerPadX = 16;
constexpr int kCallingBannerPadY = 8;
constexpr int kCallingBannerIcon = 20;
constexpr int kCallingBannerGap = 8;
constexpr int kCallingBannerSpinner = 16;

QFont callingBannerFont()
{
    return AppleTypography::role(500, 14).toFont();
}

} // namespace

CallingBanner::CallingBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat_calling_banner"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _spinner = new AppSpinner(AppSpinnerSize::sm, this);
    _spinner->setObjectName(QStringLiteral("chat_calling_banner_spinner"));
    _spinner->setColor(currentTokens().color(ColorRole::Accent));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CallingBanner::setRoomName(const QString& name)
{
    if (name == _roomName)
        return;
    _roomName = name;
    setAccessibleName(text());
    update();
}

QString CallingBanner::text() const
{
    return QStringLiteral("Calling ") + _roomName + QStringLiteral("...");
}

QSize CallingBanner::sizeHint() const
{
    const QFontMetrics metrics(callingBannerFont());
    const int line = std::max({kCallingBannerIcon, metrics.height(), 16});
    return {kCallingBannerPadX * 2 + kCallingBannerIcon + kCallingBannerGap + metrics.horizontalAdvance(text()) + 24,
            line + kCallingBannerPadY * 2};
}

void CallingBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _spinner->setGeometry(width() - kCallingBannerPadX - kCallingBannerSpinner,
                          (height() - kCallingBannerSpinner) / 2, kCallingBannerSpinner, kCallingBannerSpinner);
}

void CallingBanner::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _spinner->setColor(currentTokens().color(ColorRole::Accent));
    QWidget::changeEvent(event);
}

void CallingBanner::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const QColor accent = tokens.color(ColorRole::Accent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = accent;
    tint.setAlphaF(0.10);
    painter.fillRect(rect(), tint);

    const QRectF content = QRectF(rect()).adjusted(kCallingBannerPadX, kCallingBannerPadY, -kCallingBannerPadX,
                                                   -kCallingBannerPadY);
    const QRectF icon(content.left(), content.center().y() - kCallingBannerIcon / 2.0, kCallingBannerIcon,
                      kCallingBannerIcon);
    paintAppGlyph(painter, icon, kCallingBannerPhoneGlyph, kCallingBannerIcon, accent);

    const int spinnerSide = kCallingBannerSpinner;
    const QRectF label(icon.right() + kCallingBannerGap, content.top(),
                       content.width() - kCallingBannerIcon - kCallingBannerGap - spinnerSide - kCallingBannerGap,
                       content.height());
    painter.setFont(callingBannerFont());
    painter.setPen(accent);
    const QFontMetrics metrics(painter.font());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, int(label.width())));
}

} // namespace tolvik
