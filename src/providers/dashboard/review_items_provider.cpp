#include "providers/dashboard/review_items_provider.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"

namespace tolvik {

const Computed<QList<ReviewItem>> allReviewItemsProvider{"allReviewItemsProvider", [](Watch& watch) {
    // Signed in: the sign-in says so, or the window holds an account's session (the store's).
    const bool signedIn =
        watch.watch(authProvider).isAuthenticated || watch.watch(accountSessionProvider) != nullptr;
    return reviewItemsOf(watch.watch(taskProvider).tasks, signedIn);
}};

} // namespace tolvik
