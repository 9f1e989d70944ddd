#include "screens/documents/document_page_views.h"

#include "providers/state/state_container.h"

#include <QLoggingCategory>

#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcDocumentPageViews, "tolvik.documents.page")

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const DocumentPageMaker>>> documentPageMakerProvider{
    "documentPageMakerProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const DocumentPageMaker>>>(nullptr);
    }};

QWidget* makeDocumentPage(StateContainer& state, DocumentPageRequest request, QWidget* parent)
{
    const std::shared_ptr<const DocumentPageMaker> make = state.read(documentPageMakerProvider).state();
    if (!make || !*make) {
        qCWarning(lcDocumentPageViews) << "no document page installed; the document's page stays empty";
        return nullptr;
    }
    return (*make)(state, std::move(request), parent);
}

DocumentPage* documentPageOf(QWidget* page)
{
    return dynamic_cast<DocumentPage*>(page);
}

} // namespace tolvik
