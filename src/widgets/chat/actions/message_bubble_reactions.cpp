// The reaction chips under a message. Rows without reactions create no
// widget, so the painted path of a long transcript stays as it is.
#include "widgets/chat/transcript/message_bubble.h"

#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/chat/actions/reaction_controls.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr double kBubbleReactionChipsGap = 4;
constexpr double kBubbleInlineBarGap = 6;

} // namespace

void MessageBubble::syncReactionChips()
{
    const ChatMessage& m = _in.message;
    const bool wanted = !_drawsNothing && !m.isDeleted && !m.reactions.isEmpty();
    if (!wanted) {
        delete _chips;
        _chips = nullptr;
        return;
    }
    MessageReactionChips::Inputs inputs;
    inputs.reactions = m.reactions;
    inputs.viewerId = _ctx->viewerId;
    // Bound to this row, which reads its current message when a chip is used.
    QPointer<MessageBubble> self(this);
    if (_ctx->callbacks.openReactionsSheet) {
        inputs.onDetails = [self] {
            if (self && self->_ctx->callbacks.openReactionsSheet)
                self->_ctx->callbacks.openReactionsSheet(self->_in.message);
        };
    }
    if (!_ctx->reactionsReadOnly && _ctx->callbacks.onReaction) {
        inputs.onToggle = [self](const QString& emoji) {
            if (self && self->_ctx->callbacks.onReaction)
                self->_ctx->callbacks.onReaction(self->_in.message, emoji);
        };
    }
    if (_chips) {
        _chips->setInputs(std::move(inputs));
    } else {
        _chips = new MessageReactionChips(std::move(inputs), this);
        _chips->show();
    }
}

double MessageBubble::measureReactionChips(double width)
{
    const int h = _chips->heightForWidth(int(width));
    return h > 0 ? kBubbleReactionChipsGap + h : 0;
}

void MessageBubble::placeReactionChips(double boxHeight)
{
    if (!_chips)
        return;
    const int w = int(_body.width());
    _chips->setGeometry(int(_body.left()), int(std::ceil(_body.top() + boxHeight + kBubbleReactionChipsGap)), w,
                        _chips->heightForWidth(w));
}

InlineReactionBar* MessageBubble::inlineReactionBar() const
{
    return _inlineBar.data();
}

bool MessageBubble::showsInlineReactionBar() const
{
    return _in.showInlineReactions && !_drawsNothing && offersActions() && !_ctx->inEmbedRoom;
}

void MessageBubble::inlineReactionsDone()
{
    if (_ctx->callbacks.onInlineReactionsDone)
        _ctx->callbacks.onInlineReactionsDone();
}

void MessageBubble::syncInlineReactionBar()
{
    if (!showsInlineReactionBar()) {
        if (_inlineBar) {
            // Later: the bar may be running the tap that closed it.
            _inlineBar->hide();
            _inlineBar->deleteLater();
            _inlineBar = nullptr;
        }
        return;
    }
    if (_inlineBar && _inlineBar->property("messageId").toString() == _in.message.id)
        return;
    if (_inlineBar) {
        _inlineBar->hide();
        _inlineBar->deleteLater();
    }
    // Bound to this row, which reads its current message when an emoji is chosen.
    QPointer<MessageBubble> self(this);
    const auto react = [self](const QString& emoji) {
        if (self && self->_ctx->callbacks.onReaction)
            self->_ctx->callbacks.onReaction(self->_in.message, emoji);
    };
    const auto done = [self] {
        if (self)
            self->inlineReactionsDone();
    };
    _inlineBar = new InlineReactionBar(react, done, inlineBarLink(_in.message.content), this);
    _inlineBar->setProperty("messageId", _in.message.id);
    _inlineBar->show();
}

double MessageBubble::measureInlineReactionBar(double)
{
    if (!_inlineBar)
        return 0;
    return kBubbleInlineBarGap + _inlineBar->sizeHint().height();
}

void MessageBubble::placeInlineReactionBar(double boxHeight)
{
    if (!_inlineBar)
        return;
    const QSize hint = _inlineBar->sizeHint();
    const int w = std::min(hint.width(), int(_body.width()));
    _inlineBar->setGeometry(int(_body.left()), int(std::ceil(_body.top() + boxHeight + kBubbleInlineBarGap)), w, hint.height());
    _inlineBar->raise();
}

} // namespace tolvik
