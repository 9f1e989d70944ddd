#include "screens/documents/pdf_document_pane.h"

#include "providers/documents/imported_file_loader.h"
#include "providers/documents/pdf_document_load.h"
#include "providers/session/account_session_provider.h"
#include "widgets/documents/pdf_document_view.h"

namespace tolvik {

std::unique_ptr<PdfDocumentView> makePdfDocumentView(StateContainer& state, ImportedFileLoader& loader, QString fileUrl,
                                                     QWidget* parent)
{
    AccountSession* session = sessionOf(state);
    if (!session)
        return nullptr;
    // The link is asked for only as a load starts, while the host (and its loader) shows the view.
    auto source = std::make_shared<PdfDocumentLoad>(
        std::move(fileUrl), [&loader](bool renew) { return loader.pdfLink(renew); }, pdfOfflineSavesOf(*session));
    return std::make_unique<PdfDocumentView>(std::move(source), parent);
}

} // namespace tolvik
