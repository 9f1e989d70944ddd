#include "app_bootstrap/tolvik_app.h"
#include "core/routing/app_redirect.h"

#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "widgets/web/web_editor_hosting.h"

#include "app_bootstrap/window/app_shell_frame.h"

#include "screens/assistant/group_wendo_slot.h"
#include "screens/media_viewer/gallery_actions.h"
#include "screens/computers/execution_viewer_binding.h"
#include "screens/calendar/calendar_screen.h"
#include "screens/goals/goals_list_screen.h"
#include "screens/wallet/wallet_screen.h"
#include "screens/document_editor/doc_comments.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/documents_main/documents_main_screen.h"
#include "screens/linked_work/goal_linked_page.h"
#include "screens/stages/stage_board_view.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/call_log/call_history_lens.h"
#include "screens/meetings/meeting_join_screen.h"
#include "screens/meetings/live_transcript_panel.h"
#include "screens/meetings/meeting_notepad.h"
#include "screens/meetings/meeting_proposal_card.h"
#include "screens/meetings/schedule_panel.h"
#include "screens/meetings/meeting_views.h"
#include "screens/tasks/editor/task_editor_views.h"
#include "screens/document_viewers/document_viewer_views.h"
#include "screens/documents/open_library_document.h"
#include "screens/tasks/tasks_shell.h"
#include "screens/chat/views/picking/forward_to_screen.h"
#include "screens/links/chats_route.h"
#include "screens/dashboard/needs_you_screen.h"
#include "screens/shell/task_announcements.h"
#include "screens/contacts/player_profile_screen.h"
#include "screens/auth/auth_screen.h"
#include "screens/auth/post_login_sync_screen.h"
#include "screens/calendar/calendar_setup_screen.h"
#include "screens/library/collection_overview.h"
#include "screens/library/documents_main_views_install.h"
#include "screens/mail/gmail_setup_screen.h"
#include "screens/mail/hosted_mail_section.h"
#include "screens/more_apps/more_apps_screen.h"
#include "screens/settings/connectors/connector_detail_screen.h"
#include "screens/settings/chat_storage_settings_screen.h"
#include "screens/calendar/calendar_settings_view.h"
#include "screens/settings/settings_page.h"
#include "screens/time_tracking/tracked_block_views.h"
#include "screens/time_tracking/tracker_settings_panel.h"
#include "screens/teams/create_team_wizard.h"
#include "screens/teams/create_and_open_group.h"
#include "screens/teams/groups_screen.h"
#include "screens/wallet/reward_celebration_host.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/motion/motion_mark.h"
#include "screens/teams/invite_deep_link_screen.h"

#include "app_bootstrap/startup/incoming_links.h"
#include "app_bootstrap/notification_bridges.h"
#include "app_bootstrap/call_link_page.h"
#include "app_bootstrap/window/root_call_handoffs.h"
#include "app_bootstrap/window/meeting_window_host.h"
#include "app_bootstrap/window/root_capture_hooks.h"
#include "app_bootstrap/window/document_views_install.h"
#include "app_bootstrap/window/meeting_row_actions_install.h"
#include "app_bootstrap/window/room_speaker_install.h"
#include "app_bootstrap/window/window_upkeep_install.h"
#include "providers/tasks/store/tracker_task_install.h"
#include "core/documents/document_url_open.h"
#include "core/features/preference_parsers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/document_insert/add_to_document_sheet.h"
#include "services/calls/call_audio_service.h"
#include "models/calls/call_engine.h"
#include "screens/calls/call_overlay_install.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "services/http/http_transport.h"
#include "services/gateway/chat_gateway.h"
#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_port.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "app_bootstrap/window/main_notification_window.h"
#include "app_bootstrap/platform_notifications.h"
#include "app_bootstrap/startup/startup_hooks.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/notifications/remote_message_handler.h"
#include "services/notifications/entry_trace.h"
#include "services/notifications/fcm_service.h"
#include "services/session/session_host.h"
#include "widgets/panels/panel_route.h"
#include "services/notifications/local_notification_service.h"
#include "core/links/internal_links.h"
#include "core/startup/app_ready_gate.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/auth/auth_notifier.h"
#include "providers/features/client_update_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/search/search_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/links/link_opening.h"
#include "screens/knowledge/explore_screen.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/links/deep_link_handler.h"
#include "screens/links/chat_link_screen.h"
#include "screens/links/share_deep_link_screen.h"
#include "screens/sharing/share_compose_route.h"
#include "models/sharing/shared_item.h"
#include "screens/settings/profile_screen.h"
#include "screens/release/release_card_rows.h"
#include "screens/update/client_update_gate.h"
#include "services/api/api_service.h"
#include "services/auth/secure_local_storage.h"
#include "services/device/device_info_service.h"
#include "services/presence/active_presence_service.h"
#include "services/sync/prefetch_service.h"
#include "providers/session/account_session_provider.h"
#include "services/session/account_session.h"
#include "utils/async/next_emission.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/alerts/alert_banner_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "screens/search/command_k_overlay.h"
#include "screens/shell/screen_recording_overlay.h"
#include "widgets/shell/search_wrapper.h"
#include "widgets/shell/splash_screen.h"
#include "widgets/shell/work_ref_opener.h"
#include "widgets/ui/controls/app_button.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcTolvikApp, "tolvik.app.root")

void tolvikAppLogWarning(const char* what, const std::exception& error)
{
    qCWarning(lcTolvikApp) << what << error.what();
}

QPointer<RouterView>& tolvikRouterHandleSlot()
{
    static QPointer<RouterView> handle;
    return handle;
}

QString tolvikErrorText(const std::exception_ptr& error)
{
    return exceptionText(error, QStringLiteral("Unknown error"));
}

// The round error mark of the start-error view, in the pack's error colour.
class TolvikErrorMark final : public QWidget
{
public:
    explicit TolvikErrorMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("initializationErrorIcon"));
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = AppTokens::forCurrentPack(Brightness::Light).colors.destructive;
        painter.setPen(QPen(colour, 2.5));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(16, 9), QPointF(16, 18));
        painter.drawPoint(QPointF(16, 23));
    }
};

