// A paragraph typed into a page on a full disk with the service away, as a person meets it: the
// home is a small disk of its own (TourJourney::smallDiskBytes); "On-call runbook" is open when
// the stand-in goes away and the disk fills. The paragraph typed at the page's end is told at once
// as kept only in this window, with "Copy my version"; once there is room and the stand-in is
// back it lands on the stand-in once and the page says nothing waits.
#include "journeys.h"
#include "task_journey_kit.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/documents/document_editor_binding.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/web_editor/web_editor_view.h"
#include "services/documents/document_editor_session.h"
#include "store.h"
#include "widgets/common/kept_text_snack_bar.h"
#include "widgets/common/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kFullPageJourney = QStringLiteral("full-disk-page");
const QString kFullPageTitle = QStringLiteral("On-call runbook");
constexpr int kFullPageLandCapMs = 30000;

QString fullPageText(const tolvik::Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString fullPageStored(TourContext& context, const QString& documentId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), documentId);
    return row ? fullPageText(*row, "content") : QString();
}

tolvik::DocumentEditorPane* fullPagePane(QWidget* window, const QString& documentId)
{
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().id == documentId && page->isReady() && page->webEditor()
            && page->webEditor()->isReady())
            return page;
    return nullptr;
}

// A shown notice that starts with `text` and offers "Copy my version".
bool fullPageToldWithCopy(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::SnackBar* bar : top->findChildren<tolvik::SnackBar*>(QStringLiteral("snackBar"))) {
            auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
            if (bar->isVisible() && label && label->text().startsWith(text) && bar->actionButton()
                && bar->actionButton()->text() == QLatin1String(tolvik::kKeptTextCopyLabel))
                return true;
        }
    return false;
}

} // namespace

QCoro::Task<bool> journeyFullDiskPage(TourContext& context)
{
    if (qEnvironmentVariableIsEmpty("TOLVIK_TOUR_SMALL_DISK") || !context.stopBackend || !context.startBackendAgain
        || !context.backend)
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page"),
                           QStringLiteral("the home is not on a small disk of its own, or the stand-in is not the tour's"));
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state)
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page"), QStringLiteral("no main window"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    QString documentId;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (fullPageText(row, "title") == kFullPageTitle)
            documentId = fullPageText(row, "id");
    if (documentId.isEmpty())
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page"),
                           QStringLiteral("the demo seed has no \"%1\"").arg(kFullPageTitle));
    const QString seeded = fullPageStored(context, documentId);
    tourPrint(QStringLiteral("   opened the page ") + tourOpen(*root, QStringLiteral("/documents?id=") + documentId));
    auto up = tourWaitUntil([window, documentId] { return fullPagePane(window, documentId) != nullptr; }, 60000);
    if (!co_await std::move(up))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-open"), QStringLiteral("the page's editor did not open"));
    auto read = tourSettle(context);
    co_await std::move(read);

    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    const QString filler = QDir::home().filePath(QStringLiteral(".filler"));
    if (!tourFillDisk(filler))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-fill"), QStringLiteral("the home's disk did not fill"));

    // The paragraph, typed at the page's end: told at once, with its copy.
    QWidget* web = fullPagePane(window, documentId)->webEditor()->webWidget();
    if (!web)
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-type"), QStringLiteral("no web view"));
    const QPoint inText(std::min(200, web->width() / 2), std::min(160, web->height() / 2));
    QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
    const QPoint at = surface == web ? inText : surface->mapFrom(web, inText);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    auto focused = tourWaitUntil(
        [web] {
            QWidget* focus = QApplication::focusWidget();
            return web && focus && (focus == web || web->isAncestorOf(focus));
        },
        5000);
    if (!co_await std::move(focused))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-type"),
                           QStringLiteral("a click in the page gave it no keyboard"));
    const QString paragraph = QStringLiteral("Typed while the disk was full and the service away.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), paragraph);
    auto told = tourCaptureWhen(
        context, kFullPageJourney, QStringLiteral("full-disk-page-told"),
        [window, documentId, paragraph] {
            tolvik::DocumentEditorPane* page = fullPagePane(window, documentId);
            const std::optional<QString> unkept = page && page->session() ? page->session()->unkeptOnDevice() : std::nullopt;
            return unkept && page->session()->content().contains(paragraph)
                   && fullPageToldWithCopy(tolvik::DocumentPageEditing::unkeptNoticeText(*unkept));
        },
        QStringLiteral("the paragraph typed on the full disk was not told at once as kept only in this window"));
    if (!co_await std::move(told))
        co_return false;
    tourTakeFullDiskWarnings(context, QStringLiteral("full-disk-page-told"));

    // Room again, then the stand-in: the paragraph lands once.
    if (!QFile::remove(filler))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-room"), QStringLiteral("the filler did not go"));
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    auto landed = tourWaitUntil(
        [&context, documentId, paragraph] { return fullPageStored(context, documentId).count(paragraph) == 1; },
        kFullPageLandCapMs);
    if (!co_await std::move(landed))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-landed"),
                           QStringLiteral("within %1 s the paragraph did not land (stored: %2)")
                               .arg(kFullPageLandCapMs / 1000)
                               .arg(fullPageStored(context, documentId).replace(u'\n', u'|')));
    auto settled = tourCaptureWhen(
        context, kFullPageJourney, QStringLiteral("full-disk-page-landed"),
        [window, documentId] {
            tolvik::DocumentEditorPane* page = fullPagePane(window, documentId);
            return page && page->session() && !page->session()->unkeptOnDevice() && !page->session()->keptOffline()
                   && !page->session()->conflict() && !tourSaveHeaders(window).waiting && !tourSaveHeaders(window).error;
        },
        QStringLiteral("the page still waits, says Error or says its text is kept only here after it landed"));
    if (!co_await std::move(settled))
        co_return false;
    auto quiet = tourSettle(context);
    co_await std::move(quiet);
    const QString stored = fullPageStored(context, documentId);
    if (stored.count(paragraph) != 1 || !stored.startsWith(seeded.trimmed()))
        co_return tourFail(context, kFullPageJourney, QStringLiteral("full-disk-page-once"),
                           QStringLiteral("the stand-in holds %1").arg(QString(stored).replace(u'\n', u'|')));
    tourPrint(QStringLiteral("   the paragraph typed on the full disk landed once"));
    co_return true;
}
