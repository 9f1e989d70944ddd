#include "screens/call_log/meeting_row_menu.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/panels/confirm_adaptive.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvik {

QList<CallListMenuItem> meetingRowMenu(StateContainer& state, bool canDeleteForEveryone,
                                       const std::optional<MeetingRowTarget>& target)
{
    return meetingRowMenuItems(state.read(isMeetingCaptureAvailableProvider).state(), target.has_value(),
                               canDeleteForEveryone);
}

QCoro::Task<void> removeMeetingWithUndo(QWidget* context, CallHistoryNotifier& history, MeetingRowTarget target)
{
    QPointer<SnackBarHost> host = SnackBarHost::forWidget(context);
    QPointer<CallHistoryNotifier> holder = &history;
    const auto showing = std::make_shared<bool>(false);
    quint64 undoId = 0;
    if (host) {
        undoId = showUndoSnackBar(host, QStringLiteral("Removed from your list"), [holder, target]() -> QCoro::Task<std::optional<QString>> {
            if (!holder)
                co_return std::nullopt;
            const std::optional<QString> failure = co_await holder->restoreMeetingForMe(target);
            if (failure)
                co_return QStringLiteral("Couldn't put it back in your list: ") + *failure;
            co_return std::nullopt;
        });
        *showing = undoId != 0;
        // Once the offer is gone the removal can no longer be undone from the list.
        QObject::connect(host, &SnackBarHost::snackBarDismissed, host,
                         [showing, undoId, holder, key = target.sessionPk](quint64 id, SnackBarHost::DismissReason reason) {
                             if (id != undoId || !*showing)
                                 return;
                             *showing = false;
                             // "Undo" takes the record itself; only a bar that left unused forgets it.
                             if (holder && reason != SnackBarHost::DismissReason::Action)
                                 holder->forgetRemoval(key);
                         });
    }
    const std::optional<QString> failure = co_await history.removeMeetingForMe(target);
    if (failure && host) {
        if (*showing) {
            *showing = false;
            host->dismiss(undoId);
        }
        host->show(SnackBarRequest{QStringLiteral("Couldn't remove it from your list: ") + *failure});
    }
}

QCoro::Task<void> confirmDeleteMeeting(QWidget* context, CallHistoryNotifier& history, MeetingRowTarget target)
{
    // Found before the panel covers the view.
    QPointer<SnackBarHost> host = SnackBarHost::forWidget(context);
    QPointer<CallHistoryNotifier> holder = &history;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [host, holder, target]() -> QCoro::Task<void> {
        if (!holder)
            co_return;
        const std::optional<QString> failure = co_await holder->deleteMeetingForEveryone(target);
        if (host)
            host->show(SnackBarRequest{failure ? QStringLiteral("Couldn't delete the meeting: ") + *failure
                                               : QStringLiteral("Meeting deleted")});
    };
    co_await confirmAdaptive(context, QStringLiteral("Delete this meeting for everyone?"),
                             QStringLiteral("Its recording, transcript and notes are deleted for everyone, with the chat "
                                            "made for this recording if it has one. This can't be undone."),
                             QStringLiteral("Delete"), std::move(options));
}

} // namespace tolvik
