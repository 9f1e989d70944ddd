#include "app_bootstrap/window/app_shell_frame.h"
#include "providers/state/window_owners.h"

#include "core/routing/app_redirect.h"
#include "screens/calendar/calendar_navigation.h"
#include "screens/links/deep_link_handler.h"
#include "screens/meetings/instant_meeting_dialog.h"
#include "screens/linked_work/linked_work_opening.h"
#include "screens/goals/goals_nav.h"
#include "screens/wallet/wallet_screen.h"
#include "screens/documents/open_library_document.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "screens/shell/wendo_bar_host.h"
#include "screens/settings/settings_page.h"
#include "screens/chat/chat_rail.h"
#include "screens/chat_list/chat_detail_page.h"
#include "screens/chat_list/chats_secondary_sidebar.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "widgets/shell/four_panel_layout.h"
#include "screens/teams/teams_workspace_switcher_source.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/open_documents.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/state/listen.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/sync/connection_notice.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/session/account_session.h"
#include "services/sync/offline_upload_sync_service.h"
#include "utils/async/spawn.h"
#include "screens/shell/feedback_dialog.h"
#include "widgets/common/kept_text_snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/snack_notice.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "screens/shell/sync_status_banner.h"

#include <QPointer>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

InstantMeetingDialog::OpenCall instantMeetingCallOpener(StateContainer& state, QWidget* context)
{
    QPointer<StateContainer> window(&state);
    QPointer<QWidget> where(context);
    return [window, where](CallSession session, QString code) -> QCoro::Task<void> {
        if (window)
            co_await UINavigationHandler::instance().openMeetingCall(std::move(session), std::move(code), *window, where);
    };
}