// The app's own schemes name the place in their host and path
// ("tolvik://app/tasks/t1"): read them as that path on the app's own host.
QString tolvikAppOwnSchemeAsWebLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"tolvik" && scheme != u"brisko") || url.host().isEmpty())
        return link;
    QUrl web;
    web.setScheme(QStringLiteral("https"));
    web.setHost(productAppHosts().constFirst());
    web.setPath(QLatin1Char('/') + url.host() + url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (url.hasQuery())
        web.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    return web.toString(QUrl::FullyEncoded);
}

// "/meet/<code>": closing goes back, else to the chats.
QWidget* tolvikAppMeetingJoinPage(StateContainer& state, QPointer<RouterView> router, const QString& code)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<StateContainer> window(&state);
    QPointer<QWidget> where(page);
    MeetingJoinPorts ports = meetingJoinPorts(state, [window, where](CallSession session, QString code) -> QCoro::Task<void> {
        if (window)
            co_await UINavigationHandler::instance().openMeetingCall(std::move(session), std::move(code), *window, where);
    });
    ports.close = [router] {
        if (router && !router->pop())
            router->go(QStringLiteral("/chats"));
    };
    column->addWidget(new MeetingJoinScreen(code, std::move(ports), page));
    return page;
}

// The transcript's meeting-proposal cards.
void tolvikAppInstallMeetingProposalCards(StateContainer& state)
{
    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    side->meetingProposalCard = [](StateContainer& window, const ChatMessage& message, QWidget* parent) {
        return meetingProposalCardOf(window, message, parent);
    };
    sideViews.setState(std::move(side));
}

void tolvikAppInstallSchedulePanel(StateContainer& state)
{
    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    side->schedulePanel = [](StateContainer& window, SchedulePanelRequest request) -> QWidget* {
        return makeDockedSchedulePanel(window, std::move(request));
    };
    side->coverWithSchedulePanel = [](QWidget* context, QWidget* panel) {
        if (auto* schedule = qobject_cast<SchedulePanel*>(panel))
            coverWithSchedulePanel(context, schedule);
    };
    side->showSchedulePanel = [](QWidget* context, StateContainer& window, SchedulePanelRequest request) {
        spawn(showSchedulePanel(context, window, std::move(request)), "schedule panel");
    };
    sideViews.setState(std::move(side));
}

// The settings' sections the calendar and the time tracker draw.
SettingsSectionsBeside settingsSectionsBeside()
{
    SettingsSectionsBeside beside;
    beside.scheduling = [](StateContainer& state) { return makeSchedulingSection(state); };
    beside.timeTracker = [](StateContainer& state) -> QWidget* { return new TimeTrackerSection(state); };
    return beside;
}

} // namespace

std::optional<QString> linkEntrySection(const LinkEntryDecision& decision)
{
    if (!decision.location)
        return std::nullopt;
    if (decision.section)
        return decision.section;
    if (decision.target == u"task")
        return QStringLiteral("tasks");
    if (decision.target == u"chat")
        return QStringLiteral("chats");
    if (decision.target == u"document")
        return QStringLiteral("documents");
    return std::nullopt;
}

LinkEntryDecision decideLinkEntry(const QString& incoming)
{
    LinkEntryDecision decision;
    if (incoming.trimmed().isEmpty() || isShareHandoffLink(incoming))
        return decision;
    const QString link = tolvikAppOwnSchemeAsWebLink(incoming);
    const QUrl url(link);
    if (!isInternalAppHost(url.host()))
        return decision;
    const std::optional<QStringList> segments = linkSegments(link);
    const QString path = url.path();
    auto dropped = [&decision](const QString& detail) {
        decision.dropped = QStringLiteral("unknownType");
        decision.detail = detail;
        return decision;
    };
    if (!segments)
        return dropped(QString());
    const QStringList& parts = *segments;
    auto open = [&decision](const QString& target, const QString& location) {
        decision.target = target;
        decision.location = location;
        return decision;
    };
    if (path.startsWith(u"/share/") && parts.size() >= 2)
        return open(QStringLiteral("route"), codeRoute(QStringLiteral("/share"), parts[1]));
    if (path.startsWith(u"/invite/") && parts.size() >= 2)
        return open(QStringLiteral("teamInvite"), codeRoute(QStringLiteral("/invite"), parts[1]));
    if (parts.size() >= 2 && parts[0] == u"meet")
        return open(QStringLiteral("route"), codeRoute(QStringLiteral("/meet"), parts[1]));
    // A call's invite link opens the call's link screen with its query ("?invite=...").
    if (parts.size() >= 2 && parts[0] == u"call") {
        QString location = codeRoute(QStringLiteral("/call"), parts[1]);
        if (url.hasQuery() && linkQuery(link))
            location += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        return open(QStringLiteral("route"), location);
    }
    // The app's own meeting links ("tolvik://app/meet/<code>", "/app/meet/<code>") join as the web one does.
    if (parts.size() >= 3 && parts[0] == u"app" && parts[1] == u"meet")
        return open(QStringLiteral("route"), codeRoute(QStringLiteral("/meet"), parts[2]));
    if (path.startsWith(u"/app/chat/")) {
        QString location = path;
        if (url.hasQuery() && linkQuery(link))
            location += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        return open(QStringLiteral("chat"), location);
    }
    if (path.startsWith(u"/app/docs/"))
        return open(QStringLiteral("document"), path);
    if (path.startsWith(u"/app/tasks/"))
        return open(QStringLiteral("task"), path);
    if (const std::optional<QString> code = enrollmentCodeFromLink(link))
        return open(QStringLiteral("route"), enrollRoute(*code));
    // The web app's other pages ("/app/goals", "/app/doc/<id>", "/app/task/<id>", the settings pages,
    // "/app/marketplace") open where the router takes their web paths; any other "/app/" page is dropped.
    if (path.startsWith(u"/app/")) {
        const QString query = url.query(QUrl::FullyEncoded);
        if (const std::optional<QString> page = appWebPathLocation(path, query)) {
            const QString location = path + (url.hasQuery() ? QLatin1Char('?') + query : QString());
            if (page->startsWith(u"/documents"))
                return open(QStringLiteral("document"), location);
            if (page->startsWith(u"/tasks/"))
                return open(QStringLiteral("task"), location);
            open(QStringLiteral("route"), location);
            if (page->startsWith(u"/goals"))
                decision.section = QStringLiteral("goals");
            else if (page->startsWith(u"/settings"))
                decision.section = QStringLiteral("settings");
            return decision;
        }
    }
    return dropped(parts.isEmpty() ? QStringLiteral("/") : parts.first());
}

