// The Library while the stand-in is away: "Launch plan" and "Vendor list" opened from their rows
// online, then the stand-in stops and "Onboarding", never read, is tapped twice in quick
// succession; for a spell the folders fold and unfold and pages are tapped, some fast, some
// waited on. The stand-in comes back while a page is opening, pages are tapped while the client
// reconnects, and "Onboarding" ends on its page.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/state/state_container.h"
#include "providers/sync/connection_notice.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "widgets/library/library_row_view.h"

#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <chrono>

namespace {

const QString kDocumentsOfflineJourney = QStringLiteral("documents-offline");
const QString kDocumentsOfflineNeverRead = QStringLiteral("Onboarding");
constexpr int kDocumentsOfflineAwayMs = 15000;
constexpr int kDocumentsOfflineStepCapMs = 30000;

tolvik::LibraryRowView* documentsOfflineRow(QWidget* window, const QString& title)
{
    if (!window)
        return nullptr;
    for (auto* sidebar : window->findChildren<tolvik::DocumentsSecondarySidebar*>())
        if (sidebar->isVisible())
            for (auto* row : sidebar->findChildren<tolvik::LibraryRowView*>())
                if (row->isVisible() && row->inputs().row.node.title() == title)
                    return row;
    return nullptr;
}

tolvik::DocumentEditorPane* documentsOfflinePage(QWidget* window, const QString& title)
{
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().title == title && page->isReady())
            return page;
    return nullptr;
}

void documentsOfflineClick(QWidget* target, QPoint at)
{
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

// Taps the row of that title when it is on show; false when it is not.
bool documentsOfflineTap(QWidget* window, const QString& title)
{
    tolvik::LibraryRowView* row = documentsOfflineRow(window, title);
    if (row)
        documentsOfflineClick(row, row->rect().center());
    return row != nullptr;
}

// The seeded demo's folders above each page the journey opens.
QStringList documentsOfflineFoldersOf(const QString& title)
{
    if (title == QLatin1String("On-call runbook"))
        return {QStringLiteral("Engineering")};
    if (title == QLatin1String("Quarterly review"))
        return {QStringLiteral("Finance"), QStringLiteral("Budgets")};
    return {QStringLiteral("Operations")};
}

// Unfolds the folders above the page until its row shows.
QCoro::Task<bool> documentsOfflineShowRow(QPointer<QWidget> window, QString title)
{
    auto listed = tourWaitUntil(
        [window, title] {
            if (documentsOfflineRow(window, title))
                return true;
            for (const QString& folder : documentsOfflineFoldersOf(title))
                if (tolvik::LibraryRowView* row = documentsOfflineRow(window, folder); row && !row->inputs().row.expanded) {
                    documentsOfflineClick(row, row->chevronRect().center().toPoint());
                    break;
                }
            return false;
        },
        kDocumentsOfflineStepCapMs);
    co_return co_await std::move(listed);
}

QCoro::Task<void> documentsOfflinePause(int ms)
{
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_await std::move(pause);
}

} // namespace

QCoro::Task<bool> journeyDocumentsOffline(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kDocumentsOfflineJourney, kDocumentsOfflineJourney,
                           QStringLiteral("no main window or no stand-in of the tour's own"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    const QSize wide = window->size();
    window->resize(790, 950);
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    for (const QString& title : {QStringLiteral("Launch plan"), QStringLiteral("Vendor list")}) {
        auto listed = documentsOfflineShowRow(window, title);
        if (!co_await std::move(listed))
            co_return tourFail(context, kDocumentsOfflineJourney, QStringLiteral("documents-offline-row"),
                               QStringLiteral("the Library shows no row \"%1\"").arg(title));
        documentsOfflineTap(window, title);
        auto opened = tourWaitUntil([window, title] { return documentsOfflinePage(window, title) != nullptr; },
                                    kDocumentsOfflineStepCapMs);
        if (!co_await std::move(opened))
            co_return tourFail(context, kDocumentsOfflineJourney, QStringLiteral("documents-offline-online"),
                               QStringLiteral("a tap on \"%1\" did not open its page").arg(title));
        tourPrint(QStringLiteral("   online opened \"%1\"").arg(title));
    }
    auto listed = documentsOfflineShowRow(window, kDocumentsOfflineNeverRead);
    if (!co_await std::move(listed))
        co_return tourFail(context, kDocumentsOfflineJourney, QStringLiteral("documents-offline-row"),
                           QStringLiteral("the Library shows no row \"Onboarding\""));
    auto settled = tourSettle(context);
    co_await std::move(settled);

    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    // Twice, as an impatient person taps a page that does not come.
    documentsOfflineTap(window, kDocumentsOfflineNeverRead);
    co_await documentsOfflinePause(30);
    documentsOfflineTap(window, kDocumentsOfflineNeverRead);
    tourPrint(QStringLiteral("   tapped \"Onboarding\" twice offline"));
    QElapsedTimer away;
    away.start();
    for (int round = 1; away.elapsed() < kDocumentsOfflineAwayMs; ++round) {
        for (const QString& folder : {QStringLiteral("Engineering"), QStringLiteral("Finance"), QStringLiteral("Operations")})
            if (tolvik::LibraryRowView* row = documentsOfflineRow(window, folder)) {
                documentsOfflineClick(row, row->chevronRect().center().toPoint());
                co_await documentsOfflinePause(150);
            }
        for (const QString& title : {QStringLiteral("On-call runbook"), QStringLiteral("Launch plan"), kDocumentsOfflineNeverRead}) {
            auto shown = documentsOfflineShowRow(window, title);
            if (co_await std::move(shown))
                documentsOfflineTap(window, title);
            co_await documentsOfflinePause(round % 2 ? 50 : 1500);
        }
        co_await documentsOfflinePause(1000);
    }
    tourReportFaults(context, QStringLiteral("documents-offline-away"));
    // Back while a page is opening.
    auto quarterly = documentsOfflineShowRow(window, QStringLiteral("Quarterly review"));
    if (co_await std::move(quarterly))
        documentsOfflineTap(window, QStringLiteral("Quarterly review"));
    co_await documentsOfflinePause(5);
    documentsOfflineTap(window, kDocumentsOfflineNeverRead);
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kDocumentsOfflineJourney, QStringLiteral("documents-offline-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    tourPrint(QStringLiteral("   the stand-in is back"));
    for (int i = 0; i < 6; ++i) {
        co_await documentsOfflinePause(100 * i);
        documentsOfflineTap(window, i % 2 ? kDocumentsOfflineNeverRead : QStringLiteral("Launch plan"));
    }
    auto reached = tourWaitUntil(
        [state] { return state->read(tolvik::connectionNoticeProvider).state().notice() == tolvik::ConnectionNotice::none; },
        int(90000 * tourBuildSlowdown()));
    if (!co_await std::move(reached))
        co_return tourFail(context, kDocumentsOfflineJourney, QStringLiteral("documents-offline-back"),
                           QStringLiteral("the window still says it cannot reach the service"));
    documentsOfflineTap(window, kDocumentsOfflineNeverRead);
    auto back = tourCaptureWhen(
        context, kDocumentsOfflineJourney, QStringLiteral("documents-offline-back"),
        [window] { return documentsOfflinePage(window, kDocumentsOfflineNeverRead) != nullptr; },
        QStringLiteral("\"Onboarding\" is not on its page once the stand-in is back"));
    const bool shown = co_await std::move(back);
    if (window)
        window->resize(wide);
    co_return shown;
}
