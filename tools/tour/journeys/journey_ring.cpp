// An incoming call: Ada rings the demo user over the stand-in while the main window is away, so
// the ring window rings beside the in-app card; the demo user declines it, then answers a second
// ring from the card in the window, and opens a link to a third call while the second one ends.
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/calls/call_deep_link_screen.h"
#include "screens/incoming_call/incoming_call_screen.h"
#include "services/calls/calls_v2_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "core/config/app_constants.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_ring_window.h"
#include "widgets/calls/incoming_call_views.h"
#include "widgets/routing/router_view.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace {

constexpr auto kRingCallerEmail = "ada@tolvik.local";
// Calls the link's call while Ada is still in hers (the stand-in refuses a caller a second call).
constexpr auto kRingLinkCallerEmail = "noor@tolvik.local";
constexpr int kRingShowsCapMs = 15000;

// The ring window while it rings.
tolvik::CallRingWindow* ringWindowShown()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<tolvik::CallRingWindow*>(top);
        if (window && window->isVisible())
            return window;
    }
    return nullptr;
}

tolvik::IncomingCallScreen* ringCardIn(QWidget* window)
{
    for (auto* card : window->findChildren<tolvik::IncomingCallScreen*>())
        if (card->isVisible())
            return card;
    return nullptr;
}

void ringSaveWindow(TourContext& context, QWidget* window, const QString& name)
{
    const QString file = QDir(context.options.outDir).filePath(QStringLiteral("ring-window-%1.png").arg(name));
    if (window && tourSavePng(window->grab(), file))
        tourPrint(QStringLiteral("   ring window: ") + file);
}

int ringRequests(TourContext& context, const QString& path)
{
    return int(context.backend->requestsTo(path, "POST").size());
}

} // namespace

