#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ProcessDocument;
class StateContainer;

// True while the window creates a process page: one at a time.
extern const Provider<ValueNotifier<bool>> processCreationInFlightProvider;

// The document a just-made process opens as.
Document documentOfProcess(const ProcessDocument& process, Instant now);

// Lists the document at the top at once (before the server does) and refreshes the list.
void listNewDocument(StateContainer& state, const Document& document);
// listNewDocument, then the document alone in the primary pane.
void openNewDocument(StateContainer& state, const Document& document);

// What a creation started from a view needs of it.
struct ProcessCreationCaller
{
    // Whether the view that asked is still shown; none: it always is.
    std::function<bool()> shown;
    // Tells a failure's sentence; none: nobody to tell.
    std::function<void(const QString& text)> tellFailure;
};

// Makes a new process page and opens it; none when one is already being made, it failed, the
// view went, or the user or workspace changed meanwhile (it then exists but is not opened).
[[nodiscard]] QCoro::Task<std::optional<Document>> createAndOpenProcess(StateContainer& state,
                                                                        ProcessCreationCaller caller = {});

} // namespace tolvik
