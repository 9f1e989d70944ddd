#include "widgets/chat/transcript/message_bubble.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/media/image_message_content.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kHoverTimeWidth = 32;
constexpr int kImageMoreSize = 32;
constexpr int kImageMoreInset = 6;
constexpr char32_t kImageMoreGlyph = 0xE0B6; // ellipsis
constexpr int kHoverTimeHeight = 14;
constexpr double kHoverBarLift = 16;
const char* const kHoverBarMessageId = "messageId";
const char* const kHoverBarOwner = "hoverOwner";

// The row's time of day in the gutter; the pointer passes through it.
class MessageHoverTime : public QWidget
{
public:
    MessageHoverTime(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
    {
        setObjectName(QStringLiteral("message_row_hover_time"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(text);
        setFixedSize(kHoverTimeWidth, kHoverTimeHeight);
    }
    const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens t = currentTokens();
        QPainter p(this);
        QFont f = AppleTypography::role(AppleTypography::regular(), 10).toFont();
        p.setFont(f);
        p.setPen(t.ink(InkStep::ink30));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignTop, _text);
    }

private:
    QString _text;
};

// The round "More" button over a picture: a white mark on black at 54 %.
class ImageMoreButton : public QWidget
{
public:
    ImageMoreButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("message_image_more"));
        setAccessibleName(QStringLiteral("More"));
        setToolTip(QStringLiteral("More"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kImageMoreSize, kImageMoreSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.54 * 255)));
        p.drawEllipse(QRectF(rect()));
        paintAppGlyph(p, QRectF(rect()), kImageMoreGlyph, 20, QColor(Qt::white));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QRectF MessageBubble::singleImageRect() const
{
    const ChatMessage& m = _in.message;
    if (m.messageType != MessageType::image || m.fileUrl.value_or(QString()).isEmpty() || _in.albumMessages.size() > 1)
        return {};
    ensureLayout();
    const auto* image = dynamic_cast<const ImageMessageContent*>(_content.get());
    if (!image || !image->sizedImage())
        return {};
    return image->mediaRect().translated(_contentRect.topLeft() + QPointF(swipeOffset(), 0));
}

void MessageBubble::syncImageMoreButton(std::optional<QPointF> pointer)
{
    // Wide windows only, on a picture that has its file, in a row that offers actions.
    QRectF image;
    if (pointer && !_drawsNothing && !isCompact() && offersActions() && _ctx->callbacks.openOptions)
        image = singleImageRect();
    const bool hovered = !image.isEmpty() && image.contains(*pointer);
    if (!hovered) {
        if (_imageMore) {
            _imageMore->hide();
            _imageMore->deleteLater();
            _imageMore = nullptr;
        }
        return;
    }
    if (!_imageMore) {
        QPointer<MessageBubble> self(this);
        _imageMore = new ImageMoreButton(
            [self] {
                // The sheet stands where a long press or right click last was.
                if (self && self->offersActions() && self->_ctx->callbacks.openOptions)
                    self->_ctx->callbacks.openOptions(self->_in.message, self->_optionsAnchor);
            },
            this);
        _imageMore->show();
    }
    _imageMore->move(int(image.right()) - kImageMoreInset - kImageMoreSize, int(image.top()) + kImageMoreInset);
    _imageMore->raise();
}

bool MessageBubble::rowMenuOpen() const
{
    // Showing the menu's panel may tell the row the pointer left before the
    // menu reports itself open: the bar must outlive that.
    return _rowMenuOpen || (_hoverBar && _hoverBar->menu() && _hoverBar->menu()->isOpen());
}

MessageHoverBar* MessageBubble::hoverBar() const
{
    return _hoverBar.data();
}

void MessageBubble::dropHoverOverlays()
{
    // Later: a menu row may be closing the bar's menu right now.
    if (_hoverBar) {
        _hoverBar->hide();
        _hoverBar->deleteLater();
        _hoverBar = nullptr;
    }
    unwatchHoverBarHost();
    if (_hoverTime) {
        _hoverTime->hide();
        _hoverTime->deleteLater();
        _hoverTime = nullptr;
    }
}

QWidget* MessageBubble::hoverBarHost() const
{
    // Over the transcript's viewport the bar may stand above its row, over
    // the row before, instead of being clipped to its own row.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return w;
        if (w->isWindow())
            break;
    }
    return const_cast<MessageBubble*>(this);
}

void MessageBubble::watchHoverBarHost(QWidget* host)
{
    unwatchHoverBarHost();
    if (host == this)
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _hoverWatched.append(w);
        if (w == host)
            break;
    }
}

void MessageBubble::unwatchHoverBarHost()
{
    for (const QPointer<QWidget>& w : std::as_const(_hoverWatched))
        if (w)
            w->removeEventFilter(this);
    _hoverWatched.clear();
}

