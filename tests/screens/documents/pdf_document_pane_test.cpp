#include "screens/documents/pdf_document_pane.h"

#include "dev_backend.h"
#include "galleries/documents/document_viewers_gallery.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/imported_file_loader.h"
#include "providers/documents/pdf_document_load.h"
#include "providers/state/state_container.h"
#include "services/documents/document_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "widgets/documents/pdf_document_view.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's imported PDF opened in a window: through the loader's signed link the first time,
// then from the account's saved copy, also once the stand-in is gone.
TEST(PdfDocumentPaneTest, AnImportedPdfOpensOnlineThenFromItsSavedCopy)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession& session = window.signIn(ada);
    // The window's documents client speaks as the process's signed-in user.
    const QString token = ada.account().accessToken;
    test::showProcessTokens([token]() -> std::optional<QString> { return token; });
    devbackend::DevBackend& backend = process.backend().backend();
    const QString team = backend.createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    const QByteArray pdf = documentViewersFixturePdf();
    backend.store().putObject(QStringLiteral("documents"), QStringLiteral("documents/imports/launch.pdf"),
                              devbackend::StoredObject{ada.account().userId, QStringLiteral("application/pdf"), pdf, 0});
    ImportedFileRegistration file;
    file.fileName = QStringLiteral("launch.pdf");
    file.fileUrl = QStringLiteral("documents/imports/launch.pdf");
    file.mimeType = QStringLiteral("application/pdf");
    file.teamId = team;
    DocumentService& service = window.state().read(documentServiceProvider).service();
    const Document document = test::waitForTask(service.registerImportedFile(file));

    ImportedFileHost host;
    host.document = [document] { return std::optional<Document>(document); };
    host.shown = [] { return true; };
    host.resetLoad = [](bool) {};
    host.initializeWebView = [](const QString&) {};
    ImportedFileLoader loader(window.state(), host);
    ASSERT_TRUE(loader.showsPdf());

    std::unique_ptr<PdfDocumentView> online = makePdfDocumentView(window.state(), loader, *document.fileUrl);
    ASSERT_TRUE(online);
    ASSERT_TRUE(test::pumpUntil([&] { return !online->isLoading(); }));
    ASSERT_TRUE(online->showsPages()) << online->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(online->pageCount(), 2);
    ASSERT_TRUE(test::pumpUntil([&] { return pdfOfflineSavesOf(session).savedCopy(*document.fileUrl).has_value(); }));

    process.backend().stop();
    std::unique_ptr<PdfDocumentView> offline = makePdfDocumentView(window.state(), loader, *document.fileUrl);
    ASSERT_TRUE(test::pumpUntil([&] { return !offline->isLoading(); }));
    EXPECT_TRUE(offline->showsPages()) << offline->errorMessage().value_or(QString()).toStdString();
    process.backend().startAgain();
    online.reset();
    offline.reset();
    window.signOut();
    test::hideProcessTokens();
}

} // namespace
} // namespace tolvik
