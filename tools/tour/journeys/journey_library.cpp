// The Library: "/documents" with the demo workspace, its sidebar captured in every lens.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "models/library/library_records.h"
#include "providers/library/library_filters_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "providers/library/library_sidebar_state.h"
#include "widgets/search/app_search_field.h"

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
