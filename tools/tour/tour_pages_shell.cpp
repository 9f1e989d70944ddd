// The page tour's shell pages and windows: search, feedback, sharing and access, teams, the profile,
// a tool's page, the quit prompt, the tracker window, the notification tray and the meeting cards.
#include "tour_pages.h"

#include "journeys/tour_peer.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/incoming_links.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/tray/quit_confirm.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/window/tracker_window_app.h"
#include "app_bootstrap/window/tracker_windows.h"
#include "chat/whatsapp_routes.h"
#include "core/links/internal_links.h"
#include "dev_backend.h"
#include "json_util.h"
#include "platform/host_channels.h"
#include "platform/linux/meeting_notices/meeting_card_window.h"
#include "providers/search/search_notifier.h"
#include "providers/state/state_container.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "screens/search/command_k_overlay.h"
#include "screens/sharing/access_panel.h"
#include "screens/sharing/access_panel_state.h"
#include "screens/sharing/access_sheet.h"
#include "screens/sharing/send_to_screen.h"
#include "screens/shell/feedback_dialog.h"
#include "screens/teams/create_team_wizard.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"
#include "services/session/account_session.h"
#include "services/teams/team_service.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "utils/paths/url_parts.h"
#include "utils/time/clock.h"
#include "widgets/meetings/meeting_recording_pill.h"
#include "widgets/notifications/notification_tray.h"
#include "widgets/panels/panel_route.h"
#include "widgets/rail/workspace_switcher.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/shell/search_wrapper.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <optional>
#include <memory>
#include <chrono>
#include <algorithm>

// The global search as a user opens it: Ctrl+K over the last page, a teammate's
// name typed, the hits captured, then Escape.
QCoro::Task<void> tourSearch(TourContext& context)
{
    tolvik::MainWindow* window = context.application->mainWindow();
    auto* wrapper = window ? window->findChild<tolvik::SearchWrapper*>() : nullptr;
    if (!wrapper) {
        tourPrintError(QStringLiteral("no search wrapper"));
        context.failed = true;
        co_return;
    }
    wrapper->openSearch();
    auto* overlay = window->findChild<tolvik::CommandKOverlay*>();
    if (!overlay) {
        tourPrintError(QStringLiteral("Ctrl+K opened no search panel"));
        context.failed = true;
        co_return;
    }
    context.transport->touch();
    const QString word = QStringLiteral("Ada");
    QTest::keyClicks(overlay->field()->editor(), word);
    // The search for the word typed answered, past the typing pause, before waiting for quiet.
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::SearchNotifier* search = state ? &state->read(tolvik::searchProvider) : nullptr;
    auto answered = tourWaitUntil(
        [search, word] { return !search || (search->state().query == word && !search->state().isLoading); }, kTourShowCapMs);
    const bool searched = co_await std::move(answered) && search;
    auto settle = tourSettle(context);
    QString note = co_await std::move(settle);
    if (!searched)
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("the search for \"Ada\" did not answer");
    if (overlay->items().isEmpty())
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("no hits for \"Ada\"");
    if (!note.isEmpty())
        context.failed = true;
    tourCapture(context, QStringLiteral("search"), note);
    QTest::keyClick(overlay->field()->editor(), Qt::Key_Escape);
}

