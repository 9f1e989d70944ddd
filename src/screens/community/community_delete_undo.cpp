#include "screens/community/community_delete_undo.h"

#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"

#include <QPointer>

namespace tolvik {

QCoro::Task<void> deletePostWithUndo(SnackBarHost* host, CommunityPostStep remove, CommunityPostStep restore)
{
    QPointer<SnackBarHost> snacks(host);
    Completer<std::optional<QString>> deleted;
    // The delete runs while the snack bar shows; its answer is held for the undo.
    spawn(
        [](CommunityPostStep step, Completer<std::optional<QString>> done) -> QCoro::Task<void> {
            try {
                done.complete(co_await step());
            } catch (...) {
                done.fail(std::current_exception());
            }
        }(std::move(remove), deleted),
        "community: delete post");
    const quint64 bar = showUndoSnackBar(snacks, QStringLiteral("Post deleted"),
                     [deleted, restore]() -> QCoro::Task<std::optional<QString>> {
                         const std::optional<QString> refused = co_await deleted.task();
                         if (refused)
                             co_return refused;
                         co_return co_await restore();
                     });
    const std::optional<QString> refused = co_await deleted.task();
    if (refused && snacks) {
        // The undo bar may still wait its turn: it goes either way.
        snacks->dismiss(bar);
        snacks->show({*refused});
    }
}

} // namespace tolvik
