#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class StateContainer;

// What a viewer asks of the document page it shows.
class DocumentPage
{
public:
    virtual ~DocumentPage() = default;

    // The host's newer copy of the same document.
    virtual void setDocument(const Document& document) = 0;
    // Whether the page may keep a running editor; off shows the read-only rendering.
    virtual void setLive(bool live) = 0;
};

// The page a viewer asks for a document it edits.
struct DocumentPageRequest
{
    Document document;
    bool live = true;
    // The host's back or close; none: no close.
    std::function<void()> onClose;
    bool showLinkedWork = true;
    // The page shows the document's own linked column (the installed one).
    bool linkedColumn = false;
    // The host's extra controls, placed in the page's header.
    QList<QPointer<QWidget>> headerActions;
};

// Makes the page (a widget that is a DocumentPage) under `parent`.
using DocumentPageMaker = std::function<QWidget*(StateContainer& state, DocumentPageRequest request, QWidget* parent)>;

// The editor's document page, which sits above the viewers and installs its maker
// (installDocumentPageViews); none: a viewer has no page for a document it would edit.
extern const Provider<ValueNotifier<std::shared_ptr<const DocumentPageMaker>>> documentPageMakerProvider;

// The installed maker's page, or none when nothing is installed.
QWidget* makeDocumentPage(StateContainer& state, DocumentPageRequest request, QWidget* parent);
// The viewer's side of a page made by makeDocumentPage; none for none.
DocumentPage* documentPageOf(QWidget* page);

} // namespace tolvik
