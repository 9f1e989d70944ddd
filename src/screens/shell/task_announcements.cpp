#include "screens/shell/task_announcements.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tolvik {

void showTaskAnnouncements(QWidget* root, StateContainer& state)
{
    if (!root)
        return;
    QPointer<QWidget> guard(root);
    const std::function<void()> stop =
        state.read(taskProvider).edits().listenAnnouncements([guard](const QString& text) {
            if (!guard)
                return;
            if (SnackBarHost* snacks = SnackBarHost::forWidget(guard)) {
                SnackBarRequest request;
                request.text = text;
                request.durationMs = 4000;
                snacks->show(request);
            }
        });
    const std::function<void()> stopNotices =
        state.read(taskProvider).edits().listenNotices([guard](const TaskNotice& notice) {
            if (!guard)
                return;
            SnackBarHost* snacks = SnackBarHost::forWidget(guard);
            if (!snacks)
                return;
            if (notice.undo) {
                showUndoSnackBar(snacks, notice.text, notice.undo, notice.retryOnRefusal);
                return;
            }
            SnackBarRequest request;
            request.text = notice.text;
            request.durationMs = notice.durationMs;
            snacks->show(request);
        });
    QObject::connect(root, &QObject::destroyed, [stop, stopNotices] {
        stop();
        stopNotices();
    });
}

} // namespace tolvik
