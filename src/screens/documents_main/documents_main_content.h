#pragma once

#include "models/documents/document.h"

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// Whether the document opens in the document page: Markdown, and imported Markdown or code
// files whose text the server holds.
bool documentOpensInEditor(const Document& document);

// What the documents area shows for one open document: the document page for documents edited
// in the editor, the PDF view for imported PDFs, else a card that opens the file or the outside
// page. `onClose` is the pane's close (none: no close). The one place the choice is made.
QWidget* makeDocumentsMainContent(StateContainer& state, const Document& document, std::function<void()> onClose,
                                  QWidget* parent = nullptr);

} // namespace tolvik
