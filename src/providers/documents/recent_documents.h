#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class DocumentService;
class StateContainer;

// The signed-in user's most recently opened documents (at most ten) in the active workspace,
// read when made for a signed-in window, again when the workspace changes and after
// invalidate(). Empty while signed out; a failed read keeps the list it had.
class RecentDocumentsNotifier final : public StateNotifier<QList<Document>>
{
public:
    struct Deps
    {
        std::function<DocumentService*()> service; // answering none: nothing is read
        std::function<std::optional<QString>()> workspaceId;
    };

    explicit RecentDocumentsNotifier(Deps deps);

    [[nodiscard]] QCoro::Task<void> reload();
    // Reads again once this turn ends, however many times it is asked before.
    void invalidate();
    bool reloadQueued() const { return _queued; }

private:
    Deps _deps;
    quint64 _generation = 0;
    bool _queued = false;
};

extern const Provider<RecentDocumentsNotifier> recentDocumentsProvider;

// After a document changed: the recent list is read again when the window holds one; none is
// made for it.
void invalidateRecentDocuments(StateContainer& container);

} // namespace tolvik