// The feedback panel from the rail, then a report sent to the stand-in.
[[nodiscard]] QCoro::Task<void> tourFeedback(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    QWidget* railFeedback = tourVisibleChild(window, QStringLiteral("rail_feedback"));
    if (!railFeedback) {
        tourPrint(QStringLiteral("   no rail feedback button at this width; feedback panel skipped"));
        co_return;
    }
    QTest::mouseClick(railFeedback, Qt::LeftButton, {}, railFeedback->rect().center());
    auto opened = tourWaitThenRest([window] { return window->findChild<tolvik::FeedbackDialog*>() != nullptr; });
    co_await std::move(opened);
    tourRestPointer();
    auto* dialog = window->findChild<tolvik::FeedbackDialog*>();
    tourCapture(context, QStringLiteral("feedback"), dialog ? QString() : QStringLiteral("the panel did not open"));
    if (!dialog) {
        context.failed = true;
        co_return;
    }
    dialog->descriptionField()->setPlainText(QStringLiteral("The board jumps when a card is dropped on another column"));
    QWidget* send = tourVisibleChild(window, QStringLiteral("feedbackSend"));
    if (send)
        QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    auto sent = tourWaitUntil(
        [&context] {
            const QStringList& requests = context.transport->sent();
            return requests.contains(QStringLiteral("POST /api/v1/bug-reports/"));
        },
        kTourShowCapMs);
    const bool reached = co_await std::move(sent);
    auto told = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
    co_await std::move(told);
    tourCapture(context, QStringLiteral("feedback-sent"),
                reached ? QString() : QStringLiteral("the report did not reach the stand-in"));
    if (!reached)
        context.failed = true;
}

// The access sheet of the demo task, who has access and then the add step.
[[nodiscard]] QCoro::Task<void> tourAccess(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state) {
        tourPrint(QStringLiteral("   no window state; access sheet skipped"));
        co_return;
    }
    const tolvik::AccessTarget target{tolvik::ResourceType::Task, QStringLiteral("demo-task-release"),
                                      QStringLiteral("Ship the release"), std::nullopt, {}, false};
    tolvik::spawn(tolvik::showAccessSheet(window, *state, target), "tour.accessSheet");
    auto loaded = tourWaitUntil(
        [window] {
            auto* panel = window->findChild<tolvik::AccessPanel*>();
            return panel && panel->state().derive().loaded && panel->state().summary().has_value();
        },
        kTourShowCapMs);
    const bool ready = co_await std::move(loaded);
    auto shown = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
    co_await std::move(shown);
    tourRestPointer();
    tourCapture(context, QStringLiteral("access-sheet"), ready ? QString() : QStringLiteral("the access sheet did not load"));
    if (!ready)
        context.failed = true;
    if (auto* panel = window->findChild<tolvik::AccessPanel*>()) {
        panel->state().setStep(tolvik::AccessPanelStep::Add);
        auto adding = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
        co_await std::move(adding);
        tourCapture(context, QStringLiteral("access-sheet-add"), {});
    }
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
    co_await std::move(closed);
}

