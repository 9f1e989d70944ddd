#pragma once

#include "models/dashboard/attention_item.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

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

} // namespace tolvik
