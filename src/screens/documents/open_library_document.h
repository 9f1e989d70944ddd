#pragma once

#include "providers/documents/open_documents.h"
#include "widgets/library/right_hand_pane.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

class QWidget;

namespace tolvik {

class StateContainer;

// The secondary pane when it shows this page, else the primary.
DocumentPane documentPaneOf(StateContainer& state, const QString& documentId);
// The one way to open a page by id in a pane: the open copy, else the listed one, else the
// backend's; not found, the router above `context` (while it is shown) goes to the page's route.
// Clears the library main view and, opening from the list, a document's discussion selected in
// chat. Never fails.
[[nodiscard]] QCoro::Task<void> openLibraryDocument(QPointer<QWidget> context, StateContainer& state,
                                                    QString documentId, DocumentPane from = DocumentPane::list);
// The documents area's close: the main view first, else one step back, else everything closed
// and the router above `context` at "/documents".
void closeDocumentPane(QWidget* context, StateContainer& state);
// One step back along the trail; a single page restored brings back its chat selection.
void goBackInDocuments(StateContainer& state);

// Fills the window's document link hooks: links open pages through openLibraryDocument, measured
// against `window` (whose router shows the page's route when it cannot be found).
void installLibraryDocumentHooks(StateContainer& state, QWidget* window);

} // namespace tolvik
