#include "screens/documents/document_trash.h"

#include "providers/documents/document_actions.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"

#include <QPointer>

namespace tolvik {

QCoro::Task<bool> trashDocumentWithUndo(SnackBarHost* host, DocumentActions& actions, Document document)
{
    QPointer<SnackBarHost> shownIn(host);
    QPointer<DocumentActions> holder(&actions);
    auto trashing = actions.trashDocument(document.id);
    const std::optional<QString> refusal = co_await std::move(trashing);
    if (refusal) {
        if (shownIn) {
            SnackBarRequest request;
            request.text = *refusal;
            request.durationMs = 4000;
            request.tone = SnackBarTone::failure;
            shownIn->show(std::move(request));
        }
        co_return false;
    }
    if (!shownIn)
        co_return true;
    const QString id = document.id;
    // The undo restores into the list wherever the page went; it never reopens it.
    UndoStep undo = [holder, id]() -> QCoro::Task<std::optional<QString>> {
        if (!holder)
            co_return QString::fromLatin1(kDocumentRestoreFailed);
        auto restoring = holder->restoreDocument(id);
        const bool restored = co_await std::move(restoring);
        if (restored)
            co_return std::nullopt;
        co_return QString::fromLatin1(kDocumentRestoreFailed);
    };
    showUndoSnackBar(shownIn, QString::fromLatin1(kDocumentTrashed), std::move(undo), true);
    co_return true;
}

} // namespace tolvik