bool MessageBubble::watchesForHoverBar(QObject* watched, QEvent* event)
{
    if (!_hoverBar || _hoverWatched.isEmpty())
        return false;
    const bool watchedOne = std::any_of(_hoverWatched.cbegin(), _hoverWatched.cend(),
                                        [watched](const QPointer<QWidget>& w) { return w == watched; });
    if (!watchedOne)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: {
        // Scrolling moves the row, and the bar with the viewport's pixels,
        // perhaps after the row: place it now and once the scroll is done.
        placeHoverOverlays();
        QPointer<MessageBubble> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->placeHoverOverlays(); }, Qt::QueuedConnection);
        break;
    }
    case QEvent::ChildAdded:
        // Rows made later are stacked above the bar.
        if (watched == _hoverBar->parentWidget())
            QMetaObject::invokeMethod(
                _hoverBar, [bar = _hoverBar] { if (bar) bar->raise(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}

void MessageBubble::pointerLeftRowOrBar(bool fromBar)
{
    if (!_hovered)
        return;
    const bool apart = _hoverBar && _hoverBar->parentWidget() != this;
    if (!fromBar && !apart) {
        _hovered = false;
        syncHoverOverlays();
        update();
        return;
    }
    // From the row onto its bar, or from the bar back onto the row: still
    // hovered. The widget entered hears of it right after this leave.
    QPointer<MessageBubble> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->_hovered || self->underMouse() || (self->_hoverBar && self->_hoverBar->underMouse()))
                return;
            self->_hovered = false;
            self->syncHoverOverlays();
            self->update();
        },
        Qt::QueuedConnection);
}

void MessageBubble::syncHoverOverlays(bool rebuild)
{
    const bool show = !_drawsNothing && showsHover();
    QWidget* host = hoverBarHost();
    if (_hoverBar && _hoverBar->parentWidget() != host) {
        // The row moved to another transcript: its bar goes with the old one.
        _rowMenuOpen = false;
        dropHoverOverlays();
    }
    if (rebuild && _hoverBar) {
        const bool sameMessage = _hoverBar->property(kHoverBarMessageId).toString() == _in.message.id;
        // An open menu stays over its own message; another message's bar goes with its menu.
        if (!sameMessage) {
            _rowMenuOpen = false;
            dropHoverOverlays();
        } else if (!rowMenuOpen()) {
            dropHoverOverlays();
        }
    }
    if (!show) {
        dropHoverOverlays();
        return;
    }
    if (!_in.showAvatar && !_hoverTime) {
        _hoverTime = new MessageHoverTime(messageHoverTimeText(_in.message.createdAt), this);
        _hoverTime->show();
    } else if (_in.showAvatar && _hoverTime) {
        _hoverTime->deleteLater();
        _hoverTime = nullptr;
    }
    if (!_hoverBar && _ctx->callbacks.messageActions) {
        // One bar per transcript: another row's bar goes unless its menu is open.
        for (auto* other : host->findChildren<MessageHoverBar*>(Qt::FindDirectChildrenOnly)) {
            // A hidden bar is one given up and waiting to be deleted: its owner may be gone.
            if (!other->isVisible())
                continue;
            auto* owner = qobject_cast<MessageBubble*>(other->property(kHoverBarOwner).value<QObject*>());
            if (!owner || owner == this)
                continue;
            if (owner->rowMenuOpen())
                return;
            owner->_hovered = false;
            owner->syncHoverOverlays();
            owner->update();
        }
        if (std::optional<MessageOptionsRequest> request = _ctx->callbacks.messageActions(_in.message)) {
            MessageHoverSubject subject;
            subject.request = std::move(*request);
            subject.album = _in.albumMessages;
            subject.viewerId = _ctx->viewerId;
            subject.selectionMode = _in.selectionMode;
            QPointer<MessageBubble> self(this);
            _hoverBar = makeMessageHoverBar(subject, QPointer<QWidget>(this), width(), host);
            connect(_hoverBar, &MessageHoverBar::menuOpenChanged, this, &MessageBubble::setRowMenuOpen);
            _hoverBar->setProperty(kHoverBarMessageId, _in.message.id);
            _hoverBar->setProperty(kHoverBarOwner, QVariant::fromValue<QObject*>(this));
            connect(_hoverBar, &MessageHoverBar::pointerLeft, this, [self] {
                if (self)
                    self->pointerLeftRowOrBar(true);
            });
            watchHoverBarHost(host);
            _hoverBar->show();
        }
    }
    placeHoverOverlays();
}

void MessageBubble::placeHoverOverlays()
{
    const double top = margins().top;
    if (_hoverTime) {
        // The gutter is the avatar column, just left of the body.
        _hoverTime->move(int(bodyRect().left() - MessageRowLayout::kAvatarColumn), int(top + 2));
        _hoverTime->raise();
    }
    if (!_hoverBar)
        return;
    // The bar's box stands 16 above the row's top margin, flush with the row's
    // right edge; its shadow room lies around the box.
    QWidget* host = _hoverBar->parentWidget();
    if (!host)
        return;
    const int room = MessageHoverBar::kShadowRoom;
    const QSize box = _hoverBar->size() - QSize(2 * room, 2 * room);
    const QPoint origin = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    int boxTop = origin.y() + int(top - kHoverBarLift);
    // Kept inside what the host shows: below the transcript's top edge (under
    // the header) and above its bottom.
    boxTop = std::min(boxTop, host->height() - box.height());
    boxTop = std::max(boxTop, 0);
    _hoverBar->move(origin.x() + width() - box.width() - room, boxTop - room);
    _hoverBar->raise();
}

void MessageBubble::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (_hoverBar && _hoverBar->parentWidget() != this)
        placeHoverOverlays();
}

void MessageBubble::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A row put away (recycled, its page hidden) takes its bar along.
    if (_hoverBar && _hoverBar->parentWidget() != this && !event->spontaneous()) {
        _hovered = false;
        _rowMenuOpen = false;
        dropHoverOverlays();
    }
}

} // namespace tolvik
