#include "widgets/chat/transcript/message_list_skeleton.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/while_shown.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <random>

namespace tolvik {

namespace {

struct SkeletonRowShape
{
    bool own;
    double share;
    int lines;
};

constexpr std::array<SkeletonRowShape, MessageListSkeleton::kRows> kSkeletonRowShapes{{
    {false, 0.55, 1},
    {false, 0.70, 2},
    {true, 0.45, 1},
    {false, 0.65, 1},
    {true, 0.55, 2},
    {false, 0.50, 1},
    {true, 0.40, 1},
    {false, 0.75, 3},
}};

constexpr int kSkeletonSide = 12;
constexpr int kSkeletonTop = 8;
constexpr int kSkeletonRowPad = 4;
constexpr int kSkeletonBubblePadX = 12;
constexpr int kSkeletonBubblePadY = 10;
constexpr int kSkeletonLine = 10;
constexpr int kSkeletonLineGap = 6;

int skeletonBubbleHeight(int lines)
{
    return 2 * kSkeletonBubblePadY + lines * kSkeletonLine + (lines - 1) * kSkeletonLineGap;
}

QColor skeletonBlend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

MessageListSkeleton::MessageListSkeleton(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messageListAnimatedSkeleton"));
    _animation = new QVariantAnimation(this);
    // 0 to 1 and back again, for as long as it is shown.
    _animation->setKeyValueAt(0.0, 0.0);
    _animation->setKeyValueAt(0.5, 1.0);
    _animation->setKeyValueAt(1.0, 0.0);
    _animation->setDuration(2 * kPulseMs);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _value = value.toDouble();
        update();
    });
    // The transcript hides it once messages are there.
    new WhileShown(this, _animation);
}

bool MessageListSkeleton::ownRow(int row)
{
    return kSkeletonRowShapes[std::size_t(row)].own;
}

int MessageListSkeleton::lineCount(int row)
{
    return kSkeletonRowShapes[std::size_t(row)].lines;
}

int MessageListSkeleton::bubbleWidth(int row, int windowWidth)
{
    return std::min(kMaxBubble, int(windowWidth * kSkeletonRowShapes[std::size_t(row)].share));
}

double MessageListSkeleton::lastLineShare(int row)
{
    const int last = lineCount(row) - 1;
    std::mt19937 generator(std::uint32_t(last + 7 * row));
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    return 0.5 + 0.3 * fraction(generator);
}

int MessageListSkeleton::windowWidth() const
{
    return window() ? window()->width() : width();
}

QRect MessageListSkeleton::bubbleRect(int row, int windowWidth) const
{
    int y = kSkeletonTop;
    for (int r = 0; r < row; ++r)
        y += 2 * kSkeletonRowPad + skeletonBubbleHeight(lineCount(r));
    const int w = bubbleWidth(row, windowWidth);
    const int x = ownRow(row) ? width() - kSkeletonSide - w : kSkeletonSide;
    return {x, y + kSkeletonRowPad, w, skeletonBubbleHeight(lineCount(row))};
}

QColor MessageListSkeleton::fillAt(double value) const
{
    const AppTokens& tokens = currentTokens();
    return skeletonBlend(tokens.ink(InkStep::ink08), tokens.ink(InkStep::ink12), value);
}

QSize MessageListSkeleton::sizeHint() const
{
    const QRect last = bubbleRect(kRows - 1, windowWidth());
    return {width(), last.bottom() + 1 + kSkeletonRowPad + kSkeletonTop};
}

void MessageListSkeleton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor fill = fillAt(_value);
    QColor lineFill = fill;
    lineFill.setAlphaF(fill.alphaF() * 0.6f);
    const int window = windowWidth();
    for (int row = 0; row < kRows; ++row) {
        const QRect bubble = bubbleRect(row, window);
        painter.setBrush(fill);
        painter.drawRoundedRect(bubble, 12, 12);
        const int inner = bubble.width() - 2 * kSkeletonBubblePadX;
        int y = bubble.top() + kSkeletonBubblePadY;
        const int lines = lineCount(row);
        painter.setBrush(lineFill);
        for (int line = 0; line < lines; ++line) {
            const int w = line == lines - 1 ? int(inner * lastLineShare(row)) : inner;
            painter.drawRoundedRect(QRect(bubble.left() + kSkeletonBubblePadX, y, w, kSkeletonLine), 4, 4);
            y += kSkeletonLine + kSkeletonLineGap;
        }
    }
}

} // namespace tolvik