// A teammate's invitation opened by its link, then the create-team wizard from
// the rail's workspace menu, step by step, left with "Cancel".
[[nodiscard]] QCoro::Task<void> tourTeams(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    tolvik::AccountSession* session = tourAccountSession(context);
    if (!context.backend || !root || !session)
        co_return;
    tolvik::devbackend::DevBackend& backend = *context.backend;
    const QString noraId = backend.createUser(QStringLiteral("nora@northwind.example"), tourRandomPassword(),
                                              tolvik::Json{{"display_name", "Nora"}});
    const QString northwind = backend.createTeam(QStringLiteral("Northwind"), QStringLiteral("company"), noraId);
    tolvik::TeamServiceOptions asNora;
    asNora.transport = &tolvik::HttpTransport::instance();
    // The window's own team cache, whose rows are kept by user.
    asNora.cache = &session->teamCache();
    const QString noraToken = backend.signIn(noraId);
    asNora.currentUserId = [noraId]() -> std::optional<QString> { return noraId; };
    asNora.accessToken = [noraToken]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> token = noraToken;
        co_return token;
    };
    tolvik::TeamService nora(asNora);
    tolvik::CreateInviteOptions invite;
    invite.inviteeEmail = context.email;
    invite.message = QStringLiteral("Come help us plan the spring launch!");
    auto inviting = nora.createInvite(northwind, invite);
    const tolvik::Json sent = co_await std::move(inviting);
    const QString token = QString::fromStdString(sent.value("invite", tolvik::Json::object()).value("token", std::string()));
    if (token.isEmpty()) {
        tourPrintError(QStringLiteral("the stand-in made no invite link"));
        context.failed = true;
        co_return;
    }
    context.transport->touch();
    // The app's own link form of the invitation.
    root->openLink(QStringLiteral("tolvik://invite/") + token);
    tourRestPointer();
    auto settled = tourSettle(context);
    QString note = co_await std::move(settled);
    if (!tourLocation().startsWith(QStringLiteral("/invite/")))
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("the link did not open the invite");
    tourCapture(context, QStringLiteral("invite-link"), note);

    tolvik::MainWindow* window = context.application->mainWindow();
    auto* switcher = window ? window->findChild<tolvik::WorkspaceSwitcher*>() : nullptr;
    if (!switcher) {
        tourPrint(QStringLiteral("   no workspace switcher at this width; the create-team wizard skipped"));
        co_return;
    }
    switcher->choose(QString::fromLatin1(tolvik::kCreateWorkspaceValue));
    auto opened = tourWaitThenRest([window] { return window->findChild<tolvik::CreateTeamWizard*>() != nullptr; });
    co_await std::move(opened);
    auto* wizard = window->findChild<tolvik::CreateTeamWizard*>();
    if (!wizard) {
        tourCapture(context, QStringLiteral("create-team"), QStringLiteral("the wizard did not open"));
        context.failed = true;
        co_return;
    }
    QTest::keyClicks(wizard->nameField()->editor(), QStringLiteral("Launch crew"));
    tourCapture(context, QStringLiteral("create-team-basics"), {});
    for (const char* step : {"mission", "invite"}) {
        QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton, {}, wizard->primaryButton()->rect().center());
        const int wanted = QLatin1String(step) == QLatin1String("mission") ? 1 : 2;
        QPointer<tolvik::CreateTeamWizard> moving(wizard);
        auto slid = tourWaitThenRest([moving, wanted] { return !moving || moving->step() == wanted; });
        co_await std::move(slid);
        tourCapture(context, QStringLiteral("create-team-") + QString::fromLatin1(step),
                    wizard->step() == wanted ? QString() : QStringLiteral("\"Next\" did not move on"));
    }
    QTest::mouseClick(wizard->cancelButton(), Qt::LeftButton, {}, wizard->cancelButton()->rect().center());
    auto closed = tourWaitThenRest([window] { return window->findChild<tolvik::CreateTeamWizard*>() == nullptr; });
    co_await std::move(closed);
}

// A teammate's player profile inside the window, then as a full page of its own.
[[nodiscard]] QCoro::Task<void> tourProfile(TourContext& context)
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router || context.teammateId.isEmpty()) {
        tourPrint(QStringLiteral("   no teammate to visit; profile pages skipped"));
        co_return;
    }
    const QString location = QStringLiteral("/player/") + tolvik::encodeRouteId(context.teammateId);
    router->push(location);
    tourRestPointer();
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    QWidget* window = context.application->mainWindow();
    const bool shown = tourVisibleChild(window, QStringLiteral("playerProfileScreen")) != nullptr;
    tourCapture(context, QStringLiteral("player-profile"), shown ? note : QStringLiteral("the profile did not show"));
    QWidget* full = tourVisibleChild(window, QStringLiteral("profileOpenFullscreen"));
    if (!shown || !full) {
        context.failed = true;
        co_return;
    }
    QTest::mouseClick(full, Qt::LeftButton, {}, full->rect().center());
    tourRestPointer();
    auto settleFull = tourSettle(context);
    const QString fullNote = co_await std::move(settleFull);
    const bool fullShown = tourVisibleChild(window, QStringLiteral("playerProfileScreenFull")) != nullptr;
    tourCapture(context, QStringLiteral("player-profile-full"),
                fullShown ? fullNote : QStringLiteral("the full page did not show"));
    if (!fullShown)
        context.failed = true;
    if (tolvik::RouterView* back = tolvik::TolvikApp::routerHandle()) {
        back->pop();
        back->pop();
    }
}

