// The Library: "/documents" with the demo workspace, its sidebar captured in every lens; then
// "New page inside" from the Engineering folder's menu makes a page in that folder, which opens
// with the caret in its title.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "models/library/library_records.h"
#include "providers/library/library_filters_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "screens/web_editor/web_editor_view.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/library/library_row_view.h"
#include "widgets/menus/menu_row.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QSet>
#include "providers/library/library_sidebar_state.h"
#include "widgets/ui/controls/app_search_field.h"

#include <QLineEdit>
#include <QTest>

namespace {

tolvik::DocumentsSecondarySidebar* journeyLibrarySidebar(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::DocumentsSecondarySidebar* sidebar : window->findChildren<tolvik::DocumentsSecondarySidebar*>())
        if (sidebar->isVisible())
            return sidebar;
    return nullptr;
}

// Settled: rows or a message, and no level of the lens still loading its first rows.
bool journeyLibrarySettled(QWidget* window)
{
    tolvik::DocumentsSecondarySidebar* sidebar = journeyLibrarySidebar(window);
    if (!sidebar)
        return false;
    for (const QString& key : sidebar->keys())
        if (key.startsWith(QLatin1String("tail:")))
            return false;
    return !sidebar->keys().isEmpty() || !sidebar->messageText().isEmpty();
}

tolvik::LibraryRowView* journeyLibraryRow(QWidget* window, const QString& title)
{
    tolvik::DocumentsSecondarySidebar* sidebar = journeyLibrarySidebar(window);
    if (!sidebar)
        return nullptr;
    for (auto* row : sidebar->findChildren<tolvik::LibraryRowView*>())
        if (row->isVisible() && row->inputs().row.node.title() == title)
            return row;
    return nullptr;
}

tolvik::MenuRow* journeyLibraryMenuRow(const QString& label)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::MenuRow* row : top->findChildren<tolvik::MenuRow*>())
            if (row->isVisible() && row->label() == label)
                return row;
    return nullptr;
}

// The ids of the demo workspace's pages.
QSet<QString> journeyLibraryPageIds(TourContext& context)
{
    QSet<QString> ids;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        ids.insert(QString::fromStdString(row.value("id", std::string())));
    return ids;
}

} // namespace

QCoro::Task<bool> journeyLibrary(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, QStringLiteral("library"), QStringLiteral("library"), QStringLiteral("no main window"));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (state && !context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    static const std::pair<tolvik::LibraryLens, const char*> kLenses[] = {
        {tolvik::LibraryLens::wiki, "library-wiki"},       {tolvik::LibraryLens::mine, "library-mine"},
        {tolvik::LibraryLens::source, "library-source"},   {tolvik::LibraryLens::archive, "library-archive"},
        {tolvik::LibraryLens::trash, "library-trash"},
    };
    for (const auto& [lens, name] : kLenses) {
        if (state) {
            auto& filters = state->read(tolvik::libraryFiltersProvider);
            filters.setState(filters.state().copyWith({.lens = lens}));
        }
        tourPrint(QStringLiteral("   lens ") + tolvik::libraryLensName(lens));
        auto shown = tourCaptureWhen(context, QStringLiteral("library"), QString::fromLatin1(name),
                                     [window] { return journeyLibrarySettled(window); },
                                     QStringLiteral("the Library sidebar did not settle"));
        if (!co_await std::move(shown))
            co_return false;
    }

    // "New page inside" from a folder's menu.
    if (state) {
        auto& filters = state->read(tolvik::libraryFiltersProvider);
        filters.setState(filters.state().copyWith({.lens = tolvik::LibraryLens::wiki}));
    }
    const QString folderTitle = QStringLiteral("Engineering");
    auto folderShown = tourWaitUntil([window, folderTitle] { return journeyLibraryRow(window, folderTitle) != nullptr; }, 10000);
    if (!co_await std::move(folderShown) || !context.backend)
        co_return tourFail(context, QStringLiteral("library"), QStringLiteral("library-new-inside"),
                           QStringLiteral("the Library shows no \"%1\"").arg(folderTitle));
    tolvik::LibraryRowView* folder = journeyLibraryRow(window, folderTitle);
    const QString folderId = folder->inputs().row.node.id();
    const QSet<QString> before = journeyLibraryPageIds(context);
    const QPoint at = folder->rect().center();
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, folder->mapToGlobal(at));
    QApplication::sendEvent(folder, &press);
    auto menuUp = tourWaitUntil([] { return journeyLibraryMenuRow(QStringLiteral("New page inside")) != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(menuUp))
        co_return tourFail(context, QStringLiteral("library"), QStringLiteral("library-new-inside"),
                           QStringLiteral("the folder's menu offers no \"New page inside\""));
    journeyLibraryMenuRow(QStringLiteral("New page inside"))->activate();
    QString made;
    auto opened = tourCaptureWhen(
        context, QStringLiteral("library"), QStringLiteral("library-new-inside"),
        [&context, &made, before, window, folderId] {
            for (const QString& id : journeyLibraryPageIds(context))
                if (!before.contains(id))
                    made = id;
            if (made.isEmpty())
                return false;
            const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), made);
            if (!row || QString::fromStdString(row->dump()).indexOf(folderId) < 0)
                return false;
            QWidget* focus = QApplication::focusWidget();
            for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
                if (page->isVisible() && page->document().id == made && focus
                    && ((page->titleField() && page->titleField()->isAncestorOf(focus))
                        || (page->webEditor() && page->webEditor()->isAncestorOf(focus))))
                    return true;
            return false;
        },
        QStringLiteral("\"New page inside\" made no page in the folder that opened with the caret in its title"));
    if (!co_await std::move(opened)) {
        QWidget* focus = QApplication::focusWidget();
        tourPrintError(QStringLiteral("   made \"%1\"; the keyboard in %2")
                           .arg(made, focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing")));
        co_return false;
    }
    // A word of a title typed into the sidebar's search finds the page.
    if (state) {
        auto& filters = state->read(tolvik::libraryFiltersProvider);
        filters.setState(filters.state().copyWith({.lens = tolvik::LibraryLens::wiki}));
    }
    tolvik::DocumentsSecondarySidebar* sidebar = journeyLibrarySidebar(window);
    QLineEdit* field = sidebar ? tourEditorIn(sidebar->searchField()) : nullptr;
    if (!field)
        co_return tourFail(context, QStringLiteral("library"), QStringLiteral("library-search"),
                           QStringLiteral("the Library sidebar shows no search field"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("runbook"));
    auto found = tourCaptureWhen(
        context, QStringLiteral("library"), QStringLiteral("library-search"),
        [window] {
            tolvik::DocumentsSecondarySidebar* shown = journeyLibrarySidebar(window);
            if (!shown || shown->search()->state().query != QLatin1String("runbook") || shown->search()->state().searching)
                return false;
            for (const tolvik::Document& document : shown->search()->state().results)
                if (document.title == QLatin1String("On-call runbook"))
                    return !shown->keys().isEmpty();
            return false;
        },
        QStringLiteral("searching \"runbook\" did not list \"On-call runbook\""));
    if (!co_await std::move(found))
        co_return false;
    field->clear();
    co_return true;
}
