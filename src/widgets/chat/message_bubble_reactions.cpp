// The reaction chips under a message. Rows without reactions create no
// widget, so the painted path of a long transcript stays as it is.
#include "widgets/chat/message_bubble.h"

#include "widgets/chat/message_reaction_chips.h"

#include <QPointer>

#include <cmath>

namespace tolvik {

namespace {

constexpr double kBubbleReactionChipsGap = 4;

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

} // namespace tolvik