InitializationErrorApp::InitializationErrorApp(const QString& error, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("initializationError"));
    setAutoFillBackground(true);
    const AppTokens tokens = AppTokens::forCurrentPack(Brightness::Light);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.colors.systemBackground);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(16);
    layout->addWidget(new TolvikErrorMark(this), 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Initialization Error"), this);
    title->setObjectName(QStringLiteral("initializationErrorTitle"));
    QFont titleFont = tokens.bodyFont;
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, tokens.colors.label);
    title->setPalette(titlePalette);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("initializationErrorText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setText(error);
    text->setMaximumWidth(520);
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, tokens.colors.secondaryLabel);
    text->setPalette(textPalette);
    layout->addWidget(text, 0, Qt::AlignHCenter);

    auto* button = new AppButton(QStringLiteral("Retry"), this);
    button->setObjectName(QStringLiteral("initializationErrorRetry"));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &AppInteraction::tapped, this, &InitializationErrorApp::retryRequested);
    layout->addWidget(button, 0, Qt::AlignHCenter);
}

TolvikApp::TolvikApp(StateContainer& state, QWidget* parent) : TolvikApp(state, Options{}, parent)
{
}

TolvikApp::TolvikApp(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _options(std::move(options))
{
    setObjectName(QStringLiteral("tolvikApp"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _splash = new QuorvanSplashScreen(this);
    _stack->addWidget(_splash);

    // The router exists from here on, before the start finishes.
    RouterSources sources;
    if (_options.routerSources) {
        sources = _options.routerSources();
    } else {
        QPointer<StateContainer> container(&_state);
        sources.auth = [container]() -> RedirectAuthSnapshot {
            if (!container)
                return {};
            const AppAuthState& auth = container->read(authProvider).state();
            return RedirectAuthSnapshot{auth.isLoading || auth.isRestoringSession, auth.isAuthenticated};
        };
        // A switched-off module's or an unreleased feature's address leads to Tasks with the notice.
        sources.gates = [gates = std::make_shared<WindowRouteGates>(_state)]() -> const RouteGatePolicy* {
            return gates.get();
        };
    }
    _router = makeWindowRouter(std::move(sources), &_state, this);
    _router->hide();
    tolvikRouterHandleSlot() = _router;
    _notificationWindow = std::make_unique<MainNotificationWindow>(_state, _router);
    NotificationHandlerService::instance().setWindow(_notificationWindow.get());
    // Each account's push service hands its messages to this window's handler.
    FCMService::MessageHandler pushes = remoteMessageHandlerFor(
        RemoteMessageDevice{EntryTrace::instance(), LocalNotificationService::instance(),
                            NotificationHandlerService::instance()},
        _state);
    const auto givePushes = [pushes](AccountSession* session) {
        if (session)
            FCMService::of(*session).setMessageHandler(pushes);
    };
    givePushes(_state.session());
    if (SessionHost* host = _state.sessionHost()) {
        connect(host, &SessionHost::sessionChanged, this, givePushes);
        // A session that ends (a Logout, or ended at the service or from another computer) takes
        // its dialogs and sheets with it: none stays over the sign-in page acting for an account
        // that is gone.
        connect(host, &SessionHost::sessionChanged, this, [this](AccountSession* session) {
            if (session || !_router)
                return;
            for (PanelRoute* route : PanelRoute::openRoutes(_router))
                route->dismiss();
        });
    }
    // The editor's web engine is warmed for whoever signs in once a document is about to open: a
    // while on the documents screen, or a link to a document followed (its rows tell their own).
    if (ProcessContext* process = _state.process(); process && process->webEditors) {
        const auto warmEditor = [hosting = process->webEditors](AccountSession* session) {
            hosting->warmup().forUser(session ? std::optional<QString>(session->userId()) : std::nullopt);
        };
        warmEditor(_state.session());
        if (SessionHost* host = _state.sessionHost())
            connect(host, &SessionHost::sessionChanged, this, warmEditor);
        listen(
            _state.read(activeFeatureProvider), this,
            [hosting = process->webEditors](const QString& feature) {
                hosting->warmup().documentsShown(feature == QLatin1String("documents"));
            },
            true);
        connect(_router, &RouterView::locationChanged, this, [hosting = process->webEditors](const QString& location) {
            if (requestedDocumentIdOf(location))
                hosting->warmup().documentAboutToOpen();
        });
    }
    // Message actions and the media viewer forward through this window's screen.
    installForwardToScreen(_state);
    // Pages below the chat screens open rooms, and agent content goes into documents, through the window's hooks.
    installChatRoomOpener(_state);
    installChatThreadOpener(_state);
    installAddToDocument(_state);
    // Release and review cards in the transcripts come from the release feature, above the chat screens.
    installReleaseCardRows(_state);
    // The layout upkeep reads the caches' holders again and the AI usage through the window's hooks.
    installWindowUpkeepHooks(_state);
    // The tracker reads the window's tasks, and makes them, through the tasks feature's hooks.
    installTrackerTaskHooks(_state);
    // Adding someone heard in a room's call names them in its transcript through the calls.
    installRoomSpeakerRenamer(_state);
    // A group's page shows the group's assistant through the assistant's slot.
    installGroupWendoSlot(_state);
    // The library's meetings take their row menu from the call log.
    installMeetingRowActions(_state);
    // The chat sidebar's Calls lens is the call log's.
    installCallsLens(_state);
    // A contact's sheet opens its shared media in the media viewer.
    installContactGalleryOpener(_state);

    // A change of the feature gates runs the redirect again.
    if (!_options.routerSources) {
        try {
            listen(_state.read(featurePolicyContextProvider), this, [this](const auto&) { _router->refresh(); });
            listen(_state.read(featureGateSettledProvider), this, [this](const auto&) { _router->refresh(); });
        } catch (const std::exception& error) {
            qCWarning(lcTolvikApp) << "feature gates not followed:" << error.what();
        }
    }

    // The screens that exist so far; every other route shows its placeholder.
    if (!_options.routerSources) {
        QPointer<RouterView> router(_router);
        auto navigate = [router](const QString& location) {
            if (router)
                router->go(location);
        };
        _router->setPageBuilder(QStringLiteral("AuthScreen"),
                                [this, navigate](const RouteMatch&) -> QWidget* { return new AuthScreen(_state, navigate); });
        _router->setPageBuilder(QStringLiteral("PostLoginSyncScreen"), [this, navigate](const RouteMatch&) -> QWidget* {
            PostLoginSyncSteps steps;
            QPointer<StateContainer> state(&_state);
            steps.prefetchAll = [state] {
                if (state)
                    prefetchWindowHolders(*state);
            };
            return new PostLoginSyncScreen(_state, navigate, std::move(steps));
        });
        _router->setPageBuilder(QStringLiteral("GmailSetupScreen"), [this, navigate](const RouteMatch&) -> QWidget* {
            return new GmailSetupScreen(_state, navigate);
        });
        _router->setPageBuilder(QStringLiteral("MoreAppsScreen"), [this, router](const RouteMatch&) -> QWidget* {
            MoreAppsScreen::Routes routes;
            routes.go = [router](const QString& location) {
                if (router)
                    router->go(location);
            };
            routes.push = [router](const QString& location) {
                if (router)
                    router->push(location);
            };
            routes.canPop = [router] { return router && router->canPop(); };
            routes.pop = [router] {
                if (router)
                    router->pop();
            };
            return new MoreAppsScreen(_state, std::move(routes));
        });
        _router->setPageBuilder(QStringLiteral("CalendarSetupScreen"), [this, navigate](const RouteMatch&) -> QWidget* {
            return new CalendarSetupScreen(_state, navigate, CalendarSetupCalls::forWindow(_state));
        });
        _router->setPageBuilder(QStringLiteral("SettingsScreen"), [this, navigate, router](const RouteMatch& match) {
            return buildSettingsPage(_state, match, navigate,
                                     [router] { return router ? router->currentLocation() : QString(); },
                                     settingsSectionsBeside());
        });
        _router->setPageBuilder(QStringLiteral("ChatStorageSettingsScreen"), [this, router](const RouteMatch&) {
            ChatStorageSettingsScreen::Options page;
            page.showAppBar = true;
            page.back = [router] {
                if (router)
                    router->handleBack();
            };
            return new ChatStorageSettingsScreen(_state, std::move(page));
        });
        _router->setPageBuilder(QStringLiteral("PlayerProfileScreen"), [this](const RouteMatch& match) -> QWidget* {
            return new PlayerProfileScreen(_state, match.param(QStringLiteral("userId")),
                                           match.queryValue(QStringLiteral("fullscreen")) == QStringLiteral("1"));
        });
        _router->setPageBuilder(QStringLiteral("InviteDeepLinkScreen"), [this, navigate](const RouteMatch& match) {
            return new InviteDeepLinkScreen(_state, match.param(QStringLiteral("token")), navigate);
        });
        _router->setPageBuilder(QStringLiteral("ShareDeepLinkScreen"), [this, router](const RouteMatch& match) {
            // The link page gives way to what it opens; back never returns to it.
            auto replace = [router](const QString& location) {
                if (router)
                    router->replace(location);
            };
            return new ShareDeepLinkScreen(_state, match.param(QStringLiteral("token")), replace);
        });
        _router->setPageBuilder(QStringLiteral("SendToScreen"), [this, router](const RouteMatch& match) {
            return buildShareComposeRoute(_state, router, match);
        });
        _router->setPageBuilder(
            QStringLiteral("HomeScreen"), [this](const RouteMatch& match) { return buildChatsRoutePage(_state, match); },
            retargetChatsRoutePage);
        _router->setPageBuilder(QStringLiteral("CallDeepLinkScreen"), [this, router](const RouteMatch& match) {
            return buildCallDeepLinkPage(
                _state, router, CallDeepLinkArgs::fromLink(match.param(QStringLiteral("sessionId")), match.queryParams));
        });
        _router->setPageBuilder(QStringLiteral("MeetingJoinScreen"), [this, router](const RouteMatch& match) -> QWidget* {
            return tolvikAppMeetingJoinPage(_state, router, match.param(QStringLiteral("meetingCode")));
        });
        _router->setPageBuilder(QStringLiteral("ChatLinkScreen"), [this](const RouteMatch& match) -> QWidget* {
            return new ChatLinkScreen(_state, match.param(QStringLiteral("roomId")),
                                      match.queryValue(QStringLiteral("msg")));
        });
        installCreateTeamWizard(_state, this);
        installNewGroupCreator(_state, *_router);
        installTeamPages(*_router, _state);
        installProfilePage(*_router, _state);
        installNeedsYouScreen(*_router, _state);
        installTasksShell(*_router, _state);
        installTaskEditorViews(_state);
        installToolMailViews(_state);
        tolvikAppInstallSchedulePanel(_state);
        installMeetingViews(_state);
        installLiveTranscriptPanel(_state);
        installMeetingNotepadPanel(_state);
        tolvikAppInstallMeetingProposalCards(_state);
        installDocumentViewerViews(_state);
        installDocumentPageViews(_state);
        installDocumentLinkedViews(_state);
        installDocCommentThreadActions(_state);
        installLibraryDocumentHooks(_state, _router);
        installDocumentOverviewViews(_state);
        installDocumentsMainViews(_state);
        installStageBoardPage(*_router, _state);
        installGoalsPages(*_router, _state);
        installWalletScreen(*_router, _state);
        installTrackedBlockViews(_state);
        installCalendarScreen(*_router, _state);
        installDocumentsMainScreen(*_router, _state);
        installGoalLinkedPage(*_router, _state);
        installRunTerminalPage(*_router, _state);
        showTaskAnnouncements(this, _state);
        installConnectorDetailPage(*_router, _state);
        installExploreScreen(*_router, _state);
        installOnboardingScreen(*_router, _state);
    }

    // A session the keychain could not keep: said once, so the next start's
    // sign-in screen is no surprise.
    SecureLocalStorage::instance().setSessionNotKeptListener([self = QPointer<TolvikApp>(this)] {
        if (!self)
            return;
        if (SnackBarHost* snacks = SnackBarHost::forWidget(self)) {
            SnackBarRequest notice;
            notice.text = QString::fromUtf8(kSessionNotKeptNotice);
            notice.durationMs = 8000;
            snacks->show(notice);
        }
    });

    installCallHandoffs();
    installLinkOpeners();
    installCaptureHooks();

    // Readiness learns that the router is ready.
    AppReadyGate::instance().markRouterReady();

    // The critical start (it may finish at once, so after the router exists).
    spawn(runStart(false), "critical start");

    // Lifecycle: resuming refreshes the session and the signed-in services.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
        if (AccountSession* session = sessionOf(_state))
            session->activePresence().setForeground(appState == Qt::ApplicationActive);
        if (appState == Qt::ApplicationActive)
            onApplicationActive();
    });

    // Incoming links: the ones queued before the window, then each new one.
    connect(&IncomingLinks::instance(), &IncomingLinks::linkArrived, this, [this](const QString&) {
        for (const QString& link : IncomingLinks::instance().takePending())
            openLink(link);
    });
    const QStringList pending = IncomingLinks::instance().takePending();
    for (const QString& link : pending)
        openLink(link);

    // Things to share ("--share", "Open with", drops) open the share page.
    auto openShares = [this] {
        for (const QStringList& arguments : IncomingLinks::instance().takePendingShares()) {
            const std::optional<Json> item = sharedItemFromArguments(arguments);
            if (!item || !_router)
                continue;
            openShareCompose(*_router, _state, *item);
            if (QWidget* top = window(); top && top->isVisible()) {
                top->raise();
                top->activateWindow();
            }
        }
    };
    connect(&IncomingLinks::instance(), &IncomingLinks::shareArrived, this, openShares);
    openShares();
}

TolvikApp::~TolvikApp()
{
    _alive.invalidate();
    if (_removeReconnectHook)
        _removeReconnectHook();
    SecureLocalStorage::instance().setSessionNotKeptListener({});
    if (tolvikRouterHandleSlot() == _router)
        setWorkRefOpener({});
    if (tolvikRouterHandleSlot() == _router)
        tolvikRouterHandleSlot() = nullptr;
    if (NotificationHandlerService::instance().window() == _notificationWindow.get())
        NotificationHandlerService::instance().setWindow(nullptr);
}

RouterView* TolvikApp::routerHandle()
{
    return tolvikRouterHandleSlot().data();
}

QWidget* TolvikApp::currentView() const
{
    return _stack->currentWidget();
}

void TolvikApp::openLink(const QString& link)
{
    const LinkEntryDecision decision = decideLinkEntry(link);
    if (decision.location) {
        enterLocation(*decision.location, linkEntrySection(decision));
        if (QWidget* top = window(); top && top->isVisible()) {
            top->raise();
            top->activateWindow();
        }
        return;
    }
    const QString trimmed = link.trimmed();
    if (isShareHandoffLink(trimmed)) {
        spawn(_capture->checkForSharedContent(), "shared content check");
        return;
    }
    if (trimmed.startsWith(u"tolvik://") || trimmed.startsWith(u"brisko://")) {
        spawn(UINavigationHandler::instance().handleDeepLink(trimmed, _state, _router, QPointer<QWidget>(_router)),
              "deep link");
        return;
    }
    if (!decision.dropped.isEmpty())
        qCDebug(lcTolvikApp) << "link dropped:" << decision.dropped << decision.detail;
}

void TolvikApp::enterLocation(const QString& location, const std::optional<QString>& section)
{
    // The navigation state is set by whoever switches sections, never read
    // back from the route.
    if (section)
        _state.read(navigationProvider).setActiveFeature(*section, NavigationNotifier::getDefaultSubFeature(*section));
    _router->go(location);
}

void TolvikApp::retry()
{
    if (_phase != Phase::Failed)
        return;
    showPhase(Phase::Starting);
    spawn(runStart(true), "start after retry");
}

QCoro::Task<void> TolvikApp::runStart(bool withDeferred)
{
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        auto critical = _options.criticalStart ? _options.criticalStart() : initializeCritical();
        co_await std::move(critical);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // Whichever way the start ended, the chat list counts as attempted.
    AppReadyGate::instance().markChatListAttempted();
    if (failure) {
        _error = tolvikErrorText(failure);
        showPhase(Phase::Failed);
        co_return;
    }
    if (withDeferred && !_deferredStarted) {
        // Set before it runs, so the ready view does not schedule it again.
        _deferredStarted = true;
        showPhase(Phase::Ready);
        auto deferred = runDeferredOnce();
        co_await std::move(deferred);
        co_return;
    }
    showPhase(Phase::Ready);
    if (!_deferredStarted) {
        _deferredStarted = true;
        // After the current frame.
        QPointer<TolvikApp> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                spawn(self->runDeferredOnce(), "deferred start");
        });
    }
}

