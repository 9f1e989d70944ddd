#include "widgets/chat_list/chat_list_threads.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/threads/inline_threads.h"
#include "widgets/chat_list/chat_list_colors.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tolvik {

namespace {

constexpr int kThreadToggleBox = 22;
constexpr int kThreadToggleGlyph = 16;
constexpr int kThreadTogglePipGap = 4;
constexpr char32_t kThreadToggleCollapsedGlyph = 0xE06F; // chevron-right
constexpr int kChatListThreadRowHeight = 36;
constexpr int kChatListThreadIndent = 56;
constexpr int kSeeAllThreadsHeight = 44;
constexpr int kSeeAllThreadsStart = 36;
constexpr int kSeeAllThreadsEnd = 16;

QFont chatListThreadFont(double size, int weight)
{
    return AppleTypography::role(weight, size).toFont();
}

QString chatListThreadPipText(qint64 count, bool mention)
{
    if (count > 0)
        return count > 99 ? QStringLiteral("99+") : QString::number(count);
    return mention ? QStringLiteral("@") : QString();
}

int chatListThreadPipWidth(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(chatListThreadFont(10, AppleTypography::bold())).horizontalAdvance(text) + 10;
}

// A compact unread pill: the mention tone wins over the plain unread tone.
void paintChatListThreadPip(QPainter& p, const QRectF& box, const QString& text, bool mention)
{
    const AppTokens& tokens = currentTokens();
    p.setPen(Qt::NoPen);
    p.setBrush(mention ? tokens.color(ColorRole::Accent) : tokens.ink(40));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(chatListThreadFont(10, AppleTypography::bold()));
    p.setPen(mention ? tokens.color(ColorRole::OnAccent) : tokens.color(ColorRole::Background));
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

ChatListThreadToggle::ChatListThreadToggle(bool expanded, qint64 count, bool mention, QWidget* parent)
    : QWidget(parent), _expanded(expanded), _count(count), _mention(mention)
{
    setObjectName(QStringLiteral("threadToggle"));
    setToolTip(expanded ? QStringLiteral("Hide threads") : QStringLiteral("Show threads"));
    setAccessibleName(toolTip());
}

void ChatListThreadToggle::setState(bool expanded, qint64 count, bool mention)
{
    if (expanded == _expanded && count == _count && mention == _mention)
        return;
    const QSize before = sizeHint();
    _expanded = expanded;
    _count = count;
    _mention = mention;
    setToolTip(expanded ? QStringLiteral("Hide threads") : QStringLiteral("Show threads"));
    setAccessibleName(toolTip());
    if (sizeHint() != before)
        updateGeometry();
    update();
}

QString ChatListThreadToggle::pipText() const
{
    return chatListThreadPipText(_count, _mention);
}

int ChatListThreadToggle::pipWidth() const
{
    const int w = chatListThreadPipWidth(pipText());
    return w > 0 ? w + kThreadTogglePipGap : 0;
}

QSize ChatListThreadToggle::sizeHint() const
{
    return {pipWidth() + kThreadToggleBox, kThreadToggleBox};
}

void ChatListThreadToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString pip = pipText();
    if (!pip.isEmpty())
        paintChatListThreadPip(p, QRectF(0, 3, chatListThreadPipWidth(pip), kThreadToggleBox - 6), pip, _mention);
    const QRectF box(width() - kThreadToggleBox, 0, kThreadToggleBox, kThreadToggleBox);
    paintAppGlyph(p, box, _expanded ? glyphs::kChevronDown : kThreadToggleCollapsedGlyph, kThreadToggleGlyph,
                  currentTokens().color(ColorRole::TextSecondary));
}

ChatListThreadRow::ChatListThreadRow(ChatRoom thread, QString title, bool active, QWidget* parent)
    : QWidget(parent), _thread(std::move(thread)), _title(std::move(title)), _active(active)
{
    setObjectName(_thread.id);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Open thread ") + _title);
}

void ChatListThreadRow::setThread(ChatRoom thread, QString title, bool active)
{
    if (thread == _thread && title == _title && active == _active)
        return;
    _thread = std::move(thread);
    _title = std::move(title);
    _active = active;
    setObjectName(_thread.id);
    setAccessibleName(QStringLiteral("Open thread ") + _title);
    update();
}

QSize ChatListThreadRow::sizeHint() const
{
    return {320, kChatListThreadRowHeight};
}

void ChatListThreadRow::tap()
{
    // A copy: what opens may reuse this row for another thread.
    const ChatRoom thread = _thread;
    Q_EMIT opened(thread);
}

void ChatListThreadRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void ChatListThreadRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void ChatListThreadRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void ChatListThreadRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF tile = QRectF(rect()).adjusted(8, 1, -8, -1);
    if (_active || _hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(_active ? chatListActiveFill() : tokens.ink(5));
        p.drawRoundedRect(tile, tokens.radii.medium, tokens.radii.medium);
    }
    // The elbow that ties the thread to its room's row.
    p.setPen(QPen(tokens.ink(20), 1.5));
    const double elbowX = kChatListThreadIndent - 20;
    p.drawLine(QPointF(elbowX, 0), QPointF(elbowX, height() / 2.0));
    p.drawLine(QPointF(elbowX, height() / 2.0), QPointF(elbowX + 10, height() / 2.0));

