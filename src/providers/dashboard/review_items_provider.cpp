#include "providers/dashboard/review_items_provider.h"

#include "providers/auth/auth_notifier.h"
#include "providers/tasks/store/task_notifier.h"

namespace tolvik {

const Computed<QList<ReviewItem>> allReviewItemsProvider{"allReviewItemsProvider", [](Watch& watch) {
    const bool signedIn = watch.watch(authProvider).isAuthenticated;
    return reviewItemsOf(watch.watch(taskProvider).tasks, signedIn);
}};

} // namespace tolvik