QCoro::Task<void> TolvikApp::runDeferredOnce()
{
    ++_deferredRuns;
    auto deferred = _options.deferredStart ? _options.deferredStart() : initializeAppDeferred();
    co_await std::move(deferred);
}

void TolvikApp::showPhase(Phase phase)
{
    _phase = phase;
    QWidget* view = nullptr;
    switch (phase) {
    case Phase::Starting:
        view = _splash;
        break;
    case Phase::Failed: {
        delete _errorView.data();
        auto* errorView = new InitializationErrorApp(_error, this);
        connect(errorView, &InitializationErrorApp::retryRequested, this, [this] { retry(); });
        _errorView = errorView;
        _stack->addWidget(_errorView);
        view = _errorView;
        break;
    }
    case Phase::Ready:
        if (!_appView)
            _appView = buildApp();
        // The first location (the redirect picks sign-in or the last feature), unless a link chose one.
        if (_router->currentLocation().isEmpty())
            _router->go(QStringLiteral("/"));
        view = _appView;
        break;
    }
    _stack->setCurrentWidget(view);
    if (phase != Phase::Failed && _errorView) {
        _errorView->deleteLater();
        _errorView = nullptr;
    }
    Q_EMIT phaseChanged(phase);
}

QWidget* TolvikApp::buildApp()
{
    // From the outermost inwards: the call surface, the forced-update gate, the
    // search wrapper, the alert banners, then the routed page. The wrappers are
    // made first, around an empty banner host, and placed in this view's stack
    // before the routed page is built inside them: under the app's style sheet a
    // widget given a new parent is polished again with everything below it, so
    // wrapping a built page would style the whole window once per wrapper.
    auto* banners = new AlertBannerHost(nullptr);
    installGlobalSearch();
    QWidget* content = new SearchWrapper(banners);
    if (_options.updateGate)
        content = new ClientUpdateGate(content, _state.read(clientUpdateProvider));
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("tolvikAppView") : content->objectName());
    // The recording pill floats over the page, under the call surface.
    {
        ScreenRecordingOverlay::Options recording;
        recording.ready = [] { return AppReadyGate::instance().ready(); };
        QPointer<TolvikApp> self(this);
        recording.router = [self]() -> RouterView* { return self ? self->router() : nullptr; };
        content = new ScreenRecordingOverlay(content, _state, std::move(recording));
    }
    // The call surface over everything else; its pages speak for the signed-in account. No media
    // client yet: joins say they could not connect.
    {
        CallPageHostPorts callHost;
        callHost.transport = &HttpTransport::instance();
        callHost.startRingback = [] { spawn(CallAudioService::instance().startRingbackTone(), "call ring-back"); };
        callHost.stopRingback = [] { spawn(CallAudioService::instance().stopRingbackTone(), "call ring-back stop"); };
        callHost.playNotificationBeep = [] { CallAudioService::instance().playNotificationBeep(); };
        content = installCallOverlay(content, _state, std::move(callHost), [] {
            if (const auto& system = CallEngine::installed().systemCalls)
                system->resetCallScreenFlag();
        });
    }
    _stack->addWidget(content);

    // The main window layout frames the feature pages; tests without the
    // real sources see the router alone.
    QWidget* routed = _options.routerSources ? static_cast<QWidget*>(_router) : new AppShellFrame(_router, _state, banners);
    banners->layout()->addWidget(routed);
    _router->show();
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        _router->setSnackBarHost(snacks);
    // Reward cards over the window, above banners and below full-window gates.
    QPointer<TolvikApp> owner(this);
    if (ProcessContext* process = _state.process()) {
        new RewardCelebrationHost(
            _state.read(rewardCelebrationProvider),
            [owner]() -> OverlayHost* { return owner ? OverlayHost::forWidget(owner) : nullptr; }, process->clock,
            process->scheduler, [] { return ReducedMotion::instance().enabled(); }, this);
    }
    return content;
}

