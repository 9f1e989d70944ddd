#include "widgets/chat/room_chrome/chat_drop_overlay.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tolvik {

namespace {

constexpr char32_t kChatDropGlyph = 0xE19E; // upload
constexpr double kChatDropInset = 24;
constexpr double kChatDropRadius = 24;
constexpr double kChatDropStroke = 2.5;
constexpr double kChatDropDash = 12;
constexpr double kChatDropGap = 8;

} // namespace

ChatDropOverlay::ChatDropOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatDropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(kFadeMs);
    _fade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _opacity = value.toDouble();
        update();
    });
    connect(_fade, &QVariantAnimation::finished, this, [this] {
        if (!_dragging)
            hide();
    });
    hide();
}

void ChatDropOverlay::setDragging(bool dragging)
{
    if (dragging == _dragging)
        return;
    _dragging = dragging;
    // Never in the way once the drag is over, even while it fades.
    setAttribute(Qt::WA_TransparentForMouseEvents, !dragging);
    if (dragging) {
        show();
        raise();
    }
    _fade->stop();
    _fade->setStartValue(_opacity);
    _fade->setEndValue(dragging ? 1.0 : 0.0);
    _fade->start();
}

void ChatDropOverlay::settle()
{
    _fade->stop();
    _opacity = _dragging ? 1.0 : 0.0;
    setVisible(_dragging);
    update();
}

void ChatDropOverlay::paintEvent(QPaintEvent*)
{
    if (_opacity <= 0)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    QColor veil = tokens.isDark() ? QColor(0, 0, 0) : tokens.color(ColorRole::Background);
    veil.setAlphaF(tokens.isDark() ? 0.70F : 0.85F);
    painter.fillRect(rect(), veil);

    const QColor primary = tokens.color(ColorRole::Accent);
    const QRectF frame = QRectF(rect()).adjusted(kChatDropInset, kChatDropInset, -kChatDropInset, -kChatDropInset);
    if (frame.width() > 0 && frame.height() > 0) {
        QPen pen(primary, kChatDropStroke);
        pen.setDashPattern({kChatDropDash / kChatDropStroke, kChatDropGap / kChatDropStroke});
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, kChatDropRadius, kChatDropRadius);
    }

    const TextTheme& text = ThemeController::instance().theme().textTheme;
    QFont icon(ThemeFonts::iconFamily());
    icon.setPixelSize(64);
    QFont headline = text.headlineSmall.toFont();
    headline.setWeight(QFont::DemiBold);
    const QFont body = text.bodyMedium.toFont();
    const QFontMetricsF headlineMetrics(headline);
    const QFontMetricsF bodyMetrics(body);
    const double height = 64 + 20 + headlineMetrics.height() + 8 + bodyMetrics.height();
    double y = rect().center().y() - height / 2;

    painter.setPen(primary);
    painter.setFont(icon);
    painter.drawText(QRectF(0, y, width(), 64), Qt::AlignCenter, QString::fromUcs4(&kChatDropGlyph, 1));
    y += 64 + 20;
    painter.setPen(tokens.ink(90));
    painter.setFont(headline);
    painter.drawText(QRectF(0, y, width(), headlineMetrics.height()), Qt::AlignCenter, QStringLiteral("Drag file here"));
    y += headlineMetrics.height() + 8;
    painter.setPen(tokens.ink(50));
    painter.setFont(body);
    painter.drawText(QRectF(0, y, width(), bodyMetrics.height()), Qt::AlignCenter,
                     QStringLiteral("Release to add to chat"));
}

} // namespace tolvik
