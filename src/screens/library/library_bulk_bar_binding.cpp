#include "screens/library/library_bulk_bar_binding.h"

#include "models/library/library_bulk.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/library_bulk_bar.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> runLibraryBulk(QPointer<LibraryBulkBar> bar, QPointer<StateContainer> container,
                                 LibraryBulkAction action, QStringList ids, std::function<void()> onClear)
{
    int failures = 0;
    for (const QString& id : ids) {
        if (!container)
            co_return;
        // Read each time: the tree is rebuilt when the user or the workspace changes.
        LibraryTreeNotifier& tree = container->read(libraryTreeProvider);
        QCoro::Task<std::optional<QString>> one = action == LibraryBulkAction::archive ? tree.archive(id) : tree.trash(id);
        const std::optional<QString> failed = co_await std::move(one);
        if (failed)
            ++failures;
    }
    if (!bar)
        co_return;
    if (SnackBarHost* bars = SnackBarHost::forWidget(bar)) {
        bars->dismissCurrent();
        SnackBarRequest request;
        request.text = libraryBulkMessage(action, static_cast<int>(ids.size()), failures);
        request.tone = failures == 0 ? SnackBarTone::success : SnackBarTone::failure;
        bars->show(std::move(request));
    }
    bar->setRunning(std::nullopt);
    if (onClear)
        onClear();
}

} // namespace

void bindLibraryBulkBar(LibraryBulkBar* bar, StateContainer& state, std::function<void(QStringList ids)> onMove,
                        std::function<void()> onClear)
{
    QPointer<StateContainer> container(&state);
    QObject::connect(bar, &LibraryBulkBar::moveRequested, bar, [onMove, onClear](const QStringList& ids) {
        if (onMove)
            onMove(ids);
        if (onClear)
            onClear();
    });
    QObject::connect(bar, &LibraryBulkBar::clearRequested, bar, [onClear] {
        if (onClear)
            onClear();
    });
    QObject::connect(bar, &LibraryBulkBar::runRequested, bar,
                     [bar, container, onClear](LibraryBulkAction action, const QStringList& ids) {
                         if (bar->running() || ids.isEmpty() || !container)
                             return;
                         bar->setRunning(action);
                         spawn(runLibraryBulk(bar, container, action, ids, onClear), "library: bulk run");
                     });
}

} // namespace tolvik
