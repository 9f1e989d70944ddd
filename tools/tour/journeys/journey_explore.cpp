// The Explore feed: "/explore" with a few items the stand-in holds, then an article opened in the
// in-app viewer, a comment written on it, its link copied from the share sheet, a search typed
// and cleared, and on a narrow window the drawer's way to "/more-apps".
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "screens/knowledge/content_comments_sheet.h"
#include "screens/knowledge/content_share_sheet.h"
#include "providers/knowledge/explore_notifier.h"
#include "providers/knowledge/knowledge_services.h"
#include "screens/knowledge/explore_feed_view.h"
#include "screens/knowledge/explore_screen.h"
#include "widgets/knowledge/explore_drawer.h"
#include "widgets/knowledge/explore_tab_bar.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"
#include "store.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/knowledge/content_engagement_bar.h"
#include "widgets/knowledge/explore_feed_card.h"
#include "widgets/knowledge/in_app_content_viewer.h"
#include "widgets/panels/panel_route.h"

#include <QLineEdit>
#include <nlohmann/json.hpp>

#include <QPointer>

namespace {

const QString kJourneyExplore = QStringLiteral("explore");
const QString kJourneyExploreArticle = QStringLiteral("tour_article_habits");

tolvik::ExploreFeedCard* journeyExploreCard(QWidget* window, const QString& id)
{
    for (tolvik::ExploreFeedCard* card : window->findChildren<tolvik::ExploreFeedCard*>())
        if (card->isVisible() && card->item().id == id)
            return card;
    return nullptr;
}

template<typename T>
T* journeyExploreOpen(QWidget* window)
{
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window)) {
        if (auto* content = dynamic_cast<T*>(route->content()))
            return content;
        if (T* inside = route->content() ? route->content()->findChild<T*>() : nullptr)
            return inside;
    }
    return nullptr;
}

void journeyExploreCloseAll(QWidget* window)
{
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
}

// The items the backend's feed answers: an article whose page the stand-in serves, a quote and
// a book of the archive's reader.
void journeyExploreSeed(TourContext& context)
{
    const QString page = context.backend->baseUrl().toString() + QStringLiteral("/fixtures/knowledge/pages/Habits");
    const tolvik::Json items = {
        {{"id", kJourneyExploreArticle.toStdString()},
         {"title", "How to build habits that actually stick"},
         {"subtitle", "Small steps every morning, kept for a month."},
         {"metadata", {{"contentType", "article"}, {"url", page.toStdString()}, {"sourceName", "Stand-in"},
                       {"author", "Maya Lindqvist"}}}},
        {{"id", "tour_quote_start"},
         {"title", "The secret of getting ahead is getting started."},
         {"metadata", {{"contentType", "quote"}, {"author", "Mark Twain"}}}},
        {{"id", "tour_book_art"},
         {"title", "The Art of War"},
         {"metadata", {{"contentType", "book"}, {"url", "https://archive.org/embed/artofwar00suntuoft"},
                       {"author", "Sun Tzu"}}}},
    };
    context.backend->store().setMetaJson(QStringLiteral("knowledge:items"), items);
}

} // namespace