void TolvikApp::installGlobalSearch()
{
    // The shell's Ctrl+K opens the search panel over this window's state, and
    // every way of closing it resets that state.
    QPointer<TolvikApp> self(this);
    SearchWrapper::setPanelFactory([self]() -> QWidget* {
        if (!self)
            return nullptr;
        QPointer<RouterView> router = self->_router;
        return new CommandKOverlay(self->_state, [router](const QString& location) {
            if (router)
                router->go(location);
        });
    });
    SearchWrapper::setSearchClosedHandler([self] {
        if (self)
            self->_state.read(searchProvider).hideSearch();
    });
}

QCoro::Task<void> TolvikApp::initializeCritical()
{
    const AliveGuard alive = _alive.guard();
    try {
        if (const auto& lastLeft = StartupHooks::instance().loadLastLeftSessions) {
            auto load = lastLeft();
            co_await std::move(load);
        }
        AuthNotifier& auth = _state.read(authProvider);
        auto restore = auth.loadSavedSession();
        co_await std::move(restore);
    } catch (...) {
        AppReadyGate::instance().markAuthResolved();
        throw;
    }
    AppReadyGate::instance().markAuthResolved();
    if (!alive)
        co_return;
    const AppAuthState auth = _state.read(authProvider).state();
    if (auth.isAuthenticated && auth.user) {
        if (AccountSession* session = sessionOf(_state))
            spawn(PrefetchService::of(*session).prefetchAll(), "prefetch at start");
        const QString userId = auth.user->id;
        if (const auto& presence = StartupHooks::instance().startPresence)
            presence(userId);
    }
}

