#pragma once

#include "models/dashboard/attention_item.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <QImage>

#include <exception>
#include <functional>

namespace tolvik {

// Posts a card's reply into the item's conversation: ends once handed over, or fails.
struct AttentionReplySender
{
    std::function<QCoro::Task<void>(AttentionHome home, QString text, QString clientId)> send;
    bool operator==(const AttentionReplySender&) const { return true; }
};

// Under a message a thread starts (its room joins the list while the same account is signed
// in); into a room or thread the text is queued through the window's chat state.
extern const Provider<ValueNotifier<AttentionReplySender>> attentionReplySenderProvider;

// The sentence a failed reply shows after "Not sent: ".
QString attentionReplyFailureText(const std::exception& error);

// One excerpt image of a card as the window's account may see it: its signed address fetched and
// decoded. A null image when signed out or when the address or the picture cannot be had.
[[nodiscard]] QCoro::Task<QImage> attentionExcerptPicture(StateContainer& state, AttentionImage image);

} // namespace tolvik