// A marketplace tool's page opened from a tool link, over the stand-in's catalog.
[[nodiscard]] QCoro::Task<void> tourToolPage(TourContext& context)
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!router || !state) {
        tourPrint(QStringLiteral("   no router; the tool page skipped"));
        co_return;
    }
    const int depth = router->rootNavigator()->depth();
    const bool opened = tolvik::ToolDetailScreen::openRoute(router->rootNavigator(), *state,
                                                            QStringLiteral("https://tolvik.app/tools/sentry"));
    tourRestPointer();
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    QWidget* window = context.application->mainWindow();
    const bool shown = opened && tourVisibleChild(window, QStringLiteral("toolInstallActions")) != nullptr;
    tourCapture(context, QStringLiteral("tool-page"), shown ? note : QStringLiteral("the tool page did not show"));
    if (!shown)
        context.failed = true;
    if (tolvik::RouterView* back = tolvik::TolvikApp::routerHandle(); back && back->rootNavigator()->depth() > depth)
        back->rootNavigator()->pop();
}

// The tray's quit row asks in the main window first; the tour answers Cancel, so nothing quits.
[[nodiscard]] QCoro::Task<void> tourQuitConfirm(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    if (!window)
        co_return;
    auto answer = std::make_shared<std::optional<bool>>();
    tolvik::spawn([](QWidget* in, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
        *into = co_await tolvik::askToQuitTolvik(in);
    }(window, answer),
                  "tour quit confirmation");
    const auto cancelShown = [window]() -> tolvik::AppButton* {
        for (tolvik::AppButton* button : window->findChildren<tolvik::AppButton*>())
            if (button->isVisible() && button->label() == QLatin1String("Cancel"))
                return button;
        return nullptr;
    };
    auto shown = tourWaitThenRest([cancelShown] { return cancelShown() != nullptr; });
    co_await std::move(shown);
    tourPrint(QStringLiteral("   asked to quit from the tray"));
    tourCapture(context, QStringLiteral("quit-confirm"), {});
    tolvik::AppButton* cancel = cancelShown();
    if (cancel)
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    auto closed = tourWaitThenRest([cancel, answer] { return !cancel || answer->has_value(); });
    co_await std::move(closed);
    if (!cancel || !answer->has_value() || **answer) {
        tourPrintError(QStringLiteral("the quit confirmation did not answer Cancel"));
        context.failed = true;
    }
}

// The tracker window as the hot key opens it: its own window beside the main one, fed the view.
[[nodiscard]] QCoro::Task<void> tourTrackerWindow(TourContext& context)
{
    tolvik::TrackerWindows* windows = context.application->trackerWindows();
    if (!windows)
        co_return;
    tolvik::TrackerWindows& tracker = *windows;
    auto opened = tracker.host().open();
    co_await std::move(opened);
    auto shown = tourWaitThenRest([&tracker] {
        QWidget* window = tracker.host().window() ? tracker.windows().windowOf(*tracker.host().window()) : nullptr;
        return window && window->findChild<tolvik::TrackerWindowApp*>(QStringLiteral("tracker-window-app"));
    });
    co_await std::move(shown);
    QWidget* window = tracker.host().window() ? tracker.windows().windowOf(*tracker.host().window()) : nullptr;
    auto* app = window ? window->findChild<tolvik::TrackerWindowApp*>(QStringLiteral("tracker-window-app")) : nullptr;
    tourPrint(QStringLiteral("   opened the tracker window"));
    tourCapture(context, QStringLiteral("tracker-window"),
                !app ? QStringLiteral("the tracker window did not open")
                     : app->view() ? QString() : QStringLiteral("the tracker window has no view yet"),
                window);
    if (!app) {
        tourPrintError(QStringLiteral("the tracker window did not open"));
        context.failed = true;
        co_return;
    }
    // Closing it hides it: the window stays for the next open.
    window->close();
}