QCoro::Task<void> TolvikApp::initializeAppDeferred()
{
    const AliveGuard alive = _alive.guard();
    const StartupHooks hooks = StartupHooks::instance();
    if (hooks.initGenerativeAi) {
        try {
            auto ai = hooks.initGenerativeAi();
            co_await std::move(ai);
        } catch (...) {
            logCaughtFailure(lcTolvikApp(), "setting up generative AI");
        }
    }
    if (!alive)
        co_return;
    auto services = initAuthenticatedServices();
    co_await std::move(services);
    if (!alive)
        co_return;
    try {
        const AppAuthState auth = _state.read(authProvider).state();
        if (auth.isAuthenticated && auth.user && !auth.user->id.isEmpty())
            _calls->startCallListener(auth.user->id);
        if (hooks.startMediaCacheCleaner)
            hooks.startMediaCacheCleaner();
    } catch (const std::exception& error) {
        tolvikAppLogWarning("call listener or media cache cleaner failed:", error);
    }
}

QCoro::Task<void> TolvikApp::initAuthenticatedServices(std::optional<QString> signedInUserId)
{
    if (_bootstrapSucceeded || _bootstrapRunning)
        co_return;
    const AliveGuard alive = _alive.guard();
    if (!signedInUserId) {
        const AppAuthState auth = _state.read(authProvider).state();
        if (auth.isAuthenticated && auth.user)
            signedInUserId = auth.user->id;
    }
    if (!signedInUserId || signedInUserId->isEmpty())
        co_return;
    const QString userId = *signedInUserId;
    _calls->setBoundUserId(userId);
    // The call sounds get ready once a user is signed in, before any ring.
    spawn(CallAudioService::instance().initialize(), "preparing the call sounds");
    if (AccountSession* session = sessionOf(_state))
        spawn(session->api().syncTimezone(), "time zone sync");
    const auto bootstrap = StartupHooks::instance().authedBootstrap;
    if (!bootstrap) {
        _bootstrapSucceeded = true;
        spawn(runSignedInNotifications(userId, ChatNotifier::of(_state), sharedContentCheck(), signedInPorts()),
              "signed-in notifications");
        startSignedInAlerts(userId, _state, this);
        co_return;
    }
    _bootstrapRunning = true;
    bool ok = false;
    try {
        auto run = bootstrap(userId);
        ok = co_await std::move(run);
    } catch (const std::exception& error) {
        tolvikAppLogWarning("the authenticated bootstrap failed, so call routing is not up:", error);
    }
    if (!alive)
        co_return;
    _bootstrapRunning = false;
    if (ok) {
        _bootstrapSucceeded = true;
        _bootstrapAttempts = 0;
        spawn(runSignedInNotifications(userId, ChatNotifier::of(_state), sharedContentCheck(), signedInPorts()),
              "signed-in notifications");
        startSignedInAlerts(userId, _state, this);
        // The call left behind by the last quit is offered after the next
        // frame; abandoned participations are swept.
        QPointer<TolvikApp> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                spawn(self->_calls->offerPendingRejoin(), "pending rejoin");
        });
        spawn(_calls->cleanupOrphanedCallParticipation(), "orphaned call sweep");
    } else {
        ++_bootstrapAttempts;
        _calls->setBoundUserId(std::nullopt);
        // Push still starts for this user, so alerts reach this device.
        reinitializePush(signedInPorts().session, userId);
    }
}

