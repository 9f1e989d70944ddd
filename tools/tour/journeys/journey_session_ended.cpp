// The demo user's session ended from another computer while this window is busy with something
// else: with the Danger Zone's Logout confirmation open, the sign-in screen comes within 5 s and
// the confirmation of the ended session is gone with it; signed in again and with this client's
// link cut, the session ends at the service, and once the link is mended the sign-in screen comes
// within 5 s of it.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <optional>

namespace {

// A session the service ended shows the sign-in screen within this.
constexpr int kJourneySessionEndedMs = 5000;

// Ends every session of `userId` but one made here for the call: this window's among them.
bool journeySessionEndedElsewhere(TourContext& context, const QString& userId)
{
    const QString elsewhere = context.backend->signIn(userId);
    tolvik::devbackend::HttpRequest everywhere;
    everywhere.method = "POST";
    everywhere.path = QStringLiteral("/auth/v1/logout");
    everywhere.rawPath = everywhere.path;
    everywhere.query = QStringLiteral("scope=others");
    everywhere.headers = {{"Authorization", "Bearer " + elsewhere.toLatin1()},
                          {"apikey", context.backend->settings().anonKey.toLatin1()}};
    // The refresh the service refuses is how the window learns it.
    context.expectedHttp << QStringLiteral("POST /auth/v1/token -> 400");
    return context.backend->routeNow(everywhere).status == 204;
}

// Waits for the sign-in screen, then says how long it took; none, having failed, when it did not
// come within the 5 s. The service refuses each call of the ended session sent from `refusedFrom`
// (an index of the transport's sent requests) on: those 401s are its answer, not a fault.
QCoro::Task<std::optional<qint64>> journeySessionEndedSignInShows(TourContext& context, QPointer<QWidget> window,
                                                                  QString capture, QString when,
                                                                  std::optional<qsizetype> refusedFrom = std::nullopt)
{
    QElapsedTimer took;
    took.start();
    auto shown = tourWaitUntil(
        [window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); }, kJourneySessionEndedMs);
    if (!co_await std::move(shown)) {
        tourFail(context, QStringLiteral("session-ended"), capture,
                 QStringLiteral("%1 ms after the session ended %2 the window shows no sign-in screen")
                     .arg(took.elapsed())
                     .arg(when));
        co_return std::nullopt;
    }
    const qint64 ms = took.elapsed();
    auto settle = tourSettle(context);
    const QString settled = co_await std::move(settle);
    if (refusedFrom) {
        const QStringList& sent = context.transport->sent();
        for (qsizetype i = *refusedFrom; i < sent.size(); ++i)
            context.expectedHttp << sent.at(i) + QStringLiteral(" -> 401");
    }
    tourCapture(context, capture, settled);
    co_return ms;
}

} // namespace

QCoro::Task<bool> journeySessionEnded(TourContext& context)
{
    const QString journey = QStringLiteral("session-ended");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("session-ended: nobody is signed in"));
        co_return false;
    }
    QPointer<QWidget> window = context.application->mainWindow();
    // The Logout confirmation is up, unanswered, when the session ends elsewhere.
    auto asked = tourAskLogout(context, journey, QStringLiteral("session-ended"));
    if (!co_await std::move(asked))
        co_return false;
    if (!journeySessionEndedElsewhere(context, user->id))
        co_return tourFail(context, journey, QStringLiteral("session-ended-refused"),
                           QStringLiteral("the stand-in did not end the demo user's other sessions"));
    auto overDialog = journeySessionEndedSignInShows(context, window, QStringLiteral("session-ended-over-dialog"),
                                                     QStringLiteral("with the Logout confirmation open"));
    const std::optional<qint64> dialogMs = co_await std::move(overDialog);
    if (!dialogMs)
        co_return false;
    if (tourVisibleChild(window, QStringLiteral("confirmAccept")))
        co_return tourFail(context, journey, QStringLiteral("session-ended-dialog-left"),
                           QStringLiteral("the ended session's Logout confirmation stays over the sign-in screen"));

    // Signed in again, then offline: the service ends the session while this client cannot hear
    // of it, and the sign-in screen comes once the link is back.
    auto again = tourSignIn(context);
    if (!co_await std::move(again))
        co_return tourFail(context, journey, QStringLiteral("session-ended-sign-in"),
                           QStringLiteral("the demo user could not sign in again"));
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("session-ended-no-shell-again"),
                           QStringLiteral("no signed-in shell after signing in again"));
    tourOpen(*root, QStringLiteral("/chats"));
    auto chats = tourCaptureWhen(
        context, journey, QStringLiteral("session-ended-signed-in-again"),
        [] { return tourLocation().startsWith(QLatin1String("/chats")); }, QStringLiteral("the chats do not open"));
    if (!co_await std::move(chats))
        co_return false;
    if (!tourCutLink(context, true))
        co_return false;
    if (!journeySessionEndedElsewhere(context, user->id)) {
        tourCutLink(context, false);
        co_return tourFail(context, journey, QStringLiteral("session-ended-offline-refused"),
                           QStringLiteral("the stand-in did not end the demo user's other sessions"));
    }
    // A while away, as a laptop closed for a moment: nothing can tell this client meanwhile.
    auto away = tourWaitUntil([] { return false; }, 3000);
    co_await std::move(away);
    const bool stillIn = window && !tourVisibleChild(window, QStringLiteral("authScreen"));
    const qsizetype sentBefore = context.transport->sent().size();
    tourCutLink(context, false);
    auto back = journeySessionEndedSignInShows(context, window, QStringLiteral("session-ended-back-online"),
                                               QStringLiteral("while offline, once back"), sentBefore);
    const std::optional<qint64> backMs = co_await std::move(back);
    if (!backMs)
        co_return false;
    tourPrint(QStringLiteral("   session-ended: the sign-in screen %1 ms after the session ended with the Logout "
                             "confirmation open (gone with it); ended while offline, %2 ms after the link was back%3")
                  .arg(*dialogMs)
                  .arg(*backMs)
                  .arg(stillIn ? QString() : QStringLiteral(" (it showed already while offline)")));
    co_return true;
}
