#include "screens/shell/task_announcements.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/session/session_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tolvik {

namespace {

// Listens to the window's task store of now; gives what stops it.
std::function<void()> listenTaskStoreNotices(QPointer<QWidget> guard, StateContainer& state)
{
    TaskEdits& edits = state.read(taskProvider).edits();
    std::function<void()> stop = edits.listenAnnouncements([guard](const QString& text) {
        if (!guard)
            return;
        if (SnackBarHost* snacks = SnackBarHost::forWidget(guard)) {
            SnackBarRequest request;
            request.text = text;
            request.durationMs = 4000;
            snacks->show(request);
        }
    });
    std::function<void()> stopNotices = edits.listenNotices([guard](const TaskNotice& notice) {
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
    return [stop, stopNotices] {
        stop();
        stopNotices();
    };
}

} // namespace

void showTaskAnnouncements(QWidget* root, StateContainer& state)
{
    if (!root)
        return;
    QPointer<QWidget> guard(root);
    QPointer<StateContainer> container(&state);
    // The store is the account's: a sign-in or a switch makes the next one, which is listened to
    // once the window let the former go.
    auto stop = std::make_shared<std::function<void()>>(listenTaskStoreNotices(guard, state));
    if (SessionHost* host = state.sessionHost()) {
        QObject::connect(host, &SessionHost::sessionChanged, root, [guard, container, stop](AccountSession*) {
            QTimer::singleShot(0, guard, [guard, container, stop] {
                if (!guard || !container)
                    return;
                (*stop)();
                *stop = listenTaskStoreNotices(guard, *container);
            });
        });
    }
    QObject::connect(root, &QObject::destroyed, [stop] { (*stop)(); });
}

} // namespace tolvik
