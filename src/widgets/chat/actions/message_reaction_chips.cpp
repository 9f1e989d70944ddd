#include "widgets/chat/actions/message_reaction_chips.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr double kReactionChipPadX = 8;
constexpr double kReactionChipInnerGap = 4;
constexpr int kReactionChipLongPressMs = 500;

QFont reactionChipEmojiFont(const AppTokens& tokens)
{
    QFont font = tokens.bodyFont;
    font.setPixelSize(14);
    return font;
}

QFont reactionChipCountFont(const AppTokens&)
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

} // namespace

QList<QRectF> flowRects(const QList<double>& widths, double height, double gap, int width)
{
    QList<QRectF> rects;
    double x = 0;
    double y = 0;
    for (const double w : widths) {
        if (x > 0 && x + w > width) {
            x = 0;
            y += height + gap;
        }
        rects.append(QRectF(x, y, w, height));
        x += w + gap;
    }
    return rects;
}

MessageReactionChips::MessageReactionChips(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("messageReactionChips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

MessageReactionChips::~MessageReactionChips()
{
    _longPress.cancel();
}

void MessageReactionChips::setInputs(Inputs inputs)
{
    _in = std::move(inputs);
    updateGeometry();
    update();
}

bool MessageReactionChips::highlights(const QString& emoji) const
{
    return _in.viewerId && _in.reactions.value(emoji).contains(*_in.viewerId);
}

double MessageReactionChips::chipWidth(const QString& emoji, int count) const
{
    const AppTokens& tokens = currentTokens();
    const QFontMetricsF emojiMetrics(reactionChipEmojiFont(tokens));
    const QFontMetricsF countMetrics(reactionChipCountFont(tokens));
    return std::ceil(2 * kReactionChipPadX + emojiMetrics.horizontalAdvance(emoji) + kReactionChipInnerGap
                     + countMetrics.horizontalAdvance(QString::number(count)));
}

QList<QRectF> MessageReactionChips::chipRects(int width) const
{
    QList<double> widths;
    for (auto it = _in.reactions.cbegin(); it != _in.reactions.cend(); ++it)
        widths.append(chipWidth(it.key(), int(it.value().size())));
    return flowRects(widths, kChipHeight, kGap, width);
}

int MessageReactionChips::heightForWidth(int width) const
{
    const QList<QRectF> rects = chipRects(width);
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize MessageReactionChips::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QString MessageReactionChips::emojiAt(QPointF point) const
{
    const QList<QRectF> rects = chipRects(width());
    const QStringList emojis = _in.reactions.keys();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point))
            return emojis[i];
    }
    return {};
}

void MessageReactionChips::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = tokens.color(ColorRole::Accent);
    const QFont emojiFont = reactionChipEmojiFont(tokens);
    const QFont countFont = reactionChipCountFont(tokens);
    const QFontMetricsF emojiMetrics(emojiFont);
    const QList<QRectF> rects = chipRects(width());
    int i = 0;
    for (auto it = _in.reactions.cbegin(); it != _in.reactions.cend(); ++it, ++i) {
        const QRectF chip = rects[i];
        const bool mine = highlights(it.key());
        p.setPen(QPen(mine ? withOpacity(primary, 0.3) : tokens.ink(InkStep::ink10), 1));
        p.setBrush(mine ? withOpacity(primary, 0.1) : tokens.ink(InkStep::ink05));
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), chip.height() / 2, chip.height() / 2);
        const double emojiWidth = emojiMetrics.horizontalAdvance(it.key());
        QRectF emojiRect(chip.left() + kReactionChipPadX, chip.top(), emojiWidth, chip.height());
        p.setFont(emojiFont);
        p.setPen(tokens.color(ColorRole::TextPrimary));
        p.drawText(emojiRect, Qt::AlignVCenter | Qt::AlignLeft, it.key());
        QRectF countRect(emojiRect.right() + kReactionChipInnerGap, chip.top(),
                         chip.right() - kReactionChipPadX - emojiRect.right() - kReactionChipInnerGap + 1, chip.height());
        p.setFont(countFont);
        p.setPen(tokens.color(ColorRole::TextSecondary));
        p.drawText(countRect, Qt::AlignVCenter | Qt::AlignLeft, QString::number(it.value().size()));
    }
}

void MessageReactionChips::mousePressEvent(QMouseEvent* event)
{
    _longPress.cancel();
    _longPressed = false;
    _pressed = event->button() == Qt::LeftButton ? emojiAt(event->position()) : QString();
    if (_pressed.isEmpty())
        return;
    QPointer<MessageReactionChips> self(this);
    _longPress = Scheduler::instance().singleShot(kReactionChipLongPressMs, [self] {
        if (!self || self->_pressed.isEmpty())
            return;
        self->_longPressed = true;
        if (self->_in.detailsOffered)
            Q_EMIT self->detailsRequested();
    });
    event->accept();
}

void MessageReactionChips::mouseReleaseEvent(QMouseEvent* event)
{
    _longPress.cancel();
    const QString pressed = std::exchange(_pressed, QString());
    if (std::exchange(_longPressed, false) || pressed.isEmpty() || event->button() != Qt::LeftButton
        || emojiAt(event->position()) != pressed)
        return;
    event->accept();
    if (_in.toggleOffered)
        Q_EMIT reactionToggled(pressed);
    else if (_in.detailsOffered)
        Q_EMIT detailsRequested();
}

void MessageReactionChips::contextMenuEvent(QContextMenuEvent* event)
{
    if (emojiAt(event->pos()).isEmpty())
        return;
    event->accept();
    if (_in.detailsOffered)
        Q_EMIT detailsRequested();
}

} // namespace tolvik
