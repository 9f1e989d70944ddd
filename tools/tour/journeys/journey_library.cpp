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
    co_return true;
}