PlatformNotificationPorts TolvikApp::signedInPorts()
{
    PlatformNotificationPorts ports;
    ports.session = [state = QPointer<StateContainer>(&_state)]() -> AccountSession* {
        return state ? state->session() : nullptr;
    };
    return ports;
}

std::function<QCoro::Task<void>()> TolvikApp::sharedContentCheck()
{
    QPointer<TolvikApp> self(this);
    return [self]() -> QCoro::Task<void> {
        if (self && self->_capture)
            co_await self->_capture->checkForSharedContent();
    };
}

void TolvikApp::installCallHandoffs()
{
    RootCallHandoffs::Env env;
    env.bootstrapSucceeded = [this] { return _bootstrapSucceeded; };
    env.bind = [this](const QString& userId) {
        // Before the deferred start ran, it starts the signed-in services itself.
        if (!_deferredStarted)
            return;
        QPointer<TolvikApp> self(this);
        // Once the signed-in start completed, a user bound again starts push again.
        const bool startedBefore = _bootstrapSucceeded;
        spawn([](QPointer<TolvikApp> app, QString user, bool again) -> QCoro::Task<void> {
            if (!app)
                co_return;
            if (again)
                reinitializePush(app->signedInPorts().session, user);
            auto services = app->initAuthenticatedServices(user);
            co_await std::move(services);
            if (app && app->_calls->boundUserId() == user)
                app->_calls->startCallListener(user);
        }(self, userId, startedBefore), "signed-in services on sign-in");
    };
    env.startCallListener = [](const QString& userId, std::function<void(const CallSignal&)> onSignal) {
        if (const auto& start = StartupHooks::instance().startCallListener)
            start(userId, std::move(onSignal));
    };
    env.started = [this] { return waitStarted(); };
    env.navigatorContext = [this]() -> QWidget* {
        return _phase == Phase::Ready && _router && _router->isVisible() ? _router : nullptr;
    };
    env.rooms = [this] { return _state.read(chatRoomsProvider).state(); };
    env.signedInUserId = [this]() -> std::optional<QString> {
        const AppAuthState& auth = _state.read(authProvider).state();
        if (!auth.isAuthenticated || !auth.user || auth.user->id.isEmpty())
            return std::nullopt;
        return auth.user->id;
    };
    _calls = new RootCallHandoffs(std::move(env), this);
    // Call events come from the signed-in account's inbox router, whichever account that is.
    const auto followInbox = [calls = QPointer<RootCallHandoffs>(_calls)](AccountSession* session) {
        if (calls)
            calls->listenToInbox(session ? &session->inboxRouter() : nullptr);
    };
    followInbox(_state.session());
    if (SessionHost* host = _state.sessionHost())
        connect(host, &SessionHost::sessionChanged, this, followInbox);
    // Every value of the sign-in state moves the call routing.
    if (_options.followSignedInUser) {
        QPointer<TolvikApp> self(this);
        _options.followSignedInUser(this, [self](const std::optional<QString>& next) {
            if (self)
                self->_calls->onAuthUser(next);
        });
    } else if (!_options.routerSources) {
        try {
            listen(_state.read(authProvider), this, [this](const AppAuthState& auth) {
                if (auth.isLoading || auth.isRestoringSession)
                    return;
                std::optional<QString> next;
                if (auth.isAuthenticated && auth.user && !auth.user->id.isEmpty())
                    next = auth.user->id;
                _calls->onAuthUser(next);
            }, true);
        } catch (const std::exception& error) {
            tolvikAppLogWarning("sign-in state not followed for calls:", error);
        }
    }
}

QCoro::Task<bool> TolvikApp::waitStarted()
{
    QPointer<TolvikApp> self(this);
    while (self && self->_phase == Phase::Starting) {
        co_await nextEmission(self.data(), &TolvikApp::phaseChanged);
    }
    co_return self && self->_phase == Phase::Ready;
}

void TolvikApp::installLinkOpeners()
{
    QPointer<RouterView> router(_router);
    QPointer<StateContainer> state(&_state);
    setWorkRefOpener([router, state](QWidget* context, const WorkRef& ref) {
        if (state)
            spawn(openWorkRefByKind(router, *state, QPointer<QWidget>(context), ref), "open a work reference");
    });
}