AppShellFrame::AppShellFrame(RouterView* router, StateContainer& state, QWidget* parent)
    : QWidget(parent), _router(router), _stack(new QStackedLayout(this)), _bare(new QWidget), _slot(new QWidget),
      _state(state)
{
    setObjectName(QStringLiteral("appShellFrame"));
    _stack->setContentsMargins(0, 0, 0, 0);
    for (QWidget* holder : {_bare, _slot}) {
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // The teams list and the active workspace feed the switcher; no creation
    // dialog exists yet, so "Create workspace" changes nothing.
    _switcher = std::make_unique<TeamsWorkspaceSwitcherSource>(state);

    QPointer<RouterView> guard(router);
    PrimaryRailEnv env;
    env.state = &state;
    env.clock = &windowClock(state);
    env.scheduler = &windowScheduler(state);
    env.navigate = [guard](const QString& location) {
        if (guard)
            guard->go(location);
    };
    env.currentPath = [guard] { return guard ? QUrl(guard->currentLocation()).path() : QString(); };
    env.tasksReturnLocation = [window = &state] { return windowTasksReturnLocation(*window); };
    env.switcher = _switcher.get();
    // The rail passes the feature path, the phone sheet "mobile_more".
    QPointer<AppShellFrame> frame(this);
    env.openFeedback = [frame, send = bugReportSendOf(state)](const QString& pageId) {
        if (frame)
            showFeedbackDialog(frame, send, pageId);
    };
    installSettingsSecondarySidebar(
        state, [guard] { return guard ? guard->currentLocation() : QString(); }, env.navigate);
    QPointer<StateContainer> window(&state);
    installChatsSecondarySidebar(state, guard, [window](QWidget* context) {
        if (window)
            spawn(InstantMeetingDialog::show(context, *window, instantMeetingCallOpener(*window, context)),
                  "new meeting from the list");
    });
    GoalsNavigation goalsNavigation;
    goalsNavigation.replace = [guard](const QString& location) {
        if (guard)
            guard->replace(location);
    };
    goalsNavigation.currentPath = [guard] { return guard ? QUrl(guard->currentLocation()).path() : QString(); };
    installGoalsSecondarySidebar(state, std::move(goalsNavigation));
    installDocumentsSecondarySidebar(state);
    installCalendarSecondarySidebar(state);
    installWalletSecondarySidebar(state, env.navigate);
    FourPanelLayoutConfig config;
    config.content = _slot;
    // Every page in the frame offers the assistant bar; the layout's rules keep it off "chats".
    config.showAssistantBar = true;
    config.bindAssistantBar = &WendoBarHost::bind;
    config.closeDocumentPane = [frame, window] {
        if (frame && window)
            closeDocumentPane(frame, *window);
    };
    // Made in place: moved here once built, all of it would be polished again.
    _layout = new FourPanelLayout(config, env, this);
    installChatRail(*_layout, state);
    installLinkedWork(state);
    _layout->setStatusBanner(new SyncStatusBanner(state));
    // On narrow windows an open document shows instead of the library.
    {
        QPointer<FourPanelLayout> layout(_layout);
        listen(
            state.read(documentPaneOpenProvider), _layout,
            [layout](bool open) {
                if (layout)
                    layout->setDocumentPaneOpen(open);
            },
            true);
    }
    // Failures of the documents commands that nobody else shows (unsent drafts left unread, or
    // refused when sent on reconnecting: those offer their text, as refused task edits do).
    {
        QPointer<FourPanelLayout> layout(_layout);
        listen(state.read(documentNoticeProvider), _layout, [layout](const std::optional<DocumentNotice>& notice) {
            if (!notice || !layout)
                return;
            if (notice->keptText)
                showKeptTextSnackBar(SnackBarHost::forWidget(layout), notice->text, *notice->keptText, DocumentNotice::kKeptTextMs);
            else
                showSnackNotice(layout, {}, notice->text, 4000, SnackBarTone::failure, true);
        });
    }
    // Timers this computer could not keep (a full disk), wherever they were started or stopped.
    {
        QPointer<FourPanelLayout> layout(_layout);
        listen(state.read(timeUnkeptProvider), _layout, [layout](const std::optional<QString>& unkept) {
            if (unkept && layout)
                showSnackNotice(layout, {}, *unkept, 8000, SnackBarTone::failure, false);
        });
    }
    // Out of reach, the own status is offline whatever was chosen.
    if (CollapsedPrimarySidebar* rail = _layout->rail()) {
        QPointer<CollapsedPrimarySidebar> railGuard(rail);
        listen(
            state.read(connectionNoticeProvider), rail,
            [railGuard](const ConnectionNoticeState& link) {
                if (railGuard)
                    railGuard->setOwnStatus(link.notice() == ConnectionNotice::none ? UserStatus::online
                                                                                   : UserStatus::offline);
            },
            true);
    }
    _stack->addWidget(_bare);
    _stack->addWidget(_layout);
    // On narrow windows a room page, or any page pushed on the router, shows instead of a section's list.
    if (Navigator* pages = router->rootNavigator()) {
        QPointer<FourPanelLayout> layout(_layout);
        connect(pages, &Navigator::routesChanged, this, [layout, pages] {
            bool roomPage = false;
            bool pushed = false;
            const QList<NavigatorRoute>& routes = pages->routes();
            for (qsizetype i = 0; i < routes.size(); ++i) {
                const bool room = ChatDetailPage::isPageRoute(routes[i].name)
                    || routes[i].name == QLatin1String(kChatNodeRouteName);
                roomPage = roomPage || room;
                // A page of its own above the location's page (a popup leaves what is under it).
                pushed = pushed || (i > 0 && !room && !routes[i].popup);
            }
            if (layout) {
                layout->setRoomSelected(roomPage);
                layout->setPagePushed(pushed);
            }
        });
    }

    connect(router, &RouterView::locationChanged, this, [this](const QString& location) { place(location); });
    place(router->currentLocation());
}

AppShellFrame::~AppShellFrame() = default;

bool AppShellFrame::isBarePath(const QString& location, bool signedIn)
{
    const QString path = QUrl(location).path();
    const bool signInPage = path == QLatin1String("/auth") || path == QLatin1String("/onboarding")
        || path == QLatin1String("/post-login-sync");
    return path.isEmpty() || signInPage || (!signedIn && isOpenRoute(path));
}

bool AppShellFrame::showsLayout() const
{
    return _stack->currentWidget() == _layout;
}

void AppShellFrame::place(const QString& location)
{
    QWidget* holder = isBarePath(location, sessionOf(_state) != nullptr) ? _bare : _slot;
    if (_router->parentWidget() != holder) {
        holder->layout()->addWidget(_router);
        _router->show();
    }
    _stack->setCurrentWidget(holder == _bare ? _bare : static_cast<QWidget*>(_layout));
    _layout->setLocation(location);
    AccountSession* session = holder != _bare ? sessionOf(_state) : nullptr;
    if (session && session->userId() != _uploadsDrainedFor) {
        _uploadsDrainedFor = session->userId();
        spawn(session->uploads().drainAtStart(), "start-up upload drain");
    }
}

} // namespace tolvik
