// More Apps as a user meets it: "/explore" on a narrow window, the drawer's "Connectors" to
// "/more-apps", "Connect All Apps" through the stand-in's Google sign-in (a browser that agrees to
// what Google's page asks), both tiles marked, then "Disconnect all" confirmed and both marks gone.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/links/desktop_links.h"
#include "dev_backend.h"
#include "store.h"
#include "providers/state/state_container.h"
#include "screens/knowledge/explore_screen.h"
#include "screens/more_apps/more_apps_screen.h"
#include "widgets/knowledge/explore_drawer.h"
#include "widgets/panels/panel_route.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

const QString kJourneyMoreApps = QStringLiteral("more-apps");

tolvik::MoreAppsScreen* journeyMoreAppsScreen(QWidget* window)
{
    if (!window)
        return nullptr;
    for (auto* screen : window->findChildren<tolvik::MoreAppsScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

QStringList journeyMoreAppsMarked(QWidget* window)
{
    QStringList marked;
    if (tolvik::MoreAppsScreen* screen = journeyMoreAppsScreen(window))
        for (tolvik::MoreAppsTile* tile : screen->tiles())
            if (tile->isConnected())
                marked << tile->app().id;
    return marked;
}

void journeyMoreAppsClick(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
}

} // namespace

QCoro::Task<bool> journeyMoreApps(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, kJourneyMoreApps, QStringLiteral("more-apps"), QStringLiteral("no window or stand-in"));

    // The way in: Explore's drawer on a narrow window, over a feed of one quote (no pictures from
    // hosts the tour cannot reach).
    context.backend->store().setMetaJson(
        QStringLiteral("knowledge:items"),
        nlohmann::ordered_json::array({{{"id", "tour_more_apps_quote"},
                                        {"title", "Well begun is half done."},
                                        {"metadata", {{"contentType", "quote"}, {"author", "Aristotle"}}}}}));
    const QSize wide = window->size();
    tourPrint(QStringLiteral("   opened /explore ") + tourOpen(*root, QStringLiteral("/explore")));
    window->resize(700, wide.height());
    auto narrow = tourCaptureWhen(
        context, kJourneyMoreApps, QStringLiteral("more-apps-explore"),
        [window] {
            for (auto* screen : window ? window->findChildren<tolvik::ExploreScreen*>() : QList<tolvik::ExploreScreen*>())
                if (screen->isVisible() && screen->menuButton() && screen->menuButton()->isVisible())
                    return true;
            return false;
        },
        QStringLiteral("Explore showed no menu button on a narrow window"));
    if (!co_await std::move(narrow))
        co_return false;
    QPointer<tolvik::ExploreScreen> explore;
    for (auto* screen : window->findChildren<tolvik::ExploreScreen*>())
        if (screen->isVisible())
            explore = screen;
    journeyMoreAppsClick(explore->menuButton());
    auto drawn = tourCaptureWhen(
        context, kJourneyMoreApps, QStringLiteral("more-apps-drawer"),
        [explore] {
            tolvik::PanelRoute* route = explore ? explore->drawerRoute() : nullptr;
            return route && route->slideProgress() >= 1.0;
        },
        QStringLiteral("the Explore drawer did not open"));
    if (!co_await std::move(drawn))
        co_return false;
    journeyMoreAppsClick(explore->drawer()->entryButton(QStringLiteral("/more-apps")));
    window->resize(wide);
    auto page = tourCaptureWhen(
        context, kJourneyMoreApps, QStringLiteral("more-apps-page"),
        [window] {
            tolvik::MoreAppsScreen* screen = journeyMoreAppsScreen(window);
            return screen && tourVisibleChild(screen, QStringLiteral("moreAppsConnectAll")) != nullptr;
        },
        QStringLiteral("\"Connectors\" did not lead to the More Apps page with \"Connect All Apps\""));
    if (!co_await std::move(page))
        co_return false;

    // The stand-in's Google page agrees at once; a browser fetch follows its redirect home.
    auto browser = std::make_shared<QNetworkAccessManager>();
    tolvik::setWebLinkOpener([browser](const QUrl& url) {
        QNetworkReply* reply = browser->get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    });
    journeyMoreAppsClick(tourVisibleChild(journeyMoreAppsScreen(window), QStringLiteral("moreAppsConnectAll")));
    auto connected = tourCaptureWhen(
        context, kJourneyMoreApps, QStringLiteral("more-apps-connected"),
        [window] {
            tolvik::MoreAppsScreen* screen = journeyMoreAppsScreen(window);
            const QStringList marked = journeyMoreAppsMarked(window);
            return screen && marked.contains(QStringLiteral("gmail")) && marked.contains(QStringLiteral("calendar"))
                && tourVisibleChild(screen, QStringLiteral("moreAppsDisconnectAll")) != nullptr;
        },
        QStringLiteral("Connect All Apps did not mark Gmail and Calendar"));
    const bool didConnect = co_await std::move(connected);
    tolvik::setWebLinkOpener({});
    if (!didConnect)
        co_return false;

    journeyMoreAppsClick(tourVisibleChild(journeyMoreAppsScreen(window), QStringLiteral("moreAppsDisconnectAll")));
    auto asked = tourCaptureWhen(
        context, kJourneyMoreApps, QStringLiteral("more-apps-confirm"),
        [window] {
            const QList<tolvik::PanelRoute*> routes = tolvik::PanelRoute::openRoutes(window);
            return !routes.isEmpty() && routes.last()->findChild<tolvik::AppButton*>(QStringLiteral("confirmAccept"));
        },
        QStringLiteral("\"Disconnect all\" asked nothing"));
    if (!co_await std::move(asked))
        co_return false;
    journeyMoreAppsClick(
        tolvik::PanelRoute::openRoutes(window).last()->findChild<tolvik::AppButton*>(QStringLiteral("confirmAccept")));
    auto cleared = tourCaptureWhen(
        context, kJourneyMoreApps, QStringLiteral("more-apps-disconnected"),
        [window] {
            tolvik::MoreAppsScreen* screen = journeyMoreAppsScreen(window);
            // Notion and other connectors stay as they were.
            const QStringList marked = journeyMoreAppsMarked(window);
            return screen && !marked.contains(QStringLiteral("gmail")) && !marked.contains(QStringLiteral("calendar"))
                && !screen->isDisconnecting()
                && tourVisibleChild(screen, QStringLiteral("moreAppsConnectAll")) != nullptr;
        },
        QStringLiteral("after Disconnect all the tiles kept their marks"));
    co_return co_await std::move(cleared);
}