void TolvikApp::onApplicationActive()
{
    if (_phase != Phase::Ready)
        return;
    const AppAuthState auth = _state.read(authProvider).state();
    if (!auth.isAuthenticated)
        return;
    // Validate the session again, then make sure the signed-in services run.
    QPointer<StateContainer> container(&_state);
    spawn([](QPointer<StateContainer> state) -> QCoro::Task<void> {
        if (!state)
            co_return;
        auto restore = state->read(authProvider).loadSavedSession();
        co_await std::move(restore);
    }(container), "session check on resume");
    spawn(initAuthenticatedServices(), "signed-in services on resume");
    spawn(_calls->cleanupOrphanedCallParticipation(), "orphaned call sweep on resume");
    _capture->wakeMeetingReminder();
}

void TolvikApp::installCaptureHooks()
{
    RootCaptureHooks::Env env;
    StateContainer* state = &_state;
    env.teams = [state] { return state->read(myTeamsProvider).state().teams; };
    env.rooms = [state] { return state->read(chatRoomsProvider).state(); };
    env.participantsOf = [state](const QString& roomId) { return state->read(chatParticipantsByRoomProvider(roomId)).state(); };
    env.users = [state] {
        ChatRoomExtensions::Users users;
        for (const User& user : state->read(userCacheProvider).state().users)
            users.insert(user.id, user);
        return users;
    };
    env.signedInUserId = [this] { return _calls->boundUserId(); };
    env.activeWorkspaceId = [state] { return state->read(activeWorkspaceTeamIdProvider).state(); };
    env.navigatorContext = [this]() -> QWidget* {
        return _phase == Phase::Ready && _router && _router->isVisible() ? _router : nullptr;
    };
    env.activeFeature = [state] { return state->read(navigationProvider).state().activeFeature; };
    env.selectedChatId = [state]() -> std::optional<QString> {
        const std::optional<ChatRoom> room = state->read(selectedChatProvider).state();
        return room ? std::optional<QString>(room->id) : std::nullopt;
    };
    env.secondaryChatId = [state]() -> std::optional<QString> {
        const std::optional<ChatRoom> room = state->read(secondaryChatNodeProvider).state();
        return room ? std::optional<QString>(room->id) : std::nullopt;
    };
    env.readNeverRecord = [state] { return state->read(syncedPreferencesProvider).read(synced_prefs::meetingsNeverRecordApps()); };
    env.writeNeverRecord = [state](const Json& value) {
        state->read(syncedPreferencesProvider).write(synced_prefs::meetingsNeverRecordApps(), value);
    };
    QPointer<RouterView> router(_router);
    env.openRoom = [router, state](const QString& roomId, bool asPage) {
        spawn(openChatRoom(router, *state, roomId, asPage ? std::optional<bool>(true) : std::nullopt), "open a capture room");
    };
    env.goToChats = [router, state] {
        state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
        if (router)
            router->go(QStringLiteral("/chats"));
    };
    env.selectChat = [state](const QString& roomId) { state->read(chatSelectHookProvider).selectChat(roomId); };
    env.state = state;
    _capture = new RootCaptureHooks(std::move(env), this);

    // The rest follows the window's state only once meeting capture exists.
    MeetingCapturePort* capture = MeetingCapturePort::installed();
    if (!capture || _options.routerSources)
        return;
    try {
        listen(_state.read(isMeetingCaptureAvailableProvider), this, [capture](bool on) { capture->setAvailable(on); }, true);
        _capture->install();
        _capture->followCalendar(_state);
        const auto followInbox = [hooks = QPointer<RootCaptureHooks>(_capture)](AccountSession* session) {
            if (!hooks)
                return;
            hooks->listenToInbox(session ? &session->inboxRouter() : nullptr);
        };
        followInbox(_state.session());
        if (SessionHost* host = _state.sessionHost())
            connect(host, &SessionHost::sessionChanged, this, followInbox);
        listen(_state.read(syncedPreferencesProvider), this, [capture, state](const auto&) {
            SyncedPreferencesNotifier& prefs = state->read(syncedPreferencesProvider);
            capture->setNeverRecord(neverRecordBundleIds(prefs.read(synced_prefs::meetingsNeverRecordApps())));
            capture->setRemindBefore(prefs.read(synced_prefs::boolPreference(QStringLiteral("meetings.remind-before"), true)));
        }, true);
        listen(_state.read(myTeamsProvider), this, [capture](const auto&) { capture->refreshNotices(); });
        listen(_state.read(chatRoomsProvider), this, [capture](const auto&) {
            if (capture->holdsOffer())
                capture->refreshNotices();
        });
        auto home = [this](const auto&) { _capture->syncCaptureHome(); };
        listen(_state.read(selectedChatProvider), this, home);
        listen(_state.read(secondaryChatNodeProvider), this, home);
        listen(_state.read(navigationProvider), this, home);
        listen(_state.read(isMeetingStartCardAvailableProvider), this,
               [capture](bool on) { capture->setStartCardAvailable(on); }, true);
        // A reconnect of the signed-in account's gateway wakes the reminder; the hook moves with the
        // account and goes before the gateway it is on.
        QPointer<RootCaptureHooks> hooks(_capture);
        const auto hookGateway = [this, hooks](AccountSession* session) {
            if (_removeReconnectHook)
                std::exchange(_removeReconnectHook, {})();
            if (session)
                _removeReconnectHook = session->gateway().onReconnect([hooks] {
                    if (hooks)
                        hooks->wakeMeetingReminder();
                });
        };
        hookGateway(_state.session());
        if (SessionHost* host = _state.sessionHost())
            connect(host, &SessionHost::sessionChanged, this, hookGateway);
        // Around everything: whether the app is the small meeting window, for the account's capture.
        auto* meetingWindow = new MeetingWindowHost(this, HostChannels::instance(), this);
        const auto bindMeetingWindow = [meetingWindow](AccountSession* session) {
            meetingWindow->bind(session ? &MeetingLiveService::of(*session) : nullptr,
                                session ? &MeetingCaptureService::of(*session) : nullptr);
        };
        bindMeetingWindow(_state.session());
        if (SessionHost* host = _state.sessionHost())
            connect(host, &SessionHost::sessionChanged, meetingWindow, bindMeetingWindow);
    } catch (const std::exception& error) {
        tolvikAppLogWarning("meeting capture not fed:", error);
    }
}

} // namespace tolvik

#include "moc_tolvik_app.cpp"