QCoro::Task<bool> journeyRing(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    tolvik::MainWindow* window = context.application->mainWindow();
    if (!user || !context.backend || !window) {
        tourPrintError(QStringLiteral("ring: nobody is signed in"));
        co_return false;
    }
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend->store().userByEmail(QString::fromLatin1(kRingCallerEmail));
    if (!ada) {
        tourPrintError(QStringLiteral("ring: the demo seed has no %1").arg(QLatin1String(kRingCallerEmail)));
        co_return false;
    }
    const std::optional<TourRoom> general = tourDemoRoom(context, QStringLiteral("ring"), QStringLiteral("General"));
    if (!general)
        co_return false;
    const std::optional<tolvik::devbackend::UserRecord> noor
        = context.backend->store().userByEmail(QString::fromLatin1(kRingLinkCallerEmail));
    if (!noor) {
        tourPrintError(QStringLiteral("ring: the demo seed has no %1").arg(QLatin1String(kRingLinkCallerEmail)));
        co_return false;
    }
    const QString adaToken = context.backend->signIn(ada->id);
    const QString noorToken = context.backend->signIn(noor->id);
    tolvik::CallsV2Client adaCalls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                    [] { return tolvik::AppConstants::backendUrl(); }});
    const QString suffix = QString::number(tolvik::Clock::instance().now().millis());
    const QString first = QStringLiteral("tour-ring-a-") + suffix;
    const QString second = QStringLiteral("tour-ring-b-") + suffix;

    // 1. The main window is away: Ada's ring shows the ring window.
    window->hide();
    auto created = adaCalls.create(adaToken, first, {user->id}, general->id, QStringLiteral("voice"));
    if (!co_await std::move(created))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-create"), QStringLiteral("the stand-in made no call"));
    auto rung = adaCalls.ring(adaToken, first, QStringList{user->id});
    if (!co_await std::move(rung))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-rung"), QStringLiteral("the stand-in rang nobody"));
    auto shows = tourWaitUntil([] { return ringWindowShown() != nullptr; }, kRingShowsCapMs);
    if (!co_await std::move(shows)) {
        window->show();
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-window"),
                           QStringLiteral("no ring window while the main window was hidden"));
    }
    tolvik::CallRingWindow* ringing = ringWindowShown();
    ringSaveWindow(context, ringing, QStringLiteral("first"));
    tourPrint(QStringLiteral("   ring window says: ") + ringing->ring().displayName);

    // 2. Back in the window, the same ring shows as the card; the ring window declines it.
    window->show();
    auto card = tourWaitUntil([window] { return ringCardIn(window) != nullptr; }, kRingShowsCapMs);
    if (!co_await std::move(card))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-card"), QStringLiteral("no in-app ring card"));
    tourCapture(context, QStringLiteral("ring-card"), QStringLiteral("the first ring, in the window"));
    auto* decline = ringing->findChild<tolvik::CallRoundButton*>(QStringLiteral("callRingWindow.decline"));
    if (!decline)
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-decline"), QStringLiteral("no decline button"));
    decline->click();
    const QString declinePath = QStringLiteral("/api/v1/calls/") + first + QStringLiteral("/decline");
    auto declined = tourWaitUntil([&] { return ringRequests(context, declinePath) == 1 && !ringCardIn(window)
                                           && !ringWindowShown(); },
                                  kRingShowsCapMs);
    if (!co_await std::move(declined))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-declined"),
                           QStringLiteral("the decline did not reach the stand-in once, or the ring stayed up"));
    tourCapture(context, QStringLiteral("ring-declined"), QStringLiteral("declined: the card and the ring window went"));

    // 3. A second ring, answered from the card.
    auto createdAgain = adaCalls.create(adaToken, second, {user->id}, general->id, QStringLiteral("voice"));
    if (!co_await std::move(createdAgain))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-create-2"), QStringLiteral("no second call"));
    auto rungAgain = adaCalls.ring(adaToken, second, QStringList{user->id});
    if (!co_await std::move(rungAgain))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-rung-2"), QStringLiteral("no second ring"));
    auto cardAgain = tourWaitUntil([window] { return ringCardIn(window) != nullptr; }, kRingShowsCapMs);
    if (!co_await std::move(cardAgain))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-card-2"), QStringLiteral("no second ring card"));
    tourCapture(context, QStringLiteral("ring-second"), QStringLiteral("the second ring, in the window"));
    auto* accept = ringCardIn(window)->findChild<tolvik::CallControlButton*>(QStringLiteral("incomingCallCard.accept"));
    if (!accept)
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-accept"), QStringLiteral("no accept button"));
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
    const QString acceptPath = QStringLiteral("/api/v1/calls/") + second + QStringLiteral("/accept");
    auto answered = tourWaitUntil([&] { return ringRequests(context, acceptPath) == 1 && !ringCardIn(window)
                                           && !ringWindowShown(); },
                                  kRingShowsCapMs);
    const bool wasAnswered = co_await std::move(answered);
    tourCapture(context, QStringLiteral("ring-answered"), QStringLiteral("answered: the card went and the call went to the window's call surfaces"));
    if (!wasAnswered) {
        auto ended = adaCalls.end(adaToken, second);
        co_await std::move(ended);
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-answered"),
                           QStringLiteral("the answer did not reach the stand-in once, or the ring stayed up"));
    }

    // 4. A call link from outside, opened while the second call is on: the link page asks on its
    // card, keeps asking through the second call's end, and Accept answers.
    const QString third = QStringLiteral("tour-ring-c-") + suffix;
    auto createdLink = adaCalls.create(noorToken, third, {user->id}, general->id, QStringLiteral("voice"));
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!co_await std::move(createdLink) || !router) {
        auto ended = adaCalls.end(adaToken, second);
        co_await std::move(ended);
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-link-create"),
                           router ? QStringLiteral("no third call") : QStringLiteral("no router"));
    }
    router->go(QStringLiteral("/call/") + third + QStringLiteral("?caller_id=") + noor->id
               + QStringLiteral("&caller_name=Noor%20Haddad&call_type=voice"));
    const auto linkCard = [window]() -> tolvik::IncomingCallCard* {
        auto* page = window->findChild<tolvik::CallDeepLinkScreen*>();
        return page && page->card()->isVisible() ? page->card() : nullptr;
    };
    auto asks = tourWaitUntil([&] { return linkCard() != nullptr; }, kRingShowsCapMs);
    if (!co_await std::move(asks)) {
        auto ended = adaCalls.end(adaToken, second);
        co_await std::move(ended);
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-link-card"),
                           QStringLiteral("the call link page did not ask on its card"));
    }
    // Ada ends the second call; the app has settled its end once it left the call itself.
    auto ended = adaCalls.end(adaToken, second);
    co_await std::move(ended);
    const QString leavePath = QStringLiteral("/api/v1/calls/") + second + QStringLiteral("/leave");
    auto left = tourWaitUntil([&] { return ringRequests(context, leavePath) == 1; }, kRingShowsCapMs);
    if (!co_await std::move(left))
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-second-end"),
                           QStringLiteral("the app did not leave the second call once Ada ended it"));
    const QString settled = co_await tourSettle(context);
    if (!linkCard())
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-link-kept"),
                           QStringLiteral("the second call's end took the call link page away (now at %1)%2")
                               .arg(tourLocation(), settled.isEmpty() ? QString() : QStringLiteral("; ") + settled));
    const QString linkAcceptPath = QStringLiteral("/api/v1/calls/") + third + QStringLiteral("/accept");
    if (ringRequests(context, linkAcceptPath) != 0)
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-link-card"),
                           QStringLiteral("the link answered before Accept"));
    tourCapture(context, QStringLiteral("ring-link"), QStringLiteral("a call link asks before it answers"));
    tolvik::CallControlButton* linkAccept = linkCard()->acceptButton();
    QTest::mouseClick(linkAccept, Qt::LeftButton, {}, linkAccept->rect().center());
    auto linkAnswered = tourWaitUntil([&] { return ringRequests(context, linkAcceptPath) == 1; }, kRingShowsCapMs);
    const bool linkWasAnswered = co_await std::move(linkAnswered);
    tourCapture(context, QStringLiteral("ring-link-answered"), QStringLiteral("accepted from the link's card"));
    auto endedLink = adaCalls.end(noorToken, third);
    co_await std::move(endedLink);
    if (!linkWasAnswered)
        co_return tourFail(context, QStringLiteral("ring"), QStringLiteral("ring-link-answered"),
                           QStringLiteral("Accept on the link's card did not reach the stand-in once"));
    co_return true;
}
