// Logout as a person does it: Settings, the Danger Zone's "Logout", the confirmation's
// "Logout"; the sign-in screen comes at once, and Ada, signing in on the same window,
// sees her own rooms and nothing of the demo user's.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTest>

namespace {

constexpr int kJourneySignOutCapMs = 10000;
// A person waits this long for the sign-in screen after confirming.
constexpr int kJourneySignOutPromptMs = 2000;
constexpr auto kJourneySignOutAdaEmail = "ada@tolvik.local";

bool journeySignOutClick(QWidget* window, const QString& name)
{
    QWidget* target = tourVisibleChild(window, name);
    if (!target)
        return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return true;
}

} // namespace

QCoro::Task<bool> journeySignOut(TourContext& context)
{
    const QString journey = QStringLiteral("sign-out");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("sign-out: nobody is signed in"));
        co_return false;
    }
    tolvik::devbackend::Store& store = context.backend->store();
    const std::optional<tolvik::devbackend::UserRecord> ada = store.userByEmail(QString::fromLatin1(kJourneySignOutAdaEmail));
    if (!ada) {
        tourPrintError(QStringLiteral("sign-out: the demo seed has no %1").arg(QLatin1String(kJourneySignOutAdaEmail)));
        co_return false;
    }

    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-shell"), QStringLiteral("no signed-in shell"));
    tourOpen(*root, QStringLiteral("/settings"));
    auto sidebar = tourWaitUntil(
        [window] { return window && tourVisibleChild(window, QStringLiteral("settings-nav-dangerZone")); },
        kJourneySignOutCapMs);
    if (!co_await std::move(sidebar))
        co_return tourFail(context, journey, QStringLiteral("sign-out-settings"),
                           QStringLiteral("Settings shows no Danger Zone"));
    journeySignOutClick(window, QStringLiteral("settings-nav-dangerZone"));
    auto settings = tourCaptureWhen(
        context, journey, QStringLiteral("sign-out-danger-zone"),
        [window] { return window && tourVisibleChild(window, QStringLiteral("danger-zone-logout")); },
        QStringLiteral("the Danger Zone shows no Logout"));
    if (!co_await std::move(settings))
        co_return false;
    journeySignOutClick(window, QStringLiteral("danger-zone-logout"));
    auto asked = tourCaptureWhen(
        context, journey, QStringLiteral("sign-out-confirm"),
        [window] { return window && tourVisibleChild(window, QStringLiteral("confirmAccept")); },
        QStringLiteral("Logout asks nothing"));
    if (!co_await std::move(asked))
        co_return false;
    QElapsedTimer took;
    took.start();
    journeySignOutClick(window, QStringLiteral("confirmAccept"));
    auto atAuth = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); },
                                kJourneySignOutCapMs);
    if (!co_await std::move(atAuth))
        co_return tourFail(context, journey, QStringLiteral("sign-out-stuck"),
                           QStringLiteral("no sign-in screen %1 s after Logout (at %2)")
                               .arg(kJourneySignOutCapMs / 1000)
                               .arg(tourLocation()));
    const qint64 signedOutMs = took.elapsed();
    tourCapture(context, QStringLiteral("sign-out-sign-in"), QStringLiteral("after %1 ms").arg(signedOutMs));
    if (signedOutMs > kJourneySignOutPromptMs)
        tourPrint(QStringLiteral("   sign-out: the sign-in screen took %1 ms").arg(signedOutMs));

    // Ada signs in on the same window.
    const QString demoEmail = context.email;
    context.email = QString::fromLatin1(kJourneySignOutAdaEmail);
    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    context.email = demoEmail;
    if (!signedIn)
        co_return tourFail(context, journey, QStringLiteral("sign-out-ada-failed"), QStringLiteral("Ada could not sign in"));
    state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> now = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    if (!now || now->id != ada->id)
        co_return tourFail(context, journey, QStringLiteral("sign-out-not-ada"), QStringLiteral("the window is not Ada's"));
    root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, QStringLiteral("sign-out-no-shell"), QStringLiteral("Ada has no shell"));
    // Read once Ada is in: her first sign-in may make rooms of her own.
    QSet<QString> adaRooms;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(ada->id))
        adaRooms.insert(room.id);
    QStringList demoOnly;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (!adaRooms.contains(room.id))
            demoOnly.append(room.id);
    tourOpen(*root, QStringLiteral("/chats"));
    auto rooms = tourCaptureWhen(
        context, journey, QStringLiteral("sign-out-ada-chats"),
        [state] { return !state->read(tolvik::roomsNotifierProvider).state().chatRooms.isEmpty(); },
        QStringLiteral("Ada's chat list stays empty"));
    if (!co_await std::move(rooms))
        co_return false;
    for (const tolvik::ChatRoom& room : state->read(tolvik::roomsNotifierProvider).state().chatRooms) {
        if (!adaRooms.contains(room.id))
            co_return tourFail(context, journey, QStringLiteral("sign-out-leftover-room"),
                               QStringLiteral("Ada's list holds \"%1\", a room of the demo user only").arg(room.name.toOptional().value_or(room.id)));
    }
    for (const QString& roomId : demoOnly) {
        if (tourChatListRowOf(window, roomId))
            co_return tourFail(context, journey, QStringLiteral("sign-out-leftover-row"),
                               QStringLiteral("Ada's chat list shows a row of the demo user's room %1").arg(roomId));
    }
    tourPrint(QStringLiteral("   sign-out: the sign-in screen after %1 ms; Ada sees %2 rooms of her own, none of the %3 "
                             "of the demo user only")
                  .arg(signedOutMs)
                  .arg(state->read(tolvik::roomsNotifierProvider).state().chatRooms.size())
                  .arg(demoOnly.size()));
    co_return true;
}
