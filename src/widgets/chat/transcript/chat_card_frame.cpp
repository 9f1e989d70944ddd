#include "widgets/chat/transcript/chat_card_frame.h"

#include "core/theme/apple_spacing.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {
constexpr int kChatCardFrameTop = 8;
constexpr int kChatCardFrameInset = 12;
} // namespace

ChatCardFrame::ChatCardFrame(QList<QWidget*> children, int spacing, QWidget* parent)
    : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("chat-card-frame"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _column->setContentsMargins(kChatCardFrameInset, kChatCardFrameTop + kChatCardFrameInset, kChatCardFrameInset,
                                kChatCardFrameInset);
    _column->setSpacing(spacing);
    _column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (QWidget* child : children)
        addChild(child);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ChatCardFrame::addChild(QWidget* child)
{
    _column->addWidget(child, 0, Qt::AlignLeft);
}

void ChatCardFrame::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const double border = AppleSpacing::borderWidthThin();
    const double half = border / 2;
    const QRectF box = QRectF(rect()).adjusted(half, kChatCardFrameTop + half, -half, -half);
    const double radius = AppRadii(tokens).radiusXl();
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, tokens.glassFill());
    p.setPen(QPen(tokens.ink(15), border));
    p.drawPath(path);
}

} // namespace tolvik
