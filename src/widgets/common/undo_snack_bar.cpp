#include "widgets/common/undo_snack_bar.h"

#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>

namespace tolvik {
namespace {

[[nodiscard]] QCoro::Task<void> runUndoStep(QPointer<SnackBarHost> host, UndoStep undo, bool retryOnRefusal)
{
    QCoro::Task<std::optional<QString>> step = undo();
    const std::optional<QString> refusal = co_await step;
    if (!refusal || !host)
        co_return;
    SnackBarRequest request;
    request.text = *refusal;
    request.durationMs = kUndoRefusalMs;
    if (retryOnRefusal) {
        request.actionLabel = QStringLiteral("Retry");
        request.onAction = [host, undo, retryOnRefusal] {
            spawn(runUndoStep(host, undo, retryOnRefusal), "undo retry");
        };
    }
    host->show(std::move(request));
}

} // namespace

quint64 showUndoSnackBar(SnackBarHost* host, const QString& message, UndoStep undo, bool retryOnRefusal)
{
    if (!host)
        return 0;
    SnackBarRequest request;
    request.text = message;
    request.actionLabel = QStringLiteral("Undo");
    request.durationMs = kUndoSnackBarMs;
    QPointer<SnackBarHost> guard(host);
    request.onAction = [guard, undo = std::move(undo), retryOnRefusal] {
        if (undo)
            spawn(runUndoStep(guard, undo, retryOnRefusal), "undo");
    };
    return host->show(std::move(request));
}

} // namespace tolvik
