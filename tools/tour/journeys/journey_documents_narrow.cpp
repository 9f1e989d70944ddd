// The documents area on a narrow dark window with the web editor on: "Launch plan" opened from its
// row in the Library, then "Onboarding" (a process page) from the next row: each gets its page in
// the primary pane, whose resizes, handed out while that page is made, never rebuild it. At this
// width the page stands in front of the library, and its back leads to the library again. Then the
// theme goes back to light, which restyles every widget the two pages made.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/theme/theme_notifier.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_viewers/document_pane_view.h"
#include "screens/document_viewers/primary_document_pane.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "widgets/library/library_row_view.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>
#include <QTest>

namespace {

const QString kNarrowJourney = QStringLiteral("documents-narrow");

// The Library row on show with this title.
tolvik::LibraryRowView* journeyNarrowRow(QWidget* window, const QString& title)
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

// The primary pane's page of that title, made, ready and on show in front of the library.
tolvik::DocumentEditorPane* journeyNarrowPage(QWidget* window, const QString& title)
{
    if (!window)
        return nullptr;
    tolvik::DocumentEditorPane* found = nullptr;
    for (auto* pane : window->findChildren<tolvik::PrimaryDocumentPane*>())
        if (tolvik::DocumentPaneView* view = pane->paneView())
            if (tolvik::DocumentEditorPane* page = qobject_cast<tolvik::DocumentEditorPane*>(view->content()->pageView()))
                if (page->document().title == title && page->isReady() && page->isVisible())
                    found = page;
    return found;
}

void journeyNarrowClick(QWidget* target, QPoint at)
{
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

} // namespace

QCoro::Task<bool> journeyDocumentsNarrow(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state)
        co_return tourFail(context, kNarrowJourney, kNarrowJourney, QStringLiteral("no main window"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    state->read(tolvik::themeProvider).setBrightness(tolvik::Brightness::Dark, false);
    const QSize wide = window->size();
    window->resize(400, 800);
    const auto restore = [&] {
        if (window)
            window->resize(wide);
    };
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    for (const QString& title : {QStringLiteral("Launch plan"), QStringLiteral("Onboarding")}) {
        // Both pages are in the Operations folder: its chevron unfolds it.
        auto listed = tourWaitUntil(
            [window, title] {
                if (journeyNarrowRow(window, title))
                    return true;
                if (tolvik::LibraryRowView* folder = journeyNarrowRow(window, QStringLiteral("Operations")))
                    journeyNarrowClick(folder, folder->chevronRect().center().toPoint());
                return false;
            },
            15000);
        if (!co_await std::move(listed)) {
            restore();
            co_return tourFail(context, kNarrowJourney, QStringLiteral("documents-narrow-row"),
                               QStringLiteral("the Library shows no row \"%1\"").arg(title));
        }
        tolvik::LibraryRowView* row = journeyNarrowRow(window, title);
        journeyNarrowClick(row, row->rect().center());
        tourPrint(QStringLiteral("   tapped \"%1\"").arg(title));
        auto opened = tourCaptureWhen(
            context, kNarrowJourney, QStringLiteral("documents-narrow-") + tourSlug(title),
            [window, title] { return journeyNarrowPage(window, title) != nullptr; },
            QStringLiteral("a tap on \"%1\" did not open its page").arg(title));
        if (!co_await std::move(opened)) {
            restore();
            co_return false;
        }
        if (title == QStringLiteral("Onboarding"))
            break;
        // The page's own back leads to the library again.
        tolvik::AppIconButton* back = nullptr;
        if (tolvik::DocumentEditorPane* page = journeyNarrowPage(window, title))
            for (auto* button : page->findChildren<tolvik::AppIconButton*>(QStringLiteral("entity-editor-back")))
                if (button->isVisible())
                    back = button;
        if (!back) {
            restore();
            co_return tourFail(context, kNarrowJourney, QStringLiteral("documents-narrow-back"),
                               QStringLiteral("\"%1\" shows no way back to the library").arg(title));
        }
        journeyNarrowClick(back, back->rect().center());
        tourPrint(QStringLiteral("   tapped back on \"%1\"").arg(title));
        auto library = tourCaptureWhen(
            context, kNarrowJourney, QStringLiteral("documents-narrow-library"),
            [window, title] { return journeyNarrowRow(window, title) && !journeyNarrowPage(window, title); },
            QStringLiteral("back on \"%1\" did not show the library").arg(title));
        if (!co_await std::move(library)) {
            restore();
            co_return false;
        }
    }
    // Back to light from Settings, the page left standing: the restyle walks every widget the
    // pages made.
    tourPrint(QStringLiteral("   opened /settings ") + tourOpen(*root, QStringLiteral("/settings")));
    auto offered = tourCaptureWhen(
        context, kNarrowJourney, QStringLiteral("documents-narrow-settings"),
        [window] {
            if (!window)
                return false;
            for (auto* row : window->findChildren<QWidget*>(QStringLiteral("customize-appearance-light")))
                if (row->isVisible())
                    return true;
            // The narrow window lists the sections first.
            for (auto* row : window->findChildren<QWidget*>(QStringLiteral("settings-row-customize")))
                if (row->isVisible())
                    journeyNarrowClick(row, row->rect().center());
            return false;
        },
        QStringLiteral("Settings offers no light appearance"));
    if (!co_await std::move(offered)) {
        restore();
        co_return false;
    }
    for (auto* row : window->findChildren<QWidget*>(QStringLiteral("customize-appearance-light")))
        if (row->isVisible()) {
            journeyNarrowClick(row, row->rect().center());
            break;
        }
    tourPrint(QStringLiteral("   tapped Light"));
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    auto relit = tourCaptureWhen(
        context, kNarrowJourney, QStringLiteral("documents-narrow-light"),
        [window, state] {
            return state->read(tolvik::themeProvider).state().brightness == tolvik::Brightness::Light
                   && journeyNarrowPage(window, QStringLiteral("Onboarding")) != nullptr;
        },
        QStringLiteral("\"Onboarding\" is not on show again after the switch back to light"));
    const bool lit = co_await std::move(relit);
    restore();
    co_return lit;
}
