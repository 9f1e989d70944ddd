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
    inputs.detailsOffered = bool(_ctx->callbacks.openReactionsSheet);
    inputs.toggleOffered = !_ctx->reactionsReadOnly && _ctx->offers.reaction;
    if (_chips) {
        _chips->setInputs(std::move(inputs));
    } else {
        _chips = new MessageReactionChips(std::move(inputs), this);
        // The row reads its current message when a chip is used.
        connect(_chips, &MessageReactionChips::detailsRequested, this, [this] {
            if (_ctx->callbacks.openReactionsSheet)
                _ctx->callbacks.openReactionsSheet(_in.message);
        });
        connect(_chips, &MessageReactionChips::reactionToggled, this,
                [this](const QString& emoji) { Q_EMIT reactionToggled(_in.message, emoji); });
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
        if (self && self->_ctx->offers.reaction)
            Q_EMIT self->reactionToggled(self->_in.message, emoji);
    };
    _inlineBar = new InlineReactionBar(inlineBarLink(_in.message.content), this);
    connect(_inlineBar, &InlineReactionBar::reacted, this, react);
    connect(_inlineBar, &InlineReactionBar::done, this, &MessageBubble::inlineReactionsDone);
    // The full picker outlives the bar, which goes with the done that came before.
    connect(_inlineBar, &InlineReactionBar::morePickerRequested, this,
            [this, react] { showFullReactionPicker(window(), react); });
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