// The dashboard's page with the notification tray pressed open, then back to the conversations.
[[nodiscard]] QCoro::Task<void> tourNotificationTray(TourContext& context)
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router)
        co_return;
    router->go(QStringLiteral("/home"));
    auto opened = tourSettle(context);
    co_await std::move(opened);
    QWidget* window = context.application->mainWindow();
    auto* tray = qobject_cast<tolvik::NotificationTray*>(tourVisibleChild(window, QStringLiteral("notification-tray")));
    if (tray) {
        QTest::mouseClick(tray, Qt::LeftButton, {}, tray->rect().center());
        tourRestPointer();
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    const bool shown = tray && tray->isPanelShown() && !tray->rows().isEmpty();
    tourCapture(context, QStringLiteral("home-notification-tray"), shown ? note : QStringLiteral("the tray did not open with rows"));
    if (!shown)
        context.failed = true;
    if (tray)
        tray->hidePanel();
    if (tolvik::RouterView* back = tolvik::TolvikApp::routerHandle())
        back->go(QStringLiteral("/chats"));
    auto settleBack = tourSettle(context);
    co_await std::move(settleBack);
}

// The demo's open share links arriving from outside: the task link gives way to
// the task, the document link to the documents area.
QCoro::Task<void> tourShareLinks(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root) {
        tourPrint(QStringLiteral("   no root view; share links skipped"));
        co_return;
    }
    const QStringList tokens{QStringLiteral("demo-task-link"), QStringLiteral("demo-doc-link")};
    const QStringList captures{QStringLiteral("share-link-task"), QStringLiteral("share-link-document")};
    const QStringList expectations{QStringLiteral("/tasks/"), QStringLiteral("/documents")};
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString capture = captures[i];
        const QString expected = expectations[i];
        root->openLink(QStringLiteral("https://") + tolvik::productAppHosts().constFirst() + QStringLiteral("/share/")
                       + tokens[i]);
        tourRestPointer();
        auto settled = tourSettle(context);
        QString note = co_await std::move(settled);
        if (!tourLocation().startsWith(expected))
            note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("the link did not open its item");
        tourCapture(context, capture, note);
    }
}

// Text handed over from outside ("tolvik --share"): the send-to page opens
// on the demo workspace; two picks show the caption bar.
QCoro::Task<void> tourShareCompose(TourContext& context)
{
    tolvik::IncomingLinks::instance().deliverShare({QStringLiteral("Release notes are ready for review")});
    tourRestPointer();
    auto settled = tourSettle(context);
    QString note = co_await std::move(settled);
    auto* screen = context.application->mainWindow()->findChild<tolvik::SendToScreen*>();
    if (!tourLocation().startsWith(QStringLiteral("/share-compose")) || !screen) {
        tourCapture(context, QStringLiteral("share-send-to"), QStringLiteral("the share page did not open"));
        context.failed = true;
        co_return;
    }
    tourCapture(context, QStringLiteral("share-send-to"), note);
    const QStringList ids = screen->listedIds();
    for (qsizetype i = 0; i < std::min<qsizetype>(2, ids.size()); ++i)
        screen->toggle(ids[i]);
    auto picked = tourSettle(context);
    note = co_await std::move(picked);
    tourCapture(context, QStringLiteral("share-send-to-picked"),
                screen->selection().isEmpty() ? QStringLiteral("nothing to pick") : note);
    // Nothing sent: back to the chats for the steps that follow.
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
        router->go(QStringLiteral("/chats"));
}