    const bool unread = _thread.unreadCount > 0 || _thread.unreadMentionCount > 0;
    int end = width() - 16;
    const QString pip = chatListThreadPipText(_thread.unreadCount, _thread.unreadMentionCount > 0);
    if (!pip.isEmpty()) {
        const int w = chatListThreadPipWidth(pip);
        paintChatListThreadPip(p, QRectF(end - w, (height() - 16) / 2.0, w, 16), pip,
                               _thread.unreadMentionCount > 0);
        end -= w + 8;
    }
    const QFont font = chatListThreadFont(13, unread ? AppleTypography::semibold() : AppleTypography::regular());
    p.setFont(font);
    p.setPen(tokens.color(unread ? ColorRole::TextPrimary : ColorRole::TextSecondary));
    const QRect text(kChatListThreadIndent, 0, std::max(0, end - kChatListThreadIndent), height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(_title, Qt::ElideRight, text.width()));
}

SeeAllThreadsRow::SeeAllThreadsRow(ChatRoom room, qsizetype count, QWidget* parent)
    : QWidget(parent), _room(std::move(room)), _text(QStringLiteral("See all %1 threads").arg(count))
{
    setObjectName(seeAllThreadsKey(_room.id));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_text);
}

void SeeAllThreadsRow::setRoom(ChatRoom room, qsizetype count)
{
    _room = std::move(room);
    _text = QStringLiteral("See all %1 threads").arg(count);
    setObjectName(seeAllThreadsKey(_room.id));
    setAccessibleName(_text);
    update();
}

QSize SeeAllThreadsRow::sizeHint() const
{
    return {320, kSeeAllThreadsHeight};
}

void SeeAllThreadsRow::tap()
{
    const ChatRoom room = _room;
    Q_EMIT opened(room);
}

void SeeAllThreadsRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void SeeAllThreadsRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(chatListThreadFont(AppFontSizes::caption(), AppleTypography::regular()));
    p.setPen(currentTokens().color(ColorRole::TextPrimary));
    p.drawText(QRect(kSeeAllThreadsStart, 0, std::max(0, width() - kSeeAllThreadsStart - kSeeAllThreadsEnd), height()),
               Qt::AlignLeft | Qt::AlignVCenter, _text);
}

QList<QWidget*> inlineThreadRows(const InlineThreadRowsInput& input, const ChatRoom& room,
                                 const QList<ChatRoom>& threads, QWidget* parent)
{
    QList<QWidget*> rows;
    const InlineThreads picked = inlineThreads(threads, input.expanded, input.needsYou);
    for (const ChatRoom& thread : picked.threads) {
        const QString title = input.title ? input.title(thread) : thread.name.value_or(QString());
        rows << new ChatListThreadRow(thread, title, input.activeId == thread.id, parent);
    }
    if (picked.more)
        rows << new SeeAllThreadsRow(room, threads.size(), parent);
    return rows;
}

} // namespace tolvik
