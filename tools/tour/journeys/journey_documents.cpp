// The documents area: "/documents", the demo release notes opened from the address, a collection on
// its overview, an unknown address, then the import screen, the recordings and the meetings.
#include "../tour_kit.h"
#include "screens/document_editor/document_page_overview.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "documents/document_records.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/documents_main/documents_main_screen.h"
#include "screens/documents/import_document_content.h"
#include "screens/library/library_recordings_view.h"
#include "screens/meetings/library_meetings_view.h"
#include "widgets/documents/document_unavailable_view.h"

namespace {

tolvik::DocumentsMainScreen* journeyDocumentsScreen(QWidget* window)
{
    for (tolvik::DocumentsMainScreen* screen : window->findChildren<tolvik::DocumentsMainScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyDocuments(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state)
        co_return tourFail(context, QStringLiteral("documents"), QStringLiteral("documents"),
                           QStringLiteral("no main window"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    auto area = tourCaptureWhen(context, QStringLiteral("documents"), QStringLiteral("documents"),
                                [window] { return window && journeyDocumentsScreen(window); },
                                QStringLiteral("the documents area did not show"));
    if (!co_await std::move(area))
        co_return false;

    const QString id = QStringLiteral("demo-doc-notes");
    tourPrint(QStringLiteral("   opened /documents?id=") + id + QLatin1Char(' ')
              + tourOpen(*root, QStringLiteral("/documents?id=") + id));
    auto page = tourCaptureWhen(
        context, QStringLiteral("documents"), QStringLiteral("document-page"),
        [window, id] {
            auto* screen = window ? journeyDocumentsScreen(window) : nullptr;
            if (!screen || screen->isOpening() || screen->shownDocumentId() != id)
                return false;
            // The route ends on the document page itself, not only on the screen that holds it.
            for (auto* page : screen->findChildren<tolvik::DocumentEditorPane*>())
                if (page->isVisible() && page->document().id == id && page->isReady())
                    return true;
            return false;
        },
        QStringLiteral("the release notes did not open on their page"));
    if (!co_await std::move(page))
        co_return false;

    // A collection's page reads as its text, then what the collection holds.
    QString collection;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (row.value("title", std::string()) == "Operations" && row.value("kind", std::string()) == "collection")
            collection = QString::fromStdString(row.value("id", std::string()));
    if (collection.isEmpty())
        co_return tourFail(context, QStringLiteral("documents"), QStringLiteral("collection-page"),
                           QStringLiteral("the demo library has no Operations collection"));
    tourPrint(QStringLiteral("   opened /documents?id=") + collection + QLatin1Char(' ')
              + tourOpen(*root, QStringLiteral("/documents?id=") + collection));
    auto overview = tourCaptureWhen(
        context, QStringLiteral("documents"), QStringLiteral("collection-page"),
        [window, collection] {
            auto* screen = window ? journeyDocumentsScreen(window) : nullptr;
            if (!screen || screen->isOpening() || screen->shownDocumentId() != collection)
                return false;
            for (auto* page : screen->findChildren<tolvik::DocumentEditorPane*>())
                if (page->isVisible() && page->document().id == collection && page->isReady()
                    && page->overviewArea().collectionOverview() && page->overviewArea().collectionOverview()->isVisible())
                    return true;
            return false;
        },
        QStringLiteral("the Operations collection did not open on its overview"));
    if (!co_await std::move(overview))
        co_return false;

    // An address the server knows nothing of ends in the unavailable view.
    const QString missing = QStringLiteral("00000000-0000-4000-8000-000000000000");
    context.expectedHttp << QStringLiteral("GET /api/v1/documents/") + missing + QStringLiteral(" -> 404")
                         << QStringLiteral("GET /api/v1/documents/") + missing + QStringLiteral("/access -> 404");
    tourPrint(QStringLiteral("   opened /documents?id=") + missing + QLatin1Char(' ')
              + tourOpen(*root, QStringLiteral("/documents?id=") + missing));
    auto unavailable = tourCaptureWhen(
        context, QStringLiteral("documents"), QStringLiteral("document-unavailable"),
        [window] {
            auto* screen = window ? journeyDocumentsScreen(window) : nullptr;
            return screen && !screen->isOpening() && screen->unavailableView();
        },
        QStringLiteral("the unavailable view did not show"));
    if (!co_await std::move(unavailable))
        co_return false;

    state->read(tolvik::libraryMainViewProvider).setState(tolvik::LibraryMainView::import_);
    tourPrint(QStringLiteral("   showed the import screen"));
    auto import = tourCaptureWhen(
        context, QStringLiteral("documents"), QStringLiteral("import"),
        [window] {
            auto* screen = window ? journeyDocumentsScreen(window) : nullptr;
            return screen && screen->importView() && screen->importView()->isVisible();
        },
        QStringLiteral("the import screen did not show"));
    if (!co_await std::move(import)) {
        state->read(tolvik::libraryMainViewProvider).setState(std::nullopt);
        co_return false;
    }

    // The library's recordings: the recorded pages of the stand-in, or its empty text.
    state->read(tolvik::libraryMainViewProvider).setState(tolvik::LibraryMainView::recordings);
    tourPrint(QStringLiteral("   showed the recordings"));
    auto recordings = tourCaptureWhen(
        context, QStringLiteral("documents"), QStringLiteral("recordings"),
        [window] {
            auto* screen = window ? journeyDocumentsScreen(window) : nullptr;
            if (!screen)
                return false;
            for (auto* view : screen->findChildren<tolvik::LibraryRecordingsView*>())
                if (view->isVisible() && !view->showsSpinner())
                    return true;
            return false;
        },
        QStringLiteral("the recordings did not show"));
    if (!co_await std::move(recordings)) {
        state->read(tolvik::libraryMainViewProvider).setState(std::nullopt);
        co_return false;
    }

    // The library's meetings: the stand-in's seeded meetings under the source filters.
    state->read(tolvik::libraryMainViewProvider).setState(tolvik::LibraryMainView::meetings);
    tourPrint(QStringLiteral("   showed the meetings"));
    auto meetings = tourCaptureWhen(
        context, QStringLiteral("documents"), QStringLiteral("library-meetings"),
        [window] {
            auto* screen = window ? journeyDocumentsScreen(window) : nullptr;
            if (!screen)
                return false;
            for (auto* view : screen->findChildren<tolvik::LibraryMeetingsView*>())
                if (view->isVisible() && !view->rowKeys().isEmpty())
                    return true;
            return false;
        },
        QStringLiteral("the meetings did not show"));
    const bool shown = co_await std::move(meetings);
    state->read(tolvik::libraryMainViewProvider).setState(std::nullopt);
    co_return shown;
}