QCoro::Task<bool> journeyExplore(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, kJourneyExplore, kJourneyExplore, QStringLiteral("no main window or stand-in"));
    journeyExploreSeed(context);
    tourPrint(QStringLiteral("   opened /explore ") + tourOpen(*root, QStringLiteral("/explore")));
    tourRestPointer();
    auto listed = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-feed"),
                                  [window] { return window && journeyExploreCard(window, kJourneyExploreArticle); },
                                  QStringLiteral("the feed did not show the article"));
    if (!co_await std::move(listed))
        co_return false;

    // The article opens in the viewer, over the feed.
    journeyExploreCard(window, kJourneyExploreArticle)->tapCard();
    auto viewed = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-viewer"),
                                  [window] {
                                      tolvik::InAppContentViewer* viewer =
                                          window ? journeyExploreOpen<tolvik::InAppContentViewer>(window) : nullptr;
                                      return viewer && !viewer->isLoading();
                                  },
                                  QStringLiteral("the article's viewer did not finish its page"));
    if (!co_await std::move(viewed))
        co_return false;
    Q_EMIT journeyExploreOpen<tolvik::InAppContentViewer>(window)->closeRequested();

    // A comment on it, in its thread.
    tolvik::ExploreFeedCard* card = journeyExploreCard(window, kJourneyExploreArticle);
    if (!card)
        co_return tourFail(context, kJourneyExplore, QStringLiteral("explore-comments"), QStringLiteral("the card went"));
    Q_EMIT card->engagementBar()->commentTapped();
    auto threadShown = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-comments"),
                                       [window] {
                                           auto* sheet = window ? journeyExploreOpen<tolvik::ContentCommentsSheet>(window) : nullptr;
                                           return sheet && sheet->body() != tolvik::ContentCommentsSheet::Body::loading;
                                       },
                                       QStringLiteral("the comments sheet did not load"));
    if (!co_await std::move(threadShown))
        co_return false;
    tolvik::ContentCommentsSheet* sheet = journeyExploreOpen<tolvik::ContentCommentsSheet>(window);
    sheet->input()->setText(QStringLiteral("Ten pages a day worked for me."));
    sheet->submit();
    auto commented = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-commented"),
                                     [window] {
                                         auto* shown = window ? journeyExploreOpen<tolvik::ContentCommentsSheet>(window) : nullptr;
                                         return shown && shown->body() == tolvik::ContentCommentsSheet::Body::list &&
                                                shown->headerCountText().contains(QLatin1Char('1'));
                                     },
                                     QStringLiteral("the comment did not show in the thread"));
    if (!co_await std::move(commented))
        co_return false;
    journeyExploreCloseAll(window);

    // Its link copied from the share sheet.
    card = journeyExploreCard(window, kJourneyExploreArticle);
    if (!card)
        co_return tourFail(context, kJourneyExplore, QStringLiteral("explore-share"), QStringLiteral("the card went"));
    Q_EMIT card->engagementBar()->shareTapped();
    auto shareShown = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-share"),
                                      [window] { return window && journeyExploreOpen<tolvik::ContentShareSheet>(window); },
                                      QStringLiteral("the share sheet did not open"));
    if (!co_await std::move(shareShown))
        co_return false;
    journeyExploreOpen<tolvik::ContentShareSheet>(window)->copyLink();
    auto copied = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-link-copied"),
                                  [window] {
                                      tolvik::SnackBarHost* snacks = window ? tolvik::SnackBarHost::forWidget(window) : nullptr;
                                      return snacks && snacks->currentText() == QLatin1String("Link copied");
                                  },
                                  QStringLiteral("\"Link copied\" was not said"));
    if (!co_await std::move(copied))
        co_return false;
    journeyExploreCloseAll(window);

    // A search, typed: after the quiet its results (or "No results found") fill the page.
    QPointer<tolvik::ExploreScreen> screen = window->findChild<tolvik::ExploreScreen*>();
    if (!screen)
        co_return tourFail(context, kJourneyExplore, QStringLiteral("explore-search"), QStringLiteral("no Explore screen"));
    tourTypeText(screen->searchField()->editor(), QStringLiteral("habits"));
    tolvik::ExploreNotifier* explore = &root->state().read(tolvik::knowledgeProvider);
    auto searched = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-search"),
                                    [screen, explore] {
                                        return screen && explore->state().hasSearch() && !explore->state().isSearching &&
                                               !screen->feed()->tabBar()->isVisible();
                                    },
                                    QStringLiteral("the search did not answer"));
    if (!co_await std::move(searched))
        co_return false;
    screen->searchField()->clear();
    auto cleared = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-search-cleared"),
                                   [screen, explore] {
                                       return screen && !explore->state().hasSearch() && screen->feed()->tabBar()->isVisible();
                                   },
                                   QStringLiteral("clearing the search did not bring the tabs back"));
    if (!co_await std::move(cleared))
        co_return false;

    // On a narrow window the menu opens the drawer; "Connectors" leads to "/more-apps".
    const QSize wide = window->size();
    window->resize(700, wide.height());
    auto menu = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-narrow"),
                                [screen] { return screen && screen->menuButton() && !screen->calendarShown(); },
                                QStringLiteral("no menu button on a narrow window"));
    if (!co_await std::move(menu))
        co_return false;
    screen->menuButton()->activate();
    auto drawn = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-drawer"),
                                 [screen] {
                                     tolvik::PanelRoute* route = screen ? screen->drawerRoute() : nullptr;
                                     return route && route->slideProgress() >= 1.0;
                                 },
                                 QStringLiteral("the drawer did not open"));
    if (!co_await std::move(drawn))
        co_return false;
    screen->drawer()->entryButton(QStringLiteral("/more-apps"))->activate();
    auto connectors = tourCaptureWhen(context, kJourneyExplore, QStringLiteral("explore-drawer-connectors"),
                                      [] {
                                          tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
                                          return router && router->currentLocation().startsWith(QLatin1String("/more-apps"));
                                      },
                                      QStringLiteral("\"Connectors\" did not lead to /more-apps"));
    const bool reached = co_await std::move(connectors);
    if (window)
        window->resize(wide);
    co_return reached;
}
