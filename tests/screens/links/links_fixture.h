#pragma once

#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/web_link.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace tolvik::test {

// A signed-in window with a router and a snack-bar host, whose desktop and
// in-app browsers record what they were asked to open.
class LinksWindow
{
public:
    explicit LinksWindow(int width = 1200)
    {
        LocationHistory::resetForTesting();
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        router = makeWindowRouter(std::move(sources), &state, window.get());
        router->setGeometry(window->rect());
        overlays = new OverlayHost(window.get());
        snacks = std::make_unique<SnackBarHost>(overlays);
        router->setSnackBarHost(snacks.get());
        window->show();
        setWebLinkOpener([this](const QUrl& url) {
            desktop.append(url.toString());
            return desktopAnswers;
        });
        setInAppBrowserOpener([this](const QUrl& url) {
            inApp.append(url.toString());
            return true;
        });
    }
    ~LinksWindow()
    {
        setWebLinkOpener({});
        setInAppBrowserOpener({});
        snacks.reset();
        window.reset();
        LocationHistory::resetForTesting();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    FakeClock clock;
    StateContainer state;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    OverlayHost* overlays = nullptr;
    std::unique_ptr<SnackBarHost> snacks;
    QStringList desktop;
    QStringList inApp;
    bool desktopAnswers = true;
};

} // namespace tolvik::test
