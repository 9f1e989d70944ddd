#pragma once

#include "models/dashboard/review_items.h"
#include "providers/state/computed.h"

namespace tolvik {

// The review page's items: every task of the window's store, newest first; empty while signed
// out. Recomputed when the signed-in flag or the store's state changes; told only when the items
// differ.
extern const Computed<QList<ReviewItem>> allReviewItemsProvider;

} // namespace tolvik