// The meeting cards drawn outside the main window: a call in another app is offered for
// recording (collapsed, then with its choices), then dismissed.
[[nodiscard]] QCoro::Task<void> tourMeetingCards(TourContext& context)
{
    const auto cardShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* card = qobject_cast<tolvik::MeetingCardWindow*>(top); card && card->isVisible())
                return card;
        return static_cast<tolvik::MeetingCardWindow*>(nullptr);
    };
    const auto shoot = [&context](QWidget* card, const QString& name) {
        const int number = ++context.step;
        const QString file = QDir(context.options.outDir)
                                 .filePath(context.prefix + QStringLiteral("%1-%2.png").arg(number, 2, 10, QLatin1Char('0')).arg(name));
        QCoreApplication::sendPostedEvents();
        const bool saved = card && tourSavePng(card->grab(), file);
        tourPrint(QStringLiteral("%1 %2  %3").arg(number, 2, 10, QLatin1Char('0')).arg(name, saved ? file : QStringLiteral("(capture failed)")));
        if (!saved)
            context.failed = true;
    };
    tolvik::HostChannels& host = tolvik::HostChannels::instance();
    auto detected = host.callApp(QStringLiteral("tolvik/mic_monitor"), QStringLiteral("captureDetected"),
                                 tolvik::Json{{"offerId", "tour-offer"}, {"appName", "Zoom"}, {"bundleId", "us.zoom.xos"},
                                              {"neverRecordKey", "us.zoom.xos"}});
    co_await std::move(detected);
    auto shown = tourWaitUntil([&] { return cardShown() != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(shown)) {
        tourPrintError(QStringLiteral("the offer card did not show"));
        context.failed = true;
        co_return;
    }
    shoot(cardShown(), QStringLiteral("meeting-card-offer"));
    auto change = host.callApp(QStringLiteral("tolvik/meeting_notices"), QStringLiteral("cardAction"),
                               tolvik::Json{{"cardId", "offer:tour-offer"}, {"action", "link"}});
    co_await std::move(change);
    auto expanded = tourWaitUntil([&] { return cardShown() && !cardShown()->card().picks.isEmpty(); }, kTourShowCapMs);
    const bool choosing = co_await std::move(expanded);
    shoot(cardShown(), QStringLiteral("meeting-card-offer-choosing"));
    if (!choosing)
        tourPrint(QStringLiteral("   the offer has nothing to choose in this workspace"));
    auto notNow = host.callApp(QStringLiteral("tolvik/meeting_notices"), QStringLiteral("cardAction"),
                               tolvik::Json{{"cardId", "offer:tour-offer"}, {"action", "notNow"}});
    co_await std::move(notNow);
    auto gone = tourWaitUntil([&] { return cardShown() == nullptr; }, kTourShowCapMs);
    if (!co_await std::move(gone)) {
        tourPrintError(QStringLiteral("the offer card stayed after Not now"));
        context.failed = true;
    }
    // The recording pill the host floats over every app while a call records, a minute in (as the
    // app asks its host to show it).
    const auto pillShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* pill = qobject_cast<tolvik::MeetingRecordingPill*>(top); pill && pill->isVisible())
                return pill;
        return static_cast<tolvik::MeetingRecordingPill*>(nullptr);
    };
    const qint64 startedAt = tolvik::Clock::instance().now().millis() - 65 * 1000;
    auto recording = host.invoke(QStringLiteral("tolvik/meeting_notices"), QStringLiteral("setRecording"),
                                  tolvik::Json{{"recording", true}, {"title", "Weekly sync"}, {"startedAtMs", startedAt}});
    co_await std::move(recording);
    auto pillUp = tourWaitUntil([&] { return pillShown() != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(pillUp)) {
        tourPrintError(QStringLiteral("the recording pill did not show"));
        context.failed = true;
        co_return;
    }
    shoot(pillShown(), QStringLiteral("meeting-recording-pill"));
    auto stopped = host.invoke(QStringLiteral("tolvik/meeting_notices"), QStringLiteral("setRecording"),
                                tolvik::Json{{"recording", false}});
    co_await std::move(stopped);
    auto pillGone = tourWaitUntil([&] { return pillShown() == nullptr; }, kTourShowCapMs);
    if (!co_await std::move(pillGone)) {
        tourPrintError(QStringLiteral("the recording pill stayed after the recording stopped"));
        context.failed = true;
    }
}
