#include "screens/shell/task_announcements.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "widgets/common/kept_text_snack_bar.h"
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
        if (notice.keptText) {
            showKeptTextSnackBar(snacks, notice.text, *notice.keptText, notice.durationMs);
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

// Listens to the window's task store; when the store goes (a sign-in or an account switch makes
// the next one), follows the next once the window let the former go.
void followTaskStoreNotices(QPointer<QWidget> guard, QPointer<StateContainer> container,
                            std::shared_ptr<std::function<void()>> stop)
{
    if (!guard || !container)
        return;
    TaskNotifier& store = container->read(taskProvider);
    *stop = listenTaskStoreNotices(guard, *container);
    QObject::connect(&store, &StateNotifierBase::disposing, guard, [guard, container, stop] {
        QTimer::singleShot(0, guard, [guard, container, stop] {
            (*stop)();
            followTaskStoreNotices(guard, container, stop);
        });
    });
}

void showTaskAnnouncements(QWidget* root, StateContainer& state)
{
    if (!root)
        return;
    auto stop = std::make_shared<std::function<void()>>([] {});
    followTaskStoreNotices(QPointer<QWidget>(root), QPointer<StateContainer>(&state), stop);
    QObject::connect(root, &QObject::destroyed, [stop] { (*stop)(); });
}

} // namespace tolvik
