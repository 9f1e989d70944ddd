#include "widgets/chat/message_bubble.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/message_hover_bar.h"
#include "widgets/chat/message_row_layout.h"

#include <QPainter>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kHoverTimeWidth = 32;
constexpr int kHoverTimeHeight = 14;
constexpr double kHoverBarLift = 16;
const char* const kHoverBarMessageId = "messageId";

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
        QFont f = t.bodyFont;
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(t.ink(InkStep::ink30));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignTop, _text);
    }

private:
    QString _text;
};

} // namespace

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
    if (_hoverTime) {
        _hoverTime->hide();
        _hoverTime->deleteLater();
        _hoverTime = nullptr;
    }
}

void MessageBubble::syncHoverOverlays(bool rebuild)
{
    const bool show = !_drawsNothing && showsHover();
    if (rebuild && _hoverBar) {
        const bool sameMessage = _hoverBar->property(kHoverBarMessageId).toString() == _in.message.id;
        // An open menu stays over its own message; another message's bar goes with its menu.
        if (!sameMessage) {
            _rowMenuOpen = false;
            dropHoverOverlays();
        } else if (!_rowMenuOpen) {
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
        if (std::optional<MessageOptionsRequest> request = _ctx->callbacks.messageActions(_in.message)) {
            MessageHoverSubject subject;
            subject.request = std::move(*request);
            subject.album = _in.albumMessages;
            subject.viewerId = _ctx->viewerId;
            subject.selectionMode = _in.selectionMode;
            QPointer<MessageBubble> self(this);
            MessageHoverBarInputs inputs = messageHoverBarInputs(subject, QPointer<QWidget>(this), [self](bool open) {
                if (self)
                    self->setRowMenuOpen(open);
            });
            _hoverBar = new MessageHoverBar(std::move(inputs), width(), this);
            _hoverBar->setProperty(kHoverBarMessageId, _in.message.id);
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
    if (_hoverBar) {
        // The bar's box sits 16 above the row's top margin, kept inside the row
        // (a child is clipped to its row); its shadow room may spill out.
        const QRect box = _hoverBar->rect();
        const int room = MessageHoverBar::kShadowRoom;
        const int y = std::max(-room, int(top - kHoverBarLift) - room);
        _hoverBar->move(width() - box.width() + room, y);
        _hoverBar->raise();
    }
}

} // namespace tolvik
