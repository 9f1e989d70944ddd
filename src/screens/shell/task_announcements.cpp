#include "screens/shell/task_announcements.h"

#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "widgets/common/snack_bar_host.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tolvik {

void showTaskAnnouncements(QWidget* root, StateContainer& state)
{
    if (!root)
        return;
    QPointer<QWidget> guard(root);
    const std::function<void()> stop = state.read(taskProvider).listenAnnouncements([guard](const QString& text) {
        if (!guard)
            return;
        if (SnackBarHost* snacks = SnackBarHost::forWidget(guard)) {
            SnackBarRequest request;
            request.text = text;
            request.durationMs = 4000;
            snacks->show(request);
        }
    });
    QObject::connect(root, &QObject::destroyed, [stop] { stop(); });
}

} // namespace tolvik
