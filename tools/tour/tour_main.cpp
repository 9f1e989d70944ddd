// tolvik-tour: the real app, signed in through its own sign-in screen against the
// in-process stand-in with the demo workspace, captured page by page as a new user
// meets it. Everything it writes lives in a temporary home that goes away at the end.
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "media/media_forwarder.h"
#include "services/calls/media/gst/gst_call_media.h"
#endif
#ifdef TOLVIK_TOUR_HAS_MEETING_RECORDER
#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"
#endif
#include "tour_kit.h"
#include "journeys/journeys.h"
#include "journeys/tour_peer.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/idle_probe.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/layout/breakpoints.h"
#include "core/layout/navigation_items.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "dev_backend.h"
#include "restartable_backend.h"
#include "chat/whatsapp_routes.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "widgets/common/keyed_list.h"
#include "screens/settings/connectors/github_workspace_app_card.h"
#include "screens/settings/connectors/whatsapp_chat_sync_section.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/panels/adaptive_panel.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "platform/secure_store.h"
#include "services/http/http_transport.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <QPointer>
#include <QUuid>
#include "utils/logging/logging.h"
#include "utils/logging/fatal_signal_trace.h"
#include "providers/auth/auth_notifier.h"
#include "screens/settings/account_parts.h"
#include "providers/navigation/navigation_notifier.h"
#include "screens/settings/ai/wendo_monitor_section.h"
#include "widgets/notifications/notification_tray.h"
#include "screens/settings/connectors/connector_detail_screen.h"
#include "screens/settings/connectors/connectors_section.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/task_editor.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/web/web_editor_hosting.h"
#include "documents/document_records.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/web_editor/web_editor_view.h"
#include "services/documents/document_editor_session.h"
#include "widgets/ui/text/app_input.h"
#include "providers/teams/invite_follow.h"
#include "providers/chat/holder/chat_notifier.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "widgets/routing/navigator.h"
#include "screens/chat/views/picking/forward_to_screen.h"
#include "screens/chat_list/chat_detail_page.h"
#include "screens/chat_list/open_chat_room.h"
#include "utils/async/spawn.h"
#include "app_bootstrap/tray/quit_confirm.h"
#include "app_bootstrap/window/tracker_window_app.h"
#include "app_bootstrap/window/tracker_windows.h"
#include "widgets/ui/controls/app_button.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/teams/create_team_wizard.h"
#include "screens/chat/views/room/live_meeting_frame.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/room/pinned_message_bar.h"
#include "screens/chat/views/room/pinned_messages_panel.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_composer_area.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_header_area.h"
#include "screens/room_info/room_info_panel.h"
#include "screens/room_info/ways_in/github_route_row.h"
#include "screens/room_info/ways_in/ways_in_section.h"
#include "providers/features/feature_gate_providers.h"
#include "widgets/display/collapsible_section.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/views/transcript/selection_bar.h"
#include "screens/chat/views/threads/message_thread_actions.h"
#include "screens/chat/views/picking/move_messages_panel.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "screens/assistant/group_wendo_slot.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "app_bootstrap/startup/incoming_links.h"
#include "screens/chat/views/threads/thread_share_sheet.h"
#include "screens/sharing/send_to_screen.h"
#include "services/api/api_service.h"
#include "screens/chat/views/threads/threads_directory.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "widgets/chat/composer/composer_reply_bar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/common/snack_bar_host.h"
#include "models/chat/messages/message_runs.h"
#include "widgets/media_viewer/album_viewer_dialog.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/media_viewer/caption_emoji_button.h"
#include "widgets/media_viewer/chat_media_preview_dialog.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/wendo_bar/wendo_control_panel.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "utils/files/temp_files.h"
#include "utils/files/private_folder.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/chat_list/chat_list_item.h"
#include "database/teams/team_cache_helper.h"
#include "services/teams/team_service.h"
#include "widgets/chat/composer/desktop_attachment_menu.h"
#include "widgets/chat/actions/entity_picker_dialog.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/chat/actions/message_info_sheet.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/rail/workspace_switcher.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "services/auth/secure_local_storage.h"
#include "services/gateway/chat_gateway.h"
#include "screens/sharing/access_panel.h"
#include "screens/sharing/access_panel_state.h"
#include "screens/sharing/access_sheet.h"
#include "screens/people/contact_info_sheet.h"
#include "screens/shell/feedback_dialog.h"
#include "widgets/panels/panel_route.h"
#include "utils/paths/url_parts.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/routing/router_view.h"
#include "core/links/internal_links.h"
#include "widgets/search/app_search_field.h"
#include "screens/search/command_k_overlay.h"
#include "providers/search/search_notifier.h"
#include "widgets/shell/search_wrapper.h"
#include "screens/shell/sync_status_banner.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDirIterator>
#include <QEnterEvent>
#include <QHostAddress>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

#include <csignal>
#include <algorithm>
#include <chrono>
#include "platform/host_channels.h"
#include "platform/linux/meeting_notices/meeting_card_window.h"
#include "widgets/meetings/meeting_recording_pill.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The signed-in account's session of the tour's window; none while signed out.
tolvik::AccountSession* tourAccountSession(TourContext& context)
{
    auto* state = context.application ? context.application->findChild<tolvik::StateContainer*>() : nullptr;
    return state ? state->session() : nullptr;
}

// Whether the signed-in account's realtime connection is open.
bool tourGatewayOpen(TourContext& context)
{
    tolvik::AccountSession* session = tourAccountSession(context);
    return session && session->gateway().isConnected();
}

// Secrets stay in memory: the developer's own keychain is never touched.
class TourSecureStore final : public tolvik::SecureStore
{
public:
    TourSecureStore() { tolvik::SecureStore::setInstanceForTesting(this); }
    ~TourSecureStore() override { tolvik::SecureStore::setInstanceForTesting(nullptr); }

    QCoro::Task<tolvik::SecureStoreRead> read(QString key) override
    {
        const auto it = _secrets.constFind(key);
        if (it == _secrets.constEnd())
            co_return tolvik::SecureStoreRead{tolvik::SecureStoreStatus::NotFound, {}, {}};
        co_return tolvik::SecureStoreRead{tolvik::SecureStoreStatus::Ok, it.value(), {}};
    }
    QCoro::Task<tolvik::SecureStoreStatus> write(QString key, QString secret) override
    {
        _secrets.insert(key, secret);
        co_return tolvik::SecureStoreStatus::Ok;
    }
    QCoro::Task<tolvik::SecureStoreStatus> remove(QString key) override
    {
        _secrets.remove(key);
        co_return tolvik::SecureStoreStatus::Ok;
    }

private:
    QHash<QString, QString> _secrets;
};




// The global search as a user opens it: Ctrl+K over the last page, a teammate's
// name typed, the hits captured, then Escape.

std::function<bool()> tourEmojiSheetShown(QPointer<QWidget> window)
{
    return [window] {
        auto* sheet = window ? window->findChild<tolvik::NativeEmojiSheet*>() : nullptr;
        return sheet && sheet->isVisible();
    };
}

// The caption's emoji sheet over the preview, then dismissed.
QCoro::Task<void> tourCaptionEmojiSheet(TourContext& context, QPointer<QWidget> window)
{
    QPointer<tolvik::ChatMediaPreviewDialog> dialog =
        window ? window->findChild<tolvik::ChatMediaPreviewDialog*>() : nullptr;
    if (!dialog || !dialog->emojiButton())
        co_return;
    tolvik::spawn(dialog->emojiButton()->openPicker(), "tour: caption emoji sheet");
    auto opened = tourWaitUntil(tourEmojiSheetShown(window), kTourShowCapMs);
    const bool shown = co_await std::move(opened);
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("media-preview-emoji"), shown ? note : QStringLiteral("the emoji sheet did not open"));
    if (auto* sheet = window ? window->findChild<tolvik::NativeEmojiSheet*>() : nullptr) {
        if (tolvik::PanelRoute* route = tolvik::PanelRoute::of(sheet))
            route->dismiss();
    }
    auto gone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::NativeEmojiSheet>(window); });
    co_await std::move(gone);
    if (!shown)
        context.failed = true;
}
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

// Opens a settings section the way a person does: on a wide window the chosen section shows beside
// the sidebar; on a narrow one "/settings" shows the list first and a tap on the section's row
// opens its page. A section with no row of its own (the monitor under Server) opens by its address.
[[nodiscard]] QCoro::Task<void> tourOpenSettingsSection(TourContext& context, tolvik::TolvikApp& root, const QString& section)
{
    if (auto* state = context.application->findChild<tolvik::StateContainer*>())
        state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), section);
    tourOpen(root, QStringLiteral("/settings"));
    QPointer<QWidget> window = context.application->mainWindow();
    const QString rowName = QStringLiteral("settings-row-") + section;
    auto listed = tourWaitUntil([window] {
        return window && (tourVisibleChild(window, QStringLiteral("settings-phone-list"))
                          || tourVisibleChild(window, QStringLiteral("settings-wide")));
    }, kTourShowCapMs);
    co_await std::move(listed);
    if (!window || !tourVisibleChild(window, QStringLiteral("settings-phone-list")))
        co_return;
    if (QWidget* row = tourVisibleChild(window, rowName)) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        tourRestPointer();
    } else if (tolvik::TolvikApp* again = tourRootView(context)) {
        tourOpen(*again, QStringLiteral("/settings/") + section);
    }
}

// The settings' account section (chosen in the section sidebar) and the profile page.
[[nodiscard]] QCoro::Task<void> tourAccountPages(TourContext& context)
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router)
        co_return;
    router->go(QStringLiteral("/settings"));
    auto opened = tourSettle(context);
    co_await std::move(opened);
    QWidget* window = context.application->mainWindow();
    QWidget* entry = tourVisibleChild(window, QStringLiteral("settings-nav-account"));
    if (!entry)
        entry = tourVisibleChild(window, QStringLiteral("settings-row-account"));
    if (entry) {
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        tourRestPointer();
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    const bool account = tourVisibleChild(window, QStringLiteral("account-section")) != nullptr;
    tourCapture(context, QStringLiteral("settings-account"), account ? note : QStringLiteral("the account section did not show"));
    if (!account)
        context.failed = true;

    if (tolvik::RouterView* again = tolvik::TolvikApp::routerHandle())
        again->go(QStringLiteral("/profile"));
    tourRestPointer();
    auto settleProfile = tourSettle(context);
    const QString profileNote = co_await std::move(settleProfile);
    const bool profile = tourVisibleChild(window, QStringLiteral("profile-screen")) != nullptr;
    tourCapture(context, QStringLiteral("profile"), profile ? profileNote : QStringLiteral("the profile page did not show"));
    if (!profile)
        context.failed = true;
    // The steps after this one start from the conversations.
    if (tolvik::RouterView* back = tolvik::TolvikApp::routerHandle())
        back->go(QStringLiteral("/chats"));
    auto settleBack = tourSettle(context);
    co_await std::move(settleBack);
}

// Sends, as the demo user, a message into "Agent desk" that mentions its
// agent; answers the room's id, or an empty text when there is no such room.
QString tourMentionDeskAgent(TourContext& context, const QString& userId)
{
    tolvik::devbackend::Store& store = context.backend->store();
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(userId)) {
        if (room.name != QLatin1String("Agent desk"))
            continue;
        for (const QString& member : store.participants(room.id)) {
            const auto record = store.userById(member);
            if (!record || tolvik::devbackend::jsonString(record->metadata, "actor_kind") != QLatin1String("agent"))
                continue;
            tolvik::devbackend::Json message = tolvik::devbackend::Json::object();
            message["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            message["room_id"] = room.id.toStdString();
            message["content"] = "@Scout what changed on the desk today?";
            message["message_type"] = "text";
            tolvik::devbackend::Json mention = tolvik::devbackend::Json::object();
            mention["user_id"] = member.toStdString();
            mention["username"] = "Scout";
            mention["start"] = 0;
            mention["end"] = 6;
            message["mentions"] = tolvik::devbackend::Json::array({mention});
            context.backend->chat().send(userId, message, QString());
            return room.id;
        }
    }
    return {};
}

// The open "Agent desk": a mention of its agent is accepted and the room's
// typing line reads what the agent is doing while its reply comes in.
[[nodiscard]] QCoro::Task<void> tourAgentActivity(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    const QString roomId = context.backend && user ? tourMentionDeskAgent(context, user->id) : QString();
    if (roomId.isEmpty()) {
        tourCapture(context, QStringLiteral("chats-agent-activity"), QStringLiteral("no agent desk to ask"));
        context.failed = true;
        co_return;
    }
    auto accepted = tourWaitUntil(
        [state, roomId] { return !state->read(tolvik::pendingAgentTurnsProvider).state().value(roomId).isEmpty(); },
        kTourShowCapMs);
    const bool waiting = co_await std::move(accepted);
    tourCapture(context, QStringLiteral("chats-agent-activity"),
                waiting ? QStringLiteral("the agent's turn is under way") : QStringLiteral("no turn was accepted"));
    if (!waiting)
        context.failed = true;
}

// A room with an upcoming meeting: the stand-in keeps one for "General", and
// the header counts it when the room opens.
[[nodiscard]] QCoro::Task<void> tourRoomMeetings(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    if (context.backend && user) {
        for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id)) {
            if (room.name != QLatin1String("General"))
                continue;
            const QString start = tolvik::formatWireTime(tolvik::Clock::instance().now().plusMillis(3'600'000));
            const QString meetings = QStringLiteral(R"([{"id":"tour-meeting","chat_room_id":"%1","title":"Weekly sync",)"
                                                    R"("status":"scheduled","scheduled_start_at":"%2"}])")
                                         .arg(room.id, start);
            context.backend->store().setMeta(QStringLiteral("room_meetings:") + room.id, meetings);
        }
    }
    auto opened = tourTranscript(context, QStringLiteral("General"), QStringLiteral("chats-room-meetings"));
    co_await std::move(opened);
}

// From the open room's composer: the Attach menu's "Tolvik Task" row opens the
// entity picker over the room with the room's mentionable tasks.
[[nodiscard]] QCoro::Task<void> tourEntityPicker(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    auto* attach = qobject_cast<QAbstractButton*>(tourVisibleChild(window, QStringLiteral("composerAttach")));
    if (!attach) {
        tourCapture(context, QStringLiteral("chats-entity-picker"), QStringLiteral("no Attach key in the room"));
        context.failed = true;
        co_return;
    }
    QTest::mouseClick(attach, Qt::LeftButton, {}, attach->rect().center());
    QPointer<tolvik::DesktopAttachmentMenu> menu;
    auto opened = tourWaitUntil(
        [&menu] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<tolvik::DesktopAttachmentMenu*>(top); found && found->isVisible())
                    menu = found;
            return !menu.isNull();
        },
        kTourShowCapMs);
    const bool menuShown = co_await std::move(opened);
    tolvik::AppInteraction* taskRow = nullptr;
    if (menuShown && menu)
        taskRow = qobject_cast<tolvik::AppInteraction*>(menu->row(QStringLiteral("Tolvik Task")));
    if (!taskRow) {
        tourCapture(context, QStringLiteral("chats-entity-picker"), QStringLiteral("the attachment menu did not open"));
        context.failed = true;
        co_return;
    }
    tourPrint(QStringLiteral("   attachment menu: ") + menu->entries().join(QStringLiteral(" | ")));
    QTest::mouseClick(taskRow, Qt::LeftButton, {}, taskRow->rect().center());
    auto listed = tourWaitUntil(
        [window] {
            auto* picker = window->findChild<tolvik::EntityPickerDialog*>();
            return picker && picker->isVisible() && picker->bodyShowing() != QLatin1String("loading");
        },
        kTourShowCapMs);
    const bool shown = co_await std::move(listed);
    auto* picker = window->findChild<tolvik::EntityPickerDialog*>();
    tourCapture(context, QStringLiteral("chats-entity-picker"),
                shown && picker->bodyShowing() == QLatin1String("list") ? QString()
                                                                        : QStringLiteral("the picker shows no tasks"));
    if (!shown || picker->bodyShowing() != QLatin1String("list"))
        context.failed = true;
    if (tolvik::PanelRoute* route = picker ? tolvik::PanelRoute::of(picker) : nullptr)
        route->dismiss();
}

// The open room's mention picker: "@" typed into its composer, then closed with Escape and the text taken back.
[[nodiscard]] QCoro::Task<void> tourMentionPicker(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<QTextEdit> field = window ? qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField")))
                                       : nullptr;
    if (!field) {
        tourCapture(context, QStringLiteral("chats-mention-picker"), QStringLiteral("the room has no composer"));
        context.failed = true;
        co_return;
    }
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field, QStringLiteral("@"));
    auto shown = tourWaitUntil([window] {
        return window && tourVisibleChild(window, QStringLiteral("mentionsOverlay")) != nullptr;
    }, kTourShowCapMs);
    const bool open = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-mention-picker"), open ? note : QStringLiteral("the picker did not open"));
    if (!open)
        context.failed = true;
    if (field) {
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::keyClick(field, Qt::Key_Backspace);
    }
}

// The open room's dictation key: without live dictation it records. With no
// microphone here the recorder refuses and the composer says so; with one, the
// recording bar shows and is discarded again.
[[nodiscard]] QCoro::Task<void> tourDictationKey(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* key = window ? qobject_cast<QAbstractButton*>(tourVisibleChild(window, QStringLiteral("composerDictate")))
                       : nullptr;
    if (!key) {
        tourCapture(context, QStringLiteral("chats-dictation"), QStringLiteral("the room has no dictation key"));
        context.failed = true;
        co_return;
    }
    key->click();
    auto answered = tourWaitUntil([window] {
        if (!window)
            return false;
        const tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(window);
        return tourVisibleChild(window, QStringLiteral("recordingBar")) != nullptr || (snacks && snacks->isShowing());
    }, kTourShowCapMs);
    const bool shown = co_await std::move(answered);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-dictation"), shown ? note : QStringLiteral("the key showed nothing"));
    if (!shown)
        context.failed = true;
    if (auto* discard = window ? qobject_cast<QAbstractButton*>(tourVisibleChild(window, QStringLiteral("recordingDiscard")))
                               : nullptr)
        discard->click();
}

// Selection in the open room: two rows picked, the bar's menu, then the forward picker it opens; all left again.
[[nodiscard]] QCoro::Task<void> tourMessageSelection(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::ChatDetailScreen> screen;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible())
                screen = pane;
    QList<tolvik::ChatMessage> picked;
    if (screen)
        for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(screen))
            if (bubble->isVisible() && bubble->offersActions() && picked.size() < 2)
                picked.append(bubble->inputs().message);
    if (!screen || picked.isEmpty()) {
        tourCapture(context, QStringLiteral("chats-selection"), QStringLiteral("the room shows no message row"));
        context.failed = true;
        co_return;
    }
    for (const tolvik::ChatMessage& message : std::as_const(picked))
        screen->messageMenus().selection()->toggle(message);
    auto shown = tourWaitUntil([screen] { return screen && screen->messageMenus().selectionBar()->isVisible(); }, kTourShowCapMs);
    const bool open = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-selection"), open ? note : QStringLiteral("the selection bar did not show"));
    if (!open) {
        context.failed = true;
        co_return;
    }
    screen->messageMenus().selectionBar()->openMenu();
    auto menuSettle = tourSettle(context);
    const QString menuNote = co_await std::move(menuSettle);
    tourCapture(context, QStringLiteral("chats-selection-menu"), menuNote);
    if (screen)
        screen->messageMenus().selectionBar()->menu()->close();
    if (screen)
        screen->messageMenus().selectionBar()->inputs().onForward();
    auto picker = tourWaitUntil([window] {
        return window && window->findChild<tolvik::ForwardToScreen*>() != nullptr;
    }, kTourShowCapMs);
    const bool pickerOpen = co_await std::move(picker);
    // One pick shows the note bar (with the picture of a forwarded photo in front of it).
    if (auto* forward = window ? window->findChild<tolvik::ForwardToScreen*>() : nullptr)
        if (!forward->entries().isEmpty())
            forward->toggleSelected(forward->entries().first().room.id);
    auto pickerSettle = tourSettle(context);
    const QString pickerNote = co_await std::move(pickerSettle);
    tourCapture(context, QStringLiteral("chats-forward-picker"),
                pickerOpen ? pickerNote : QStringLiteral("the forward picker did not open"));
    if (!pickerOpen)
        context.failed = true;
    if (auto* forward = window ? window->findChild<tolvik::ForwardToScreen*>() : nullptr)
        forward->goBack();
    if (screen)
        screen->messageMenus().selection()->clear();
}

// The open room's audience: a room with a guest sends outside by default, so a
// few words in its focused composer show the audience picker and the e-mail bar;
// the words are taken back afterwards.
[[nodiscard]] QCoro::Task<void> tourAudiencePicker(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<QTextEdit> field = window ? qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField")))
                                       : nullptr;
    if (!field) {
        tourCapture(context, QStringLiteral("chats-audience-picker"), QStringLiteral("the room has no composer"));
        context.failed = true;
        co_return;
    }
    // The picker follows the field's focus, which only an active window gives.
    window->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    auto focused = tourWaitUntil([field] { return field && field->hasFocus(); }, kTourShowCapMs);
    if (!co_await std::move(focused))
        tourPrint(QStringLiteral("   the composer did not take the focus"));
    const QString words = QStringLiteral("Hello");
    QTest::keyClicks(field, words);
    auto shown = tourWaitUntil([window] {
        return window && tourVisibleChild(window, QStringLiteral("composerAudiencePicker")) != nullptr;
    }, kTourShowCapMs);
    const bool open = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-audience-picker"), open ? note : QStringLiteral("the picker did not show"));
    if (!open)
        context.failed = true;
    if (field) {
        for (qsizetype i = 0; i < words.size(); ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
    }
}

// The open room's options sheet: a right click on the newest visible message row, then closed again.
[[nodiscard]] QCoro::Task<void> tourMessageOptions(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::MessageBubble* row = nullptr;
    if (window)
        for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window))
            if (bubble->isVisible() && bubble->offersActions())
                row = bubble;
    if (!row) {
        tourCapture(context, QStringLiteral("chats-message-options"), QStringLiteral("the room shows no message row"));
        context.failed = true;
        co_return;
    }
    const QPoint at(row->width() / 3, row->height() / 2);
    QTest::mousePress(row, Qt::RightButton, {}, at);
    QTest::mouseRelease(row, Qt::RightButton, {}, at);
    auto shown = tourWaitUntil([window] {
        return window && window->findChild<tolvik::MessageOptionsSheet*>() != nullptr;
    }, kTourShowCapMs);
    const bool open = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-message-options"), open ? note : QStringLiteral("the sheet did not open"));
    if (!open)
        context.failed = true;
    if (auto* sheet = window ? window->findChild<tolvik::MessageOptionsSheet*>() : nullptr)
        sheet->close();
}

// The open room's hover bar: the pointer rests on a message row, then its "More" menu opens.
[[nodiscard]] QCoro::Task<void> tourMessageHover(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageBubble> row;
    if (window)
        for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window))
            if (bubble->isVisible() && bubble->offersActions() && bubble->height() > 0)
                row = bubble;
    if (!row) {
        tourCapture(context, QStringLiteral("chats-message-hover"), QStringLiteral("the room shows no message row"));
        context.failed = true;
        co_return;
    }
    // Below the desktop width the transcript is touch first: no hover bar.
    if (!tolvik::isDesktopWidth(window->width())) {
        tourPrint(QStringLiteral("   a touch-first transcript has no hover bar; hover skipped"));
        co_return;
    }
    const QPointF at(row->width() / 3.0, row->height() / 2.0);
    QEnterEvent enter(at, row->mapTo(row->window(), at), row->mapToGlobal(at));
    QCoreApplication::sendEvent(row, &enter);
    auto shown = tourWaitUntil([row] { return row && row->hoverBar() != nullptr; }, kTourShowCapMs);
    const bool barShown = co_await std::move(shown);
    auto settle = tourSettle(context);
    QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-message-hover"), barShown ? note : QStringLiteral("no hover bar"));
    if (!barShown) {
        context.failed = true;
        co_return;
    }
    if (row && row->hoverBar())
        row->hoverBar()->menu()->open(std::nullopt, false);
    auto opened = tourWaitUntil([row] { return row && row->hoverBar() && row->hoverBar()->menu()->isOpen(); }, kTourShowCapMs);
    const bool menuOpen = co_await std::move(opened);
    auto settleMenu = tourSettle(context);
    note = co_await std::move(settleMenu);
    tourCapture(context, QStringLiteral("chats-message-hover-menu"), menuOpen ? note : QStringLiteral("no hover menu"));
    if (!menuOpen)
        context.failed = true;
    if (row && row->hoverBar())
        row->hoverBar()->menu()->close();
    if (row) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
    }
}

// The open room's reaction and receipt sheets and its threads directory, each opened and closed again.
[[nodiscard]] QCoro::Task<void> tourRoomSheets(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::ChatDetailScreen* screen = nullptr;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                screen = pane;
    if (!screen || !screen->shownRoom()) {
        tourPrint(QStringLiteral("   no open room; room sheets skipped"));
        co_return;
    }
    std::optional<tolvik::ChatMessage> reacted;
    std::optional<tolvik::ChatMessage> newest;
    for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window)) {
        if (!bubble->isVisible() || !bubble->offersActions())
            continue;
        newest = bubble->inputs().message;
        if (!bubble->inputs().message.reactions.isEmpty())
            reacted = bubble->inputs().message;
    }
    auto closeRoutes = [window] {
        for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
            route->dismiss();
    };
    if (reacted) {
        screen->messageMenus().openReactionsSheet(*reacted);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourCapture(context, QStringLiteral("chats-reactions-sheet"), note);
        closeRoutes();
    } else {
        tourPrint(QStringLiteral("   no message with reactions; reactions sheet skipped"));
    }
    if (newest) {
        screen->messageMenus().openMessageInfo(*newest);
        auto loaded = tourWaitUntil([window] {
            auto* sheet = window ? window->findChild<tolvik::MessageInfoSheet*>() : nullptr;
            return sheet && sheet->loadState() != tolvik::MessageInfoSheet::Load::loading;
        }, kTourShowCapMs);
        const bool done = co_await std::move(loaded);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourCapture(context, QStringLiteral("chats-message-info"), done ? note : QStringLiteral("the receipts did not load"));
        closeRoutes();
    }
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        co_return;
    // Docked beside the room on a wide window; a page of its own on a narrow one.
    const bool wide = tolvik::isDesktopWidth(window->width());
    if (wide) {
        auto dock = tolvik::ThreadNavigator(*state).dockDirectory(*screen->shownRoom());
        co_await std::move(dock);
    } else {
        // The pushed page's task lasts until the page is left: it runs on while the directory shows.
        tolvik::spawn(tolvik::ThreadNavigator(*state).openDirectory(QPointer<QWidget>(screen), *screen->shownRoom()),
                      "tour.threadsDirectoryPage");
    }
    auto shown = tourWaitUntil([window] {
        if (!window)
            return false;
        const auto directories = window->findChildren<tolvik::ThreadsDirectory*>();
        return std::any_of(directories.begin(), directories.end(), [](const QWidget* d) { return d->isVisible(); });
    }, kTourShowCapMs);
    const bool docked = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-threads-directory"), docked ? note : QStringLiteral("the directory did not show"));
    if (!docked)
        context.failed = true;
    tolvik::ThreadNavigator(*state).closeDirectory(QPointer<QWidget>(screen));
}

// The open room's reply bar: its newest message answered through the row's reply action, then cancelled.
[[nodiscard]] QCoro::Task<void> tourReplyBar(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::ChatDetailScreen* screen = nullptr;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                screen = pane;
    const tolvik::MessageListInputs* inputs = screen ? &screen->messageList()->inputs() : nullptr;
    if (!inputs || inputs->messages.isEmpty() || !inputs->rowHandlers.onReply) {
        tourCapture(context, QStringLiteral("chats-reply-bar"), QStringLiteral("the room offers no reply"));
        context.failed = true;
        co_return;
    }
    // Copied first: answering redraws the list, which replaces its inputs.
    const auto reply = inputs->rowHandlers.onReply;
    const tolvik::ChatMessage newest = inputs->messages.constLast();
    reply(newest);
    QPointer<tolvik::ChatDetailScreen> pane(screen);
    auto shown = tourWaitUntil([pane] { return pane && pane->composerArea().replyBar()->isVisible(); }, kTourShowCapMs);
    const bool open = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-reply-bar"), open ? note : QStringLiteral("the reply bar did not show"));
    if (!open)
        context.failed = true;
    if (pane)
        pane->composerArea().replyBar()->cancelButton()->activate();
}

// The open room's pinned messages: the bar under the header (the demo room has
// two pins), then the panel the header's pinned button opens.
[[nodiscard]] QCoro::Task<void> tourPinnedMessages(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    tolvik::ChatDetailScreen* screen = nullptr;
    if (window)
        for (tolvik::ChatDetailScreen* candidate : window->findChildren<tolvik::ChatDetailScreen*>())
            if (candidate->isVisible() && candidate->headerArea().pinnedBar())
                screen = candidate;
    if (!screen) {
        tourCapture(context, QStringLiteral("chats-pinned-bar"), QStringLiteral("no room is open"));
        context.failed = true;
        co_return;
    }
    QPointer<tolvik::ChatDetailScreen> room(screen);
    auto barShown = tourWaitUntil([room] { return room && room->headerArea().pinnedBar()->total() > 0; }, kTourShowCapMs);
    const bool bar = co_await std::move(barShown);
    auto settleBar = tourSettle(context);
    const QString barNote = co_await std::move(settleBar);
    tourCapture(context, QStringLiteral("chats-pinned-bar"), bar ? barNote : QStringLiteral("the pinned bar is empty"));
    if (!bar || !room)
        co_return;
    room->headerArea().togglePinnedPanel();
    auto loaded = tourWaitUntil([room] { return room && room->headerArea().pinnedPanel() && !room->headerArea().pinnedPanel()->isLoading(); },
                                kTourShowCapMs);
    const bool panel = co_await std::move(loaded);
    auto settlePanel = tourSettle(context);
    const QString panelNote = co_await std::move(settlePanel);
    tourCapture(context, QStringLiteral("chats-pinned-panel"), panel ? panelNote : QStringLiteral("the panel did not load"));
    if (!panel)
        context.failed = true;
    if (room && room->headerArea().pinnedPanel())
        room->headerArea().togglePinnedPanel();
}

// On a narrow window a long press on a row selects it and opens the inline reaction bar under it;
// a double click closes the bar and ends the selection.
[[nodiscard]] QCoro::Task<void> tourInlineReactions(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageBubble> row;
    if (window)
        for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window))
            if (bubble->isVisible() && !bubble->visibleRegion().isEmpty() && bubble->offersActions()
                && bubble->height() > 0 && bubble->isCompact())
                row = bubble;
    if (!row) {
        tourPrint(QStringLiteral("   no narrow message row; inline reaction bar skipped"));
        co_return;
    }
    // In the gutter beside the body: a press on a link or card would go to it.
    const QPoint at(std::max(2, int(row->bodyRect().left()) - 12), int(row->bodyRect().top()) + 4);
    QTest::mousePress(row, Qt::LeftButton, {}, at);
    auto opened = tourWaitUntil([row] { return row && row->inlineReactionBar() != nullptr; }, kTourShowCapMs);
    const bool shown = co_await std::move(opened);
    if (row)
        QTest::mouseRelease(row, Qt::LeftButton, {}, at);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-inline-reactions"), shown ? note : QStringLiteral("no inline reaction bar"));
    if (!shown) {
        context.failed = true;
        co_return;
    }
    if (row)
        QTest::mouseDClick(row, Qt::LeftButton, {}, at);
    auto closed = tourWaitUntil([row] { return !row || row->inlineReactionBar() == nullptr; }, kTourShowCapMs);
    const bool gone = co_await std::move(closed);
    if (!gone) {
        tourPrint(QStringLiteral("   note: the inline reaction bar stayed after a double click"));
        context.failed = true;
    }
}

// Narrows the window to a phone's width; false, with a note, when the window stays wider.
bool tourNarrowWindow(QWidget* window)
{
    constexpr int kNarrowWidth = 420;
    window->resize(kNarrowWidth, window->height());
    QCoreApplication::processEvents();
    if (window->width() == kNarrowWidth)
        return true;
    tourPrint(QStringLiteral("   note: the window stayed %1 wide, not %2").arg(window->width()).arg(kNarrowWidth));
    return false;
}

// The open room on a narrow window: a page of its own over the list, docked back when the window widens.
[[nodiscard]] QCoro::Task<void> tourNarrowRoom(TourContext& context)
{
    QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle());
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    const std::optional<tolvik::ChatRoom> selected =
        state ? state->read(tolvik::chatProvider).opening().currentSelectedChat() : std::nullopt;
    if (!router || !state || !window || !selected) {
        tourPrint(QStringLiteral("   no open room; narrow page skipped"));
        co_return;
    }
    const QSize wide = window->size();
    if (!tourNarrowWindow(window))
        context.failed = true;
    auto open = tolvik::openChatRoom(router, *state, selected->id);
    co_await std::move(open);
    auto pushed = tourWaitUntil([id = selected->id] { return tolvik::ChatDetailPage::isShowing(id); }, kTourShowCapMs);
    const bool shown = co_await std::move(pushed);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-narrow-page"), shown ? note : QStringLiteral("the room page did not show"));
    if (shown) {
        auto inlineReactions = tourInlineReactions(context);
        co_await std::move(inlineReactions);
    }
    // A run that is narrow itself has no width to dock into: the page is left by back, as a
    // person leaves it.
    const bool narrowRun = !tolvik::isDesktopWidth(wide.width());
    if (window)
        window->resize(wide);
    if (narrowRun && router)
        router->pop();
    auto docked = tourWaitUntil([] { return tolvik::ChatDetailPage::mountedPages().isEmpty(); }, kTourShowCapMs);
    const bool gone = co_await std::move(docked);
    if (!shown || !gone) {
        tourPrint(QStringLiteral("   note: the room page %1").arg(
            !shown ? QStringLiteral("did not show")
                   : (narrowRun ? QStringLiteral("stayed after back") : QStringLiteral("stayed after widening"))));
        context.failed = true;
    }
}

// The room of a meeting recorded on this device, wide and then narrow, where
// the room shows framed as the live meeting.
[[nodiscard]] QCoro::Task<void> tourLiveMeeting(TourContext& context)
{
    auto wideRoom = tourTranscript(context, QStringLiteral("Weekly sync"), QStringLiteral("chats-live-meeting"));
    co_await std::move(wideRoom);
    QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle());
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    const std::optional<tolvik::ChatRoom> selected =
        state ? state->read(tolvik::chatProvider).opening().currentSelectedChat() : std::nullopt;
    if (!router || !state || !window || !selected || selected->name != QLatin1String("Weekly sync")) {
        tourPrint(QStringLiteral("   the meeting room is not open; live meeting frame skipped"));
        co_return;
    }
    const QSize wide = window->size();
    if (!tourNarrowWindow(window))
        context.failed = true;
    auto open = tolvik::openChatRoom(router, *state, selected->id);
    co_await std::move(open);
    auto framed = tourWaitUntil(
        [window] {
            if (!window)
                return false;
            const auto frames = window->findChildren<tolvik::LiveMeetingFrame*>();
            return std::any_of(frames.begin(), frames.end(), [](const QWidget* frame) { return frame->isVisible(); });
        },
        kTourShowCapMs);
    const bool shown = co_await std::move(framed);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-live-meeting-narrow"),
                shown ? note : QStringLiteral("the live meeting frame did not show"));
    if (!shown)
        context.failed = true;
    if (window)
        window->resize(wide);
    auto docked = tourWaitUntil([] { return tolvik::ChatDetailPage::mountedPages().isEmpty(); }, kTourShowCapMs);
    co_await std::move(docked);
}

// The open room entered as a chat link at its newest message: the link page
// hands over to "/chats" with the room shown.
[[nodiscard]] QCoro::Task<void> tourChatLink(TourContext& context)
{
    QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle());
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::ChatRoom> selected =
        state ? state->read(tolvik::chatProvider).opening().currentSelectedChat() : std::nullopt;
    if (!router || !state || !selected) {
        tourPrint(QStringLiteral("   no open room; chat link skipped"));
        co_return;
    }
    state->read(tolvik::chatProvider).opening().clearSelectedChat();
    router->go(tolvik::chatLinkLocation(selected->id));
    auto opened = tourWaitUntil(
        [state, id = selected->id] {
            const std::optional<tolvik::ChatRoom> now = state->read(tolvik::chatProvider).opening().currentSelectedChat();
            return now && now->id == id && tourLocation() == QLatin1String("/chats");
        },
        kTourShowCapMs);
    const bool shown = co_await std::move(opened);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-link"), shown ? note : QStringLiteral("the linked room did not open"));
    if (!shown)
        context.failed = true;
}

bool tourDraftRowShown(QWidget* window)
{
    const QRegularExpression key(QStringLiteral("^draft-row-"));
    for (QWidget* row : window->findChildren<QWidget*>(key))
        if (row->isVisible())
            return true;
    return false;
}

// The new chat's To line with a typed address: the offers under it once the people search settled.
[[nodiscard]] QCoro::Task<void> tourNewChatToLine(TourContext& context, QWidget* draftWindow)
{
    QWidget* window = draftWindow;
    auto* field = window ? qobject_cast<QLineEdit*>(tourVisibleChild(window, QStringLiteral("to-line-field"))) : nullptr;
    if (!field) {
        tourCapture(context, QStringLiteral("chats-new-chat-to-line"), QStringLiteral("the new chat has no To line"));
        context.failed = true;
        co_return;
    }
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Sam@Example.org "));
    auto offered = tourWaitUntil(
        [window] {
            return tourVisibleChild(window, QStringLiteral("to-offer-address:sam@example.org")) != nullptr;
        },
        kTourShowCapMs);
    const bool shown = co_await std::move(offered);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-new-chat-to-line"),
                shown ? note : QStringLiteral("no e-mail guest was offered for a typed address"));
    if (!shown)
        context.failed = true;
    field->clear();
}

// "New Chat" from the conversations sidebar: the draft room in the primary pane.
[[nodiscard]] QCoro::Task<void> tourNewChat(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    // On a narrow window an open room is a page over the list: back to the list first.
    if (QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle()); router && window) {
        while (!tolvik::ChatDetailPage::mountedPages().isEmpty() && router->canPop())
            router->pop();
        auto listed = tourWaitUntil([] { return tolvik::ChatDetailPage::mountedPages().isEmpty(); }, kTourShowCapMs);
        co_await std::move(listed);
    }
    QWidget* action = window ? tourVisibleChild(window, QStringLiteral("chatsNewChat")) : nullptr;
    if (!action) {
        tourCapture(context, QStringLiteral("chats-new-chat"), QStringLiteral("no New Chat action in the sidebar"));
        context.failed = true;
        co_return;
    }
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
    tourRestPointer();
    auto shown = tourWaitUntil(
        [window] {
            QWidget* header = tourVisibleChild(window, QStringLiteral("draft-room-header"));
            return header != nullptr;
        },
        kTourShowCapMs);
    const bool drawn = co_await std::move(shown);
    auto settle = tourSettle(context);
    QString note = co_await std::move(settle);
    // The new chat also heads the conversations list, lit while it is shown.
    if (drawn && !tourDraftRowShown(window))
        note = QStringLiteral("the new chat has no row in the sidebar");
    tourCapture(context, QStringLiteral("chats-new-chat"), drawn ? note : QStringLiteral("the draft room did not show"));
    if (!drawn)
        context.failed = true;
    if (drawn)
        co_await tourNewChatToLine(context, window);
    // Leaves no draft behind for the steps after it.
    if (auto* discard = window ? tourVisibleChild(window, QStringLiteral("draft-room-discard")) : nullptr)
        QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
}

// Each other lens of the conversations sidebar, chosen by its pill, then Chats again.
[[nodiscard]] QCoro::Task<void> tourLenses(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    tolvik::ChatListLensRow* row = nullptr;
    // The pills carry no meta-object of their own: found by type, not by findChildren's cast.
    if (window)
        for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("chat-lens-row")))
            if (auto* found = dynamic_cast<tolvik::ChatListLensRow*>(widget); found && found->isVisible())
                row = found;
    if (!row) {
        tourCapture(context, QStringLiteral("chats-lenses"), QStringLiteral("the sidebar shows no lens pills"));
        context.failed = true;
        co_return;
    }
    QPointer<tolvik::ChatListLensRow> guard(row);
    const QList<tolvik::ChatListLens> lenses = row->lenses();
    for (qsizetype i = lenses.size() - 1; i >= 0; --i) {
        if (!guard)
            co_return;
        // A pill scrolled out of the row has no cell to click: its tap is told the same way.
        if (QWidget* cell = guard->pills()->pillCell(int(i)); cell && cell->isVisible())
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        else
            Q_EMIT guard->pills()->valueChosen(QVariant(int(lenses.at(i))));
        tourRestPointer();
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourCapture(context, QStringLiteral("chats-lens-") + tolvik::chatListLensLabel(lenses.at(i)).toLower(), note);
    }
}

// A teammate's contact sheet, as a sender's name in a conversation opens it.
[[nodiscard]] QCoro::Task<void> tourContactSheet(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state || context.teammateId.isEmpty()) {
        tourPrint(QStringLiteral("   no teammate or window state; contact sheet skipped"));
        co_return;
    }
    tolvik::spawn(tolvik::showContactInfo(window, *state, context.teammateId, std::nullopt, {}), "tour.contactSheet");
    auto shown = tourWaitUntil([window] { return window->findChild<tolvik::ContactInfoSheet*>() != nullptr; }, kTourShowCapMs);
    const bool ready = co_await std::move(shown);
    auto settled = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
    co_await std::move(settled);
    tourRestPointer();
    tourCapture(context, QStringLiteral("contact-sheet"), ready ? QString() : QStringLiteral("the contact sheet did not open"));
    if (!ready)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
    co_await std::move(closed);
}

// A WhatsApp pairing played through the stand-in's inbox: the sheet waiting,
// showing the code the "whatsapp.qr" event brings, and paired; then the sync section.
[[nodiscard]] QCoro::Task<void> tourWhatsApp(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::AccountSession* session = tourAccountSession(context);
    const std::optional<QString> userId = session ? session->inboxRouter().userId() : std::nullopt;
    if (!window || !state || !context.backend || !userId) {
        tourPrint(QStringLiteral("   no inbox or window state; WhatsApp skipped"));
        co_return;
    }
    auto publish = [&context, &userId](const char* type, const tolvik::Json& data) {
        tolvik::devbackend::standInPublishWhatsApp(context.backend->store(), context.backend->events(), *userId,
                                                   QString::fromLatin1(type), data);
    };
    QCoro::Task<std::optional<bool>> pairing = tolvik::WhatsAppPairingModal::show(window, state);
    auto modal = [window] { return window ? window->findChild<tolvik::WhatsAppPairingModal*>() : nullptr; };
    auto waiting = tourWaitUntil([modal] { return modal() && modal()->body() == tolvik::WhatsAppPairingModal::Body::waiting; }, kTourShowCapMs);
    bool shown = co_await std::move(waiting);
    auto settled = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
    co_await std::move(settled);
    tourRestPointer();
    tourCapture(context, QStringLiteral("whatsapp-pairing-waiting"), shown ? QString() : QStringLiteral("the sheet did not open"));
    publish("whatsapp.qr", tolvik::Json{{"qr", "2@VG9sdmlrIHRvdXIgcGFpcmluZw==,dG91ci1rZXk=,aWRlbnRpdHk="},
                                        {"generated_at", "2026-12-19T12:00:00Z"}});
    auto coded = tourWaitUntil([modal] { return modal() && modal()->body() == tolvik::WhatsAppPairingModal::Body::code; }, kTourShowCapMs);
    const bool code = co_await std::move(coded);
    tourCapture(context, QStringLiteral("whatsapp-pairing-code"), code ? QString() : QStringLiteral("no code arrived"));
    publish("whatsapp.session_changed", tolvik::Json{{"status", "active"}, {"push_name", "Demo"}});
    auto paired = tourWaitUntil([modal] { return modal() && modal()->isDone(); }, kTourShowCapMs);
    const bool done = co_await std::move(paired);
    tourCapture(context, QStringLiteral("whatsapp-pairing-connected"), done ? QString() : QStringLiteral("the pairing did not finish"));
    const std::optional<bool> result = co_await std::move(pairing);
    if (!shown || !code || !done || result != std::optional<bool>(true)) {
        tourPrintError(QStringLiteral("the WhatsApp pairing did not play through"));
        context.failed = true;
    }
    if (!window)
        co_return;
    tolvik::openAdaptivePanel(window, [state](tolvik::PanelRoute&) -> QWidget* {
        return new tolvik::AdaptivePanel(tolvik::AdaptivePanel::titleText(QStringLiteral("WhatsApp")),
                                         new tolvik::WhatsAppChatSyncSection(*state), {}, 560, 0, false, true);
    });
    auto section = tourWaitUntil([window] { return window && window->findChild<tolvik::WhatsAppChatSyncSection*>(); }, kTourShowCapMs);
    const bool listed = co_await std::move(section);
    auto sectionSettled = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
    co_await std::move(sectionSettled);
    tourCapture(context, QStringLiteral("whatsapp-sync"), listed ? QString() : QStringLiteral("the sync section did not show"));
    if (window) {
        for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
            route->dismiss();
    }
    auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
    co_await std::move(closed);
}

// The open room's video message brought into view: its box, preview and analysis.
[[nodiscard]] QCoro::Task<void> tourVideoMessage(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageListView> list(
        window ? qobject_cast<tolvik::MessageListView*>(tourVisibleChild(window, QStringLiteral("messageList"))) : nullptr);
    std::optional<QString> videoId;
    if (list) {
        for (const tolvik::ChatMessage& message : list->inputs().allMessages) {
            if (message.messageType == tolvik::MessageType::video)
                videoId = message.id;
        }
    }
    if (!list || !videoId || !list->scrollToMessage(*videoId)) {
        tourCapture(context, QStringLiteral("chats-video-message"), QStringLiteral("the room shows no video message"));
        context.failed = true;
        co_return;
    }
    tourRestPointer();
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("chats-video-message"), note);
}

// The open room's picture in the full-screen viewer, then its album in the
// album dialog, each opened by the bubbles' own open action.
[[nodiscard]] QCoro::Task<void> tourMediaViewers(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageListView> list(
        window ? qobject_cast<tolvik::MessageListView*>(tourVisibleChild(window, QStringLiteral("messageList"))) : nullptr);
    if (!list) {
        tourCapture(context, QStringLiteral("media-viewer"), QStringLiteral("no open room"));
        context.failed = true;
        co_return;
    }
    auto loaded = tourWaitUntil(
        [list] {
            if (!list)
                return true;
            const QList<tolvik::ChatMessage>& messages = list->inputs().allMessages;
            return std::count_if(messages.begin(), messages.end(), [](const tolvik::ChatMessage& message) {
                       return message.messageType == tolvik::MessageType::image && message.fileUrl;
                   }) >= 4;
        },
        kTourShowCapMs);
    co_await std::move(loaded);
    if (!list || !window)
        co_return;
    const QList<tolvik::ChatMessage> messages = list->inputs().allMessages;
    std::optional<tolvik::ChatMessage> single;
    QList<tolvik::ChatMessage> album;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const tolvik::AlbumAt at = tolvik::albumAt(messages, i);
        if (at.members && album.isEmpty())
            album = *at.members;
        else if (!at.members && !at.drawnAbove && messages[i].messageType == tolvik::MessageType::image
                 && messages[i].fileUrl)
            single = messages[i];
    }
    const auto open = list->bubbleContext().contentActions.openMediaViewer;
    if (!single || album.size() < 2 || !open) {
        tourCapture(context, QStringLiteral("media-viewer"),
                    QStringLiteral("the room shows no picture and album to open"));
        context.failed = true;
        co_return;
    }

    open({*single}, 0);
    auto viewerShown = tourWaitUntil([window] { return window && window->findChild<tolvik::FullscreenMediaViewer*>(); }, kTourShowCapMs);
    const bool viewerUp = co_await std::move(viewerShown);
    tourRestPointer();
    auto viewerSettled = tourSettle(context);
    const QString viewerNote = co_await std::move(viewerSettled);
    tourCapture(context, QStringLiteral("media-viewer"), viewerUp ? viewerNote : QStringLiteral("the viewer did not open"));
    if (QPointer<tolvik::FullscreenMediaViewer> viewer = window ? window->findChild<tolvik::FullscreenMediaViewer*>() : nullptr)
        viewer->closeViewer();
    auto viewerGone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::FullscreenMediaViewer>(window); });
    co_await std::move(viewerGone);

    open(album, 0);
    auto albumShown = tourWaitUntil([window] { return window && window->findChild<tolvik::AlbumViewerDialog*>(); }, kTourShowCapMs);
    const bool albumUp = co_await std::move(albumShown);
    auto albumSettled = tourSettle(context);
    const QString albumNote = co_await std::move(albumSettled);
    tourCapture(context, QStringLiteral("album-viewer"), albumUp ? albumNote : QStringLiteral("the album did not open"));
    if (QPointer<tolvik::AlbumViewerDialog> dialog = window ? window->findChild<tolvik::AlbumViewerDialog*>() : nullptr)
        dialog->requestBack();
    auto albumGone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::AlbumViewerDialog>(window); });
    co_await std::move(albumGone);
    if (!viewerUp || !albumUp)
        context.failed = true;
}

// A photo for the pre-send preview, among the swept temporary files.
QString tourPreviewPhoto()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x6E, 0xA5));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 520, 1200, 280), QColor(0x1C, 0x26, 0x33));
    painter.setBrush(QColor(0xFF, 0xD0, 0x70));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(820, 380), 90, 90);
    painter.end();
    const QString path = tolvik::newTemporaryFile(QStringLiteral("tour_harbour.png"), QStringLiteral("tour.png"));
    image.save(path, "PNG");
    return path;
}

// Drops a photo on the open room's composer: the pre-send preview opens over
// the window; closing it takes the photo away again.
[[nodiscard]] QCoro::Task<void> tourMediaPreview(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageInput> input(window ? window->findChild<tolvik::MessageInput*>() : nullptr);
    if (!input) {
        tourCapture(context, QStringLiteral("media-preview"), QStringLiteral("no composer"));
        context.failed = true;
        co_return;
    }
    const QString photo = tourPreviewPhoto();
    tolvik::spawn(input->state().uploads().handleDroppedFiles({photo}), "tour: drop a photo");
    auto shown = tourWaitUntil(
        [window] { return window && window->findChild<tolvik::ChatMediaPreviewDialog*>(); }, kTourShowCapMs);
    const bool up = co_await std::move(shown);
    tourRestPointer();
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("media-preview"), up ? note : QStringLiteral("the preview did not open"));
    if (up) {
        auto emojiSheet = tourCaptionEmojiSheet(context, window);
        co_await std::move(emojiSheet);
    }
    if (QPointer<tolvik::ChatMediaPreviewDialog> dialog =
            window ? window->findChild<tolvik::ChatMediaPreviewDialog*>() : nullptr)
        dialog->closePreview();
    auto gone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::ChatMediaPreviewDialog>(window); });
    co_await std::move(gone);
    if (!up)
        context.failed = true;
}

// The AI effort section's tier panel for the first configurable feature.
[[nodiscard]] QCoro::Task<void> tourAiEffortTierPanel(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    QWidget* button = window ? tourVisibleChild(window, QStringLiteral("ai-effort-tier-button")) : nullptr;
    if (!button) {
        tourPrint(QStringLiteral("   the AI effort section showed no tier button"));
        context.failed = true;
        co_return;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    auto opened = tourSettle(context);
    const QString note = co_await std::move(opened);
    QWidget* panel = tourVisibleChild(window, QStringLiteral("ai-effort-tier-panel"));
    tourCapture(context, QStringLiteral("settings-aiModels-tier-panel"),
                panel ? note : QStringLiteral("the tier panel did not open"));
    if (!panel)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
    co_await std::move(closed);
}

// The assistant monitor on each tab, and the customise page opened at its
// workspace AI limit as a notification about the limit opens it.
QCoro::Task<void> tourAiLimits(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("wendoMonitor"));
        co_await std::move(open);
    }
    for (int tab = 0; tab < 3; ++tab) {
        auto* monitor = context.application->mainWindow()->findChild<tolvik::WendoMonitorSection*>();
        if (monitor)
            monitor->selectTab(tab);
        auto settle = tourSettle(context);
        QString note = co_await std::move(settle);
        if (!monitor)
            note = QStringLiteral("the monitor did not show");
        const char* names[] = {"overview", "runs", "limits"};
        tourPrint(QStringLiteral("   opened the monitor's %1").arg(QString::fromLatin1(names[tab])));
        tourCapture(context, QStringLiteral("settings-wendoMonitor-") + QString::fromLatin1(names[tab]), note);
    }
    // The limit belongs to a workspace the demo user runs, not to the personal space.
    const std::optional<QString> activeBefore = state->read(tolvik::activeWorkspaceTeamIdProvider).state();
    std::optional<QString> runs;
    const tolvik::TeamsListState& teams = state->read(tolvik::myTeamsProvider).state();
    for (const tolvik::Team& team : teams.teams) {
        const QString role = teams.rolesByTeamId.value(team.id);
        if (team.teamType != tolvik::TeamType::personal && (role == u"owner" || role == u"admin")) {
            runs = team.id;
            break;
        }
    }
    if (runs)
        co_await tolvik::activateWorkspace(*state, *runs);
    state->read(tolvik::settingsAnchorProvider)
        .set(tolvik::SettingsAnchor{QStringLiteral("ai-limit"), QStringLiteral("customize")});
    if ((root = tourRootView(context))) {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("customize"));
        co_await std::move(open);
    }
    auto settle = tourSettle(context);
    QString note = co_await std::move(settle);
    if (!tourVisibleChild(context.application->mainWindow(), QStringLiteral("aiSpendRow")))
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("the AI limit did not show");
    tourPrint(QStringLiteral("   opened the customise page at its AI limit"));
    tourCapture(context, QStringLiteral("settings-customize-ai-limit"), note);
    if (runs && activeBefore && *activeBefore != *runs)
        co_await tolvik::activateWorkspace(*state, *activeBefore);
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The workspace's transcript words in the settings, once their list has loaded.
[[nodiscard]] QCoro::Task<void> tourTranscriptWords(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("transcriptWords"));
        co_await std::move(open);
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    QWidget* window = context.application->mainWindow();
    QWidget* section = window ? tourVisibleChild(window, QStringLiteral("transcript-words-section")) : nullptr;
    tourPrint(QStringLiteral("   opened the settings' transcript words"));
    tourCapture(context, QStringLiteral("settings-transcript-words"),
                section ? note : QStringLiteral("the transcript words section did not show"));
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

// The agents settings at their route, then the form of a new outside agent.
[[nodiscard]] QCoro::Task<void> tourAgentsSettings(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("agents"));
    tourOpen(*root, QStringLiteral("/settings/agents"));
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    QWidget* window = context.application->mainWindow();
    QWidget* section = window ? tourVisibleChild(window, QStringLiteral("connected-agents-section")) : nullptr;
    tourPrint(QStringLiteral("   opened /settings/agents"));
    tourCapture(context, QStringLiteral("settings-agents"), section ? note : QStringLiteral("the agents section did not show"));
    if (!section) {
        context.failed = true;
        co_return;
    }
    // The browser extension's pairing card, scrolled into view.
    if (QWidget* extension = tourVisibleChild(window, QStringLiteral("browser-extension-card"))) {
        if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("connected-agents-scroll")))
            scroll->ensureWidgetVisible(extension);
        tourCapture(context, QStringLiteral("settings-agents-browser-extension"), note);
    } else {
        tourPrint(QStringLiteral("   the browser extension card did not show"));
    }
    if (QWidget* button = tourVisibleChild(window, QStringLiteral("connected-agents-new"))) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        auto opened = tourSettle(context);
        const QString formNote = co_await std::move(opened);
        QWidget* form = tourVisibleChild(window, QStringLiteral("connected-agents-key-form"));
        tourCapture(context, QStringLiteral("settings-agents-key-form"), form ? formNote : QStringLiteral("the key form did not open"));
        if (!form)
            context.failed = true;
        for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
            route->dismiss();
        auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
        co_await std::move(closed);
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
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

// Settings > Connectors on both tabs, then one connector's own page.
QCoro::Task<void> tourConnectors(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("connectors"));
        co_await std::move(open);
    }
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        auto* section = dynamic_cast<tolvik::ConnectorsSection*>(
            tourVisibleChild(context.application->mainWindow(), QStringLiteral("connectors-section")));
        tourPrint(QStringLiteral("   opened the connectors settings"));
        tourCapture(context, QStringLiteral("settings-connectors"),
                    section ? note : QStringLiteral("the connectors section did not show"));
        if (section) {
            section->setTab(tolvik::ConnectorsSection::Tab::discover);
            auto discover = tourSettle(context);
            const QString discoverNote = co_await std::move(discover);
            tourCapture(context, QStringLiteral("settings-connectors-discover"), discoverNote);
        }
    }
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/github"));
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        QWidget* page = tourVisibleChild(context.application->mainWindow(), QStringLiteral("connector-detail"));
        tourPrint(QStringLiteral("   opened /settings/connectors/github"));
        tourCapture(context, QStringLiteral("settings-connectors-github"),
                    page ? note : QStringLiteral("the connector page did not show"));
    }
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/google"));
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        QWidget* accounts = tourVisibleChild(context.application->mainWindow(), QStringLiteral("google-accounts-section"));
        tourPrint(QStringLiteral("   opened /settings/connectors/google"));
        tourCapture(context, QStringLiteral("settings-connectors-google"),
                    accounts ? note : QStringLiteral("the Google accounts did not show"));
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The Slack and Linear pages with the demo workspace's vendor connections and
// their lists. Vendor connectors are offered in the alpha channel.
QCoro::Task<void> tourVendorConnectors(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    // A vendor is connected for a shared workspace: the demo workspace the demo user runs.
    const std::optional<QString> activeBefore = state->read(tolvik::activeWorkspaceTeamIdProvider).state();
    std::optional<QString> demo;
    const tolvik::TeamsListState& teams = state->read(tolvik::myTeamsProvider).state();
    for (const tolvik::Team& team : teams.teams) {
        const QString role = teams.rolesByTeamId.value(team.id);
        if (team.teamType != tolvik::TeamType::personal && (role == u"owner" || role == u"admin")) {
            demo = team.id;
            break;
        }
    }
    if (demo)
        co_await tolvik::activateWorkspace(*state, *demo);
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel was = channel->state();
    if (was != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    for (const char* vendor : {"slack", "linear"}) {
        if (!(root = tourRootView(context)))
            break;
        const QString id = QString::fromLatin1(vendor);
        tourOpen(*root, QStringLiteral("/settings/connectors/") + id);
        QPointer<QWidget> window = context.application->mainWindow();
        // The card's lists appear once the connection and the list were read.
        auto listed = tourWaitUntil([window] {
            QWidget* lists = window ? tourVisibleChild(window, QStringLiteral("workspace-vendor-lists")) : nullptr;
            return lists != nullptr;
        }, kTourShowCapMs);
        const bool shown = co_await std::move(listed);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourPrint(QStringLiteral("   opened /settings/connectors/") + id);
        tourCapture(context, QStringLiteral("settings-connectors-") + id,
                    shown ? note : QStringLiteral("the workspace connection's lists did not show"));
        if (!shown)
            context.failed = true;
    }
    if (channel && was != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(was);
        co_await std::move(restored);
    }
    if (demo && activeBefore && *activeBefore != *demo)
        co_await tolvik::activateWorkspace(*state, *activeBefore);
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The Linear page as a plain member of the demo workspace sees it: the lists
// read-only. The app signs out and in again as a member made for this step, so
// it runs last.
QCoro::Task<void> tourVendorMemberView(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!context.backend || !state || context.workspaceId.isEmpty())
        co_return;
    tolvik::devbackend::DevBackend& backend = *context.backend;
    const QString email = QStringLiteral("sam@tolvik.local");
    const QString password = tourRandomPassword();
    const QString memberId = backend.createUser(email, password, tolvik::Json{{"display_name", "Sam Reed"}});
    backend.addTeamMember(context.workspaceId, memberId, QStringLiteral("member"));

    // Vendor connectors are offered in the alpha channel, which the workspace's
    // owner sets: the demo user sets it before handing over.
    {
        auto activating = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activating);
        QPointer<tolvik::BuildChannelNotifier> ownerChannel(&state->read(tolvik::buildChannelProvider));
        if (ownerChannel->state() != tolvik::BuildChannel::alpha) {
            auto switched = ownerChannel->setChannel(tolvik::BuildChannel::alpha);
            co_await std::move(switched);
            // The switch reloads the workspaces and their members: a logout while those are out
            // would have them answered 401.
            auto reloaded = tourSettle(context);
            co_await std::move(reloaded);
        }
    }
    // As the account page's logout does: the session's services stop, then the sign-in page.
    auto stopping = tolvik::stopSessionServices(tolvik::SessionStops::forWindow(*state));
    co_await std::move(stopping);
    auto signingOut = state->read(tolvik::authProvider).signOut();
    co_await std::move(signingOut);
    if (tolvik::TolvikApp* shell = tourRootView(context))
        tourOpen(*shell, QStringLiteral("/auth"));
    QPointer<QWidget> window = context.application->mainWindow();
    auto atAuth = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); },
                                kTourStartCapMs);
    if (!co_await std::move(atAuth)) {
        tourCapture(context, QStringLiteral("settings-connectors-linear-member"), QStringLiteral("sign-out did not reach the sign-in screen"));
        context.failed = true;
        co_return;
    }
    const QString demoEmail = context.email;
    const QString demoPassword = context.password;
    context.email = email;
    context.password = password;
    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    context.email = demoEmail;
    context.password = demoPassword;
    if (!signedIn) {
        context.failed = true;
        co_return;
    }
    state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    auto activated = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activated);
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/linear"));
    window = context.application->mainWindow();
    // The lists show once the connection and the list were read.
    auto listed = tourWaitUntil([window] {
        QWidget* lists = window ? tourVisibleChild(window, QStringLiteral("workspace-vendor-lists")) : nullptr;
        return lists != nullptr;
    }, kTourShowCapMs);
    const bool shown = co_await std::move(listed);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourPrint(QStringLiteral("   opened /settings/connectors/linear as a member"));
    tourCapture(context, QStringLiteral("settings-connectors-linear-member"),
                shown ? note : QStringLiteral("the workspace connection's lists did not show to a member"));
    if (!shown)
        context.failed = true;
}

// The personal settings pages: Customize and Phone numbers as the section
// sidebar opens them, then the chat storage page at its own route.
QCoro::Task<void> tourPersonalSettings(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    for (const char* section : {"customize", "phoneNumbers", "notifications", "aiModels"}) {
        {
            auto open = tourOpenSettingsSection(context, *root, QString::fromLatin1(section));
            co_await std::move(open);
        }
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourPrint(QStringLiteral("   opened the %1 settings").arg(QString::fromLatin1(section)));
        tourCapture(context, QStringLiteral("settings-") + QString::fromLatin1(section), note);
    }
    {
        auto tiers = tourAiEffortTierPanel(context);
        co_await std::move(tiers);
    }
    root = tourRootView(context);
    if (!root)
        co_return;
    tourOpen(*root, QStringLiteral("/settings/chat-storage"));
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourPrint(QStringLiteral("   opened /settings/chat-storage"));
    tourCapture(context, QStringLiteral("settings-chat-storage"), note);
    // The steps after this one start where the route tour ended.
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// Moving two picked messages: the selection menu's "Move…" opens the move
// panel, the first other thread (or a new one) is chosen so its preview shows;
// the panel and the selection are left again.
[[nodiscard]] QCoro::Task<void> tourMoveMessages(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::ChatDetailScreen> screen;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible())
                screen = pane;
    QList<tolvik::ChatMessage> picked;
    if (screen)
        for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(screen))
            if (bubble->isVisible() && bubble->offersActions() && picked.size() < 2)
                picked.append(bubble->inputs().message);
    if (!screen || picked.isEmpty())
        co_return;
    for (const tolvik::ChatMessage& message : std::as_const(picked))
        screen->messageMenus().selection()->toggle(message);
    std::function<void()> move;
    const auto& inputs = screen->messageMenus().selectionBar()->inputs();
    for (const tolvik::SelectionMenuRow& row : inputs.menuRows ? inputs.menuRows() : QList<tolvik::SelectionMenuRow>{})
        if (row.key == QLatin1String("selection-move"))
            move = row.run;
    // Moves are an alpha feature: in other channels the panel is opened as the menu would.
    QString channelNote;
    if (!move) {
        auto* state = context.application->findChild<tolvik::StateContainer*>();
        const std::optional<tolvik::ChatRoom> room =
            state ? state->read(tolvik::chatProvider).opening().currentSelectedChat() : std::nullopt;
        const auto sheet = state ? state->read(tolvik::moveMessagesSheetProvider).state() : nullptr;
        if (!room || !sheet || !*sheet) {
            tourCapture(context, QStringLiteral("chats-move-messages"), QStringLiteral("no room to move from"));
            screen->messageMenus().selection()->clear();
            co_return;
        }
        const QPointer<QWidget> where(screen.data());
        move = [sheet, where, picked, room] { (*sheet)(where, picked, *room); };
        channelNote = QStringLiteral("opened directly: moves are offered in the alpha channel");
    }
    move();
    auto opened = tourWaitUntil([window] {
        return window && window->findChild<tolvik::MoveMessagesPanel*>() != nullptr;
    }, kTourShowCapMs);
    const bool open = co_await std::move(opened);
    QPointer<tolvik::MoveMessagesPanel> panel = window ? window->findChild<tolvik::MoveMessagesPanel*>() : nullptr;
    if (panel) {
        const QStringList others = panel->picker()->listedRoomIds();
        panel->chooseTarget(others.isEmpty() ? QString::fromLatin1(tolvik::kMoveToNewThreadId) : others.first());
        auto priced = tourWaitUntil([panel] { return !panel || !panel->state().previewing; }, kTourShowCapMs);
        co_await std::move(priced);
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-move-messages"),
                open ? (channelNote.isEmpty() ? note : channelNote + QStringLiteral("; ") + note)
                     : QStringLiteral("the move panel did not open"));
    if (!open)
        context.failed = true;
    if (panel)
        panel->cancel();
    if (screen)
        screen->messageMenus().selection()->clear();
}

// The sharing sheet of the first listed thread, as its header's share button opens it.
[[nodiscard]] QCoro::Task<void> tourThreadShareSheet(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::StateContainer> state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state)
        co_return;
    std::optional<QString> threadId;
    for (const tolvik::ChatRoom& room : state->read(tolvik::allRoomsProvider).state()) {
        if (room.parentRoomId && !room.isPending) {
            threadId = room.id;
            break;
        }
    }
    std::optional<tolvik::ChatRoom> general;
    for (const tolvik::ChatRoom& room : state->read(tolvik::allRoomsProvider).state()) {
        if (room.name == QLatin1String("General") && !room.parentRoomId)
            general = room;
    }
    // The demo workspace has no thread of its own: one is started under "General".
    if (!threadId && general) {
        tolvik::StandaloneThreadRequest request;
        request.parentRoomId = general->id;
        request.name = QStringLiteral("Launch budget");
        std::optional<tolvik::ChatRoom> started;
        try {
            tolvik::AccountSession* session = tourAccountSession(context);
            if (!session)
                throw std::runtime_error("nobody is signed in");
            const tolvik::Json answer = co_await session->api().startStandaloneThread(request);
            if (answer.contains("thread"))
                started = tolvik::ChatRoom::fromMap(answer["thread"]);
        } catch (const std::exception& error) {
            tourPrint(QStringLiteral("   could not start a thread: ") + QString::fromUtf8(error.what()));
        }
        if (started && state && window) {
            state->read(tolvik::roomsNotifierProvider).addRoom(*started);
            threadId = started->id;
        }
    }
    if (!threadId || !state || !window) {
        tourPrint(QStringLiteral("   no thread listed; thread sharing sheet skipped"));
        co_return;
    }
    tolvik::spawn(tolvik::showShareThreadSheet(window.data(), *state, {}, *threadId), "tour thread share sheet");
    auto shown = tourWaitUntil([window] {
        auto* sheet = window ? window->findChild<tolvik::ThreadShareSheet*>() : nullptr;
        return sheet && sheet->isVisible() && (sheet->placements() || sheet->placementsError());
    }, kTourShowCapMs);
    const bool opened = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-thread-share"), opened ? note : QStringLiteral("the sheet did not show"));
    if (!opened)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
}

// The demo room's info panel, opened from the room header's avatar.
[[nodiscard]] QCoro::Task<void> tourRoomInfo(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QWidget* avatar = nullptr;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar"));
    if (!avatar || !avatar->isVisible()) {
        tourCapture(context, QStringLiteral("chats-room-info"), QStringLiteral("the room header has no avatar"));
        context.failed = true;
        co_return;
    }
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    auto shown = tourWaitUntil([window] {
        auto* panel = window ? window->findChild<tolvik::RoomInfoPanel*>() : nullptr;
        return panel && panel->isVisible();
    }, kTourShowCapMs);
    const bool open = co_await std::move(shown);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-room-info"), open ? note : QStringLiteral("the panel did not open"));
    if (!open)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
}

// Scrolls the page holding `widget` so that it shows.
void tourScrollIntoView(QWidget* widget, int margin)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget, 0, margin);
            return;
        }
}

// The GitHub page's workspace app card (its repository list open) and import
// panel, then the Notion page's import card. Both features are alpha, so the
// tour switches to that channel for these pages.
QCoro::Task<void> tourGitHubAndNotionBlocks(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    QPointer<QWidget> window = context.application->mainWindow();
    const QString before = tourLocation();
    // The demo's GitHub and Notion live in its workspace, not in the personal
    // space; the channel is the workspace's, so it is switched there.
    QPointer<tolvik::WorkspaceNotifier> workspaces(&state->read(tolvik::workspaceProvider));
    const QString modeBefore = workspaces->mode();
    std::optional<QString> demoTeam;
    for (const tolvik::OAuthAccount& account : state->read(tolvik::connectorsProvider).state().accounts)
        if (account.provider == QLatin1String("github") && account.teamId)
            demoTeam = account.teamId;
    if (demoTeam) {
        auto switched = workspaces->switchWorkspace(*demoTeam);
        co_await std::move(switched);
    } else {
        tourPrint(QStringLiteral("   no GitHub account in a workspace: the demo seed lacks it"));
    }
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel channelBefore = channel->state();
    if (channelBefore != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/github"));
    auto appShown = tourWaitUntil([window] {
        auto* card = window ? dynamic_cast<tolvik::GitHubWorkspaceAppCard*>(
                                  tourVisibleChild(window, QStringLiteral("github-workspace-app-card")))
                            : nullptr;
        return card && card->body() && card->body()->showsCard() && card->body()->grantsSection();
    }, kTourShowCapMs);
    const bool app = co_await std::move(appShown);
    tolvik::GitHubWorkspaceAppBody* body = nullptr;
    if (app)
        body = dynamic_cast<tolvik::GitHubWorkspaceAppCard*>(tourVisibleChild(window, QStringLiteral("github-workspace-app-card")))->body();
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        if (body)
            tourScrollIntoView(body, 40);
        tourCapture(context, QStringLiteral("settings-connectors-github-workspace"),
                    app ? note : QStringLiteral("the GitHub workspace app card did not show"));
        if (!app)
            context.failed = true;
    }
    if (body) {
        QPointer<tolvik::GitHubWorkspaceAppBody> held(body);
        body->setRepositoriesOpen(true);
        auto listed = tourWaitUntil([held] {
            return held && held->repositoryList() && !held->repositoryList()->list()->isHidden();
        }, kTourShowCapMs);
        const bool repositories = co_await std::move(listed);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        if (held && held->repositoryList())
            tourScrollIntoView(held->repositoryList(), 80);
        tourCapture(context, QStringLiteral("settings-connectors-github-repositories"),
                    repositories ? note : QStringLiteral("the repository list did not show"));
        if (!repositories)
            context.failed = true;
    }
    auto importShown = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("github-import-panel")); }, kTourShowCapMs);
    const bool imports = co_await std::move(importShown);
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourScrollIntoView(tourVisibleChild(window, QStringLiteral("github-import-panel")), 160);
        tourCapture(context, QStringLiteral("settings-connectors-github-import"),
                    imports ? note : QStringLiteral("the GitHub import panel did not show"));
        if (!imports)
            context.failed = true;
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, QStringLiteral("/settings/connectors/notion_mcp"));
        auto notionShown = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("notion-import-body")); }, kTourShowCapMs);
        const bool notion = co_await std::move(notionShown);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourScrollIntoView(tourVisibleChild(window, QStringLiteral("notion-import-body")), 40);
        tourCapture(context, QStringLiteral("settings-connectors-notion"),
                    notion ? note : QStringLiteral("the Notion import card did not show"));
        if (!notion)
            context.failed = true;
    }
    if (channel && channelBefore != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(channelBefore);
        co_await std::move(restored);
    }
    if (workspaces && demoTeam) {
        auto back = workspaces->switchWorkspace(modeBefore);
        co_await std::move(back);
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The processes the room follows, in its info panel's "Processes" section. The
// feature is offered in the alpha channel, so the tour switches to it for this page.
[[nodiscard]] QCoro::Task<void> tourRoomProcesses(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state) {
        tourCapture(context, QStringLiteral("chats-room-processes"), QStringLiteral("no window state"));
        context.failed = true;
        co_return;
    }
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel before = channel->state();
    if (before != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    QWidget* avatar = nullptr;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar"));
    bool shown = false;
    if (avatar && avatar->isVisible()) {
        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
        auto strip = tourWaitUntil([window] {
            auto* panel = window ? window->findChild<tolvik::RoomInfoPanel*>() : nullptr;
            auto* section = panel ? panel->findChild<tolvik::CollapsibleSection*>(QStringLiteral("room_info_processes")) : nullptr;
            return section && section->isVisible();
        }, kTourShowCapMs);
        shown = co_await std::move(strip);
    }
    if (shown) {
        auto* panel = window->findChild<tolvik::RoomInfoPanel*>();
        auto* section = panel->findChild<tolvik::CollapsibleSection*>(QStringLiteral("room_info_processes"));
        section->setOpen(true);
        auto chips = tourWaitUntil([section] {
            return section && section->findChild<QWidget*>(QStringLiteral("processFollowChip-demo-process-release"));
        }, kTourShowCapMs);
        co_await std::move(chips);
        for (QWidget* up = section->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(section, 0, 40);
                break;
            }
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-room-processes"), shown ? note : QStringLiteral("the processes section did not show"));
    if (!shown)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    if (channel && before != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(before);
        co_await std::move(restored);
    }
}

// The room's GitHub route in its info panel's "Ways in" section (alpha, like the processes).
[[nodiscard]] QCoro::Task<void> tourRoomGitHubRoute(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state) {
        tourCapture(context, QStringLiteral("chats-room-github-route"), QStringLiteral("no window state"));
        context.failed = true;
        co_return;
    }
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel before = channel->state();
    if (before != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    QWidget* avatar = nullptr;
    if (window)
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar"));
    bool shown = false;
    if (avatar && avatar->isVisible()) {
        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
        auto section = tourWaitUntil([window] {
            auto* panel = window ? window->findChild<tolvik::RoomInfoPanel*>() : nullptr;
            auto* ways = panel ? panel->findChild<QWidget*>(QStringLiteral("waysInSection")) : nullptr;
            return ways && ways->isVisible();
        }, kTourShowCapMs);
        if (co_await std::move(section)) {
            // WaysInSection declares no meta-object: found by name, then cast.
            QPointer<tolvik::WaysInSection> ways = dynamic_cast<tolvik::WaysInSection*>(
                window->findChild<tolvik::RoomInfoPanel*>()->findChild<QWidget*>(QStringLiteral("waysInSection")));
            if (ways)
                ways->setOpen(true);
            auto row = tourWaitUntil([ways] {
                auto* route = ways ? ways->findChild<tolvik::GitHubRouteRow*>() : nullptr;
                return route && route->isVisible() && route->installations().has_value();
            }, kTourShowCapMs);
            shown = co_await std::move(row);
            // Laid out first: the opened section grows the panel.
            auto laidOut = tourSettle(context);
            co_await std::move(laidOut);
            if (auto* route = ways ? ways->findChild<tolvik::GitHubRouteRow*>() : nullptr)
                for (QWidget* up = route->parentWidget(); up; up = up->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                        scroll->ensureWidgetVisible(route, 0, 120);
                        break;
                    }
        }
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-room-github-route"), shown ? note : QStringLiteral("the GitHub row did not show"));
    if (!shown)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    if (channel && before != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(before);
        co_await std::move(restored);
    }
}

// The assistant's home room: its info panel names the assistant and holds its wake rules.
QCoro::Task<void> tourAssistantHome(TourContext& context)
{
    QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle());
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    if (!router || !state || !window) {
        tourPrint(QStringLiteral("   no router; assistant home skipped"));
        co_return;
    }
    QPointer<tolvik::StateContainer> guarded(state);
    auto known = tourWaitUntil([guarded] {
        return guarded && guarded->read(tolvik::ownAssistantHomeIdProvider).state().has_value()
               && guarded->read(tolvik::ownAssistantProvider).state().assistant.has_value();
    }, kTourShowCapMs);
    if (!co_await std::move(known)) {
        tourCapture(context, QStringLiteral("chats-assistant-home"), QStringLiteral("no assistant home is known"));
        context.failed = true;
        co_return;
    }
    router->go(QStringLiteral("/chats"));
    // Opened as a room is opened: on a narrow window that is a page over the list.
    auto open = tolvik::openChatRoom(router, *state, *state->read(tolvik::ownAssistantHomeIdProvider).state());
    co_await std::move(open);
    auto opened = tourWaitUntil([window] {
        if (!window)
            return false;
        for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
            if (pane->isVisible() && pane->isPrimary())
                if (QWidget* avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar")); avatar && avatar->isVisible())
                    return true;
        return false;
    }, kTourShowCapMs);
    if (!co_await std::move(opened)) {
        tourCapture(context, QStringLiteral("chats-assistant-home"), QStringLiteral("the home room did not open"));
        context.failed = true;
        co_return;
    }
    for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
        if (pane->isVisible() && pane->isPrimary())
            if (QWidget* avatar = pane->findChild<QWidget*>(QStringLiteral("chat_header_avatar")))
                QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    auto fields = tourWaitUntil([window] {
        QWidget* shown = window ? window->findChild<QWidget*>(QStringLiteral("assistant-name-field")) : nullptr;
        return shown && shown->isVisible();
    }, kTourShowCapMs);
    const bool shown = co_await std::move(fields);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("chats-assistant-home"), shown ? note : QStringLiteral("the name field is not shown"));
    if (!shown)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
}

// The floating assistant bar over the tasks page: idle, then focused (with the
// smart composer, the "@" list of people, documents and tasks). Leaves it empty.
QCoro::Task<void> tourAssistantBar(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window) {
        tourPrint(QStringLiteral("   no root view; assistant bar skipped"));
        co_return;
    }
    // The phone form has its assistant in its bottom bar, not the floating bar.
    if (!tolvik::isDesktopWidth(window->width())) {
        tourPrint(QStringLiteral("   the phone form has no floating assistant bar; skipped"));
        co_return;
    }
    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<tolvik::StateContainer> guarded(state);
    auto placed = tourWaitUntil(
        [window, guarded] {
            return guarded && guarded->read(tolvik::navigationProvider).state().activeFeature == QLatin1String("tasks")
                   && tourVisibleChild(window, QStringLiteral("wendo-control-panel")) != nullptr;
        },
        kTourShowCapMs);
    const bool shown = co_await std::move(placed);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("tasks-assistant-bar"), shown ? note : QStringLiteral("the assistant bar is not shown"));
    if (!shown) {
        context.failed = true;
        co_return;
    }
    QPointer<tolvik::WendoControlPanel> bar =
        qobject_cast<tolvik::WendoControlPanel*>(tourVisibleChild(window, QStringLiteral("wendo-control-panel")));
    if (!bar) {
        tourPrint(QStringLiteral("   the assistant bar went away"));
        context.failed = true;
        co_return;
    }
    window->activateWindow();
    bar->field()->setFocus(Qt::MouseFocusReason);
    // Typed once the field has the focus, as after a person's click: keys sent before would land
    // in a bar that has not yet opened for typing.
    QPointer<QWidget> field(bar->field());
    auto focused = tourWaitUntil([field] { return field && field->hasFocus(); }, kTourShowCapMs);
    co_await std::move(focused);
    if (!bar) {
        tourPrint(QStringLiteral("   the assistant bar went away"));
        context.failed = true;
        co_return;
    }
    // With the smart composer "@" opens the list of people and pages; without it, it is text.
    const bool smart = bar->inputs().smartComposer;
    QTest::keyClicks(bar->field(), smart ? QStringLiteral("@") : QStringLiteral("Plan the week"));
    const QString wanted = smart ? QStringLiteral("wendo-mention-picker") : QStringLiteral("wendo-keyboard-hints");
    auto opened = tourWaitUntil([window, wanted] { return tourVisibleChild(window, wanted) != nullptr; }, kTourShowCapMs);
    const bool open = co_await std::move(opened);
    auto focusedSettle = tourSettle(context);
    const QString focusedNote = co_await std::move(focusedSettle);
    tourCapture(context, smart ? QStringLiteral("tasks-assistant-bar-mentions") : QStringLiteral("tasks-assistant-bar-focused"),
                open ? focusedNote : QStringLiteral("the focused bar did not open"));
    if (!open)
        context.failed = true;
    if (bar) {
        bar->field()->setRawText(QString());
        bar->field()->clearFocus();
    }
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

// A group of the demo workspace without an assistant: its slot, in a panel over
// the shell, adds one through the stand-in and offers "Configure".
QCoro::Task<void> tourGroupWendo(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    const std::optional<QString> workspace =
        state ? state->read(tolvik::activeWorkspaceTeamIdProvider).state() : std::nullopt;
    if (!context.backend || !state || !window || !user || !workspace) {
        tourPrint(QStringLiteral("   no workspace; group assistant skipped"));
        co_return;
    }
    const QString groupId = QStringLiteral("tour-group-ops");
    tolvik::devbackend::Store& store = context.backend->store();
    if (!store.team(groupId))
        store.insertTeam(tolvik::devbackend::TeamRecord{groupId, QStringLiteral("Ops"), QStringLiteral("company"), *workspace,
                                                        user->id, 1714557600000000});
    store.setTeamMember(groupId, user->id, QStringLiteral("admin"), 1714557600000000);
    tolvik::StateContainer* container = state;
    const QString workspaceId = *workspace;
    QPointer<tolvik::PanelRoute> route = tolvik::openAdaptivePanel(window, [container, workspaceId, groupId](tolvik::PanelRoute&) {
        auto* slot = new tolvik::GroupWendoSlot(*container, workspaceId, groupId, QStringLiteral("Ops"));
        return new tolvik::AdaptivePanel(tolvik::AdaptivePanel::titleText(QStringLiteral("Ops")), slot, {}, 420, 0.0, false, true);
    }, tolvik::AdaptivePanelOptions{.followContentSize = true});
    const auto shownKey = [window](const char* key) {
        QWidget* shown = window ? window->findChild<QWidget*>(QString::fromLatin1(key)) : nullptr;
        return shown && shown->isVisible() ? shown : nullptr;
    };
    auto offered = tourWaitUntil([&] { return shownKey("group-wendo-add") != nullptr; }, kTourShowCapMs);
    const bool canAdd = co_await std::move(offered);
    auto firstSettle = tourSettle(context);
    const QString firstNote = co_await std::move(firstSettle);
    tourCapture(context, QStringLiteral("group-wendo-add"), canAdd ? firstNote : QStringLiteral("\"Add a Wendo\" is not shown"));
    if (!canAdd) {
        context.failed = true;
        if (route)
            route->dismiss();
        co_return;
    }
    QWidget* add = shownKey("group-wendo-add");
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    auto added = tourWaitUntil([&] { return shownKey("group-wendo-configure") != nullptr; }, kTourShowCapMs);
    const bool configured = co_await std::move(added);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("group-wendo-added"), configured ? note : QStringLiteral("the added assistant is not shown"));
    if (!configured)
        context.failed = true;
    if (route)
        route->dismiss();
}

// The run's exit code, after naming what failed a strict run.
int tourVerdict(const TourContext& context)
{
    tourReportContract(context);
    if (!context.faults.isEmpty()) {
        tourPrintError(QStringLiteral("%1 fault(s):").arg(context.faults.size()));
        for (const QString& fault : context.faults)
            tourPrintError(QStringLiteral("  ") + fault);
    }
    return context.failed ? 1 : 0;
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
        const bool saved = card && card->grab().save(file, "PNG");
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

QCoro::Task<int> tourRun(TourContext& context)
{
    // The pointer rests off the window: a closing sheet would otherwise hover
    // whatever lies under the screen's corner (the rail, which then unfolds).
    QCursor::setPos(QPoint(20000, 20000));
    // The root view mounts behind the splash, then the sign-in screen shows.
    auto started = tourWaitUntil(
        [&context] {
            tolvik::TolvikApp* root = tourRootView(context);
            if (root && root->phase() == tolvik::TolvikApp::Phase::Failed)
                return true;
            return tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")) != nullptr;
        },
        kTourStartCapMs);
    const bool up = co_await std::move(started);
    tolvik::TolvikApp* root = tourRootView(context);
    if (root && root->phase() == tolvik::TolvikApp::Phase::Failed) {
        tourCapture(context, QStringLiteral("start-failed"), root->startError());
        tourPrintError(QStringLiteral("start-up failed: ") + root->startError());
        co_return 1;
    }
    if (!up) {
        tourCapture(context, QStringLiteral("start-timeout"), tourShownWidgets(context.application->mainWindow()));
        tourPrintError(QStringLiteral("no sign-in screen within %1 s").arg(kTourStartCapMs / 1000));
        co_return 1;
    }
    auto firstSettle = tourSettle(context);
    const QString firstNote = co_await std::move(firstSettle);
    tourCapture(context, QStringLiteral("sign-in"), firstNote);

    // The first-run page, reached by its address alone while signed out; then back to sign in.
    if (tolvik::TolvikApp* shell = tourRootView(context)) {
        QPointer<QWidget> window = context.application->mainWindow();
        tourOpen(*shell, QStringLiteral("/onboarding"));
        auto atOnboarding = tourWaitUntil(
            [window] { return window && tourVisibleChild(window, QStringLiteral("onboardingScreen")); }, kTourStartCapMs);
        const bool onboardingShown = co_await std::move(atOnboarding);
        auto onboardingSettle = tourSettle(context);
        const QString onboardingNote = co_await std::move(onboardingSettle);
        tourCapture(context, QStringLiteral("onboarding"),
                    onboardingShown ? onboardingNote : QStringLiteral("the onboarding page did not show"));
        if (!onboardingShown || !onboardingNote.isEmpty())
            context.failed = true;
        if (tolvik::TolvikApp* back = tourRootView(context))
            tourOpen(*back, QStringLiteral("/auth"));
        auto atAuth = tourWaitUntil(
            [window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); }, kTourStartCapMs);
        if (!co_await std::move(atAuth)) {
            tourPrintError(QStringLiteral("no sign-in screen after the onboarding page"));
            co_return 1;
        }
    }

    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    if (!signedIn)
        co_return 1;
    tourRestPointer();
    auto landingSettle = tourSettle(context);
    const QString landingNote = co_await std::move(landingSettle);
    tourCapture(context, QStringLiteral("landing-") + tourSlug(tourLocation()), landingNote);
    if (!landingNote.isEmpty())
        context.failed = true;

    if (!context.options.journey.isEmpty()) {
        const TourJourney* journey = tourJourneyNamed(context.options.journey);
        tourPrint(QStringLiteral("journey %1: %2").arg(QLatin1String(journey->name), QLatin1String(journey->what)));
        auto walk = journey->run(context);
        const bool walked = co_await std::move(walk);
        tourReportFaults(context, QStringLiteral("end of the journey"));
        if (!walked)
            context.failed = true;
        co_return tourVerdict(context);
    }

    const QStringList routes = context.options.routes;
    for (const QString& route : routes) {
        tolvik::TolvikApp* root = tourRootView(context);
        if (!root || !tolvik::TolvikApp::routerHandle()) {
            tourPrintError(QStringLiteral("the router went away"));
            co_return 1;
        }
        context.transport->touch();
        const QString how = tourOpen(*root, route);
        tourRestPointer();
        auto settle = tourSettle(context);
        QString note = co_await std::move(settle);
        if (!note.isEmpty())
            context.failed = true;
        const QString location = tourLocation();
        if (location != route)
            note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("asked for %1").arg(route);
        tourPrint(QStringLiteral("   opened %1 %2").arg(route, how));
        tourCapture(context, tourSlug(route), note);
    }
    if (context.options.idleProbe) {
        // The probe measures the page it landed on (or the last route, or a room), not the tour's pages after it.
        if (!context.options.idleRoom.isEmpty()) {
            auto room = tourTranscript(context, context.options.idleRoom, QStringLiteral("idle-room"));
            co_await std::move(room);
        }
        auto rest = QCoro::sleepFor(std::chrono::milliseconds(kTourIdleSettleMs));
        co_await std::move(rest);
        auto measured = tolvik::measureIdleWakeUps(kTourIdleWindowMs);
        const tolvik::IdleWakeUps wakeUps = co_await std::move(measured);
        tourPrint(QStringLiteral("at %1: ").arg(tourLocation()) + wakeUps.line());
        tourReportFaults(context, QStringLiteral("end of the idle probe"));
        co_return tourVerdict(context);
    }
    {
        auto personal = tourPersonalSettings(context);
        co_await std::move(personal);
        auto aiLimits = tourAiLimits(context);
        co_await std::move(aiLimits);
    }
    {
        auto agents = tourAgentsSettings(context);
        co_await std::move(agents);
    }
    {
        auto words = tourTranscriptWords(context);
        co_await std::move(words);
    }
    {
        auto quit = tourQuitConfirm(context);
        co_await std::move(quit);
    }
    {
        auto tracker = tourTrackerWindow(context);
        co_await std::move(tracker);
    }
    {
        auto tray = tourNotificationTray(context);
        co_await std::move(tray);
    }
    {
        auto connectorPages = tourConnectors(context);
        co_await std::move(connectorPages);
    }
    {
        auto vendorPages = tourVendorConnectors(context);
        co_await std::move(vendorPages);
    }
    auto search = tourSearch(context);
    co_await std::move(search);
    {
        auto githubBlocks = tourGitHubAndNotionBlocks(context);
        co_await std::move(githubBlocks);
    }
    {
        auto profile = tourProfile(context);
        co_await std::move(profile);
    }
    {
        auto toolPage = tourToolPage(context);
        co_await std::move(toolPage);
    }
    {
        auto accountPages = tourAccountPages(context);
        co_await std::move(accountPages);
    }
    {
        auto sheet = tourContactSheet(context);
        co_await std::move(sheet);
    }
    {
        auto whatsApp = tourWhatsApp(context);
        co_await std::move(whatsApp);
    }
    {
        auto feedback = tourFeedback(context);
        co_await std::move(feedback);
    }
    {
        auto access = tourAccess(context);
        co_await std::move(access);
        auto teams = tourTeams(context);
        co_await std::move(teams);
        auto shareLinks = tourShareLinks(context);
        co_await std::move(shareLinks);
        auto shareCompose = tourShareCompose(context);
        co_await std::move(shareCompose);
    }
    {
        auto transcript = tourTranscript(context);
        co_await std::move(transcript);
        auto pinned = tourPinnedMessages(context);
        co_await std::move(pinned);
        auto roomInfo = tourRoomInfo(context);
        co_await std::move(roomInfo);
        auto roomProcesses = tourRoomProcesses(context);
        co_await std::move(roomProcesses);
        auto roomGitHubRoute = tourRoomGitHubRoute(context);
        co_await std::move(roomGitHubRoute);
        auto assistantHome = tourAssistantHome(context);
        co_await std::move(assistantHome);
        auto taskRoom = tourTranscript(context, QStringLiteral("Ship the release"), QStringLiteral("chats-task-room"));
        co_await std::move(taskRoom);
        auto entityPicker = tourEntityPicker(context);
        co_await std::move(entityPicker);
        auto mediaRoom = tourTranscript(context, QStringLiteral("Design"), QStringLiteral("chats-media-room"));
        co_await std::move(mediaRoom);
        auto mentionPicker = tourMentionPicker(context);
        co_await std::move(mentionPicker);
        auto dictationKey = tourDictationKey(context);
        co_await std::move(dictationKey);
        auto messageOptions = tourMessageOptions(context);
        co_await std::move(messageOptions);
        auto selection = tourMessageSelection(context);
        co_await std::move(selection);
        auto moveMessages = tourMoveMessages(context);
        co_await std::move(moveMessages);
        auto messageHover = tourMessageHover(context);
        co_await std::move(messageHover);
        auto roomSheets = tourRoomSheets(context);
        co_await std::move(roomSheets);
        auto replyBar = tourReplyBar(context);
        co_await std::move(replyBar);
        auto video = tourVideoMessage(context);
        co_await std::move(video);
        auto viewers = tourMediaViewers(context);
        co_await std::move(viewers);
        auto mediaPreview = tourMediaPreview(context);
        co_await std::move(mediaPreview);
        auto narrow = tourNarrowRoom(context);
        co_await std::move(narrow);
        auto chatLink = tourChatLink(context);
        co_await std::move(chatLink);
        auto newChat = tourNewChat(context);
        co_await std::move(newChat);
        auto lenses = tourLenses(context);
        co_await std::move(lenses);
        auto partners = tourTranscript(context, QStringLiteral("Partners"), QStringLiteral("chats-partners-room"));
        co_await std::move(partners);
        auto audience = tourAudiencePicker(context);
        co_await std::move(audience);
        // Agent replies in each state: working, stalled, waiting, failed, stopped and a delegation.
        auto agentDesk = tourTranscript(context, QStringLiteral("Agent desk"), QStringLiteral("chats-agent-replies"));
        co_await std::move(agentDesk);
        auto agentActivity = tourAgentActivity(context);
        co_await std::move(agentActivity);
        // What agents wait on: an e-mail to approve, two questions, a share proposal and an undo.
        auto approvals = tourTranscript(context, QStringLiteral("Approvals"), QStringLiteral("chats-agent-approvals"));
        co_await std::move(approvals);
        auto meetings = tourRoomMeetings(context);
        co_await std::move(meetings);
        auto liveMeeting = tourLiveMeeting(context);
        co_await std::move(liveMeeting);
        auto meetingCards = tourMeetingCards(context);
        co_await std::move(meetingCards);
        // Last, so the steps above still find the rooms they opened.
        auto threadRows = tourTranscript(context, QStringLiteral("General"), QStringLiteral("chats-thread-rows"));
        co_await std::move(threadRows);
        auto threadShare = tourThreadShareSheet(context);
        co_await std::move(threadShare);
        auto assistantBar = tourAssistantBar(context);
        co_await std::move(assistantBar);
        // The task workspace from the rail, a task opened from its list, and back.
        auto tasks = tourJourneyNamed(QStringLiteral("tasks"))->run(context);
        if (!co_await std::move(tasks))
            context.failed = true;
        auto groupWendo = tourGroupWendo(context);
        co_await std::move(groupWendo);
        // Last: it signs the demo user out.
        auto memberView = tourVendorMemberView(context);
        co_await std::move(memberView);
    }
    tourReportFaults(context, QStringLiteral("end of the tour"));
    co_return tourVerdict(context);
}

QCoro::Task<void> tourMain(TourContext& context, int* exitCode)
{
    context.exitCode = exitCode;
    try {
        auto run = tourRun(context);
        *exitCode = co_await std::move(run);
    } catch (const std::exception& error) {
        tourPrintError(QStringLiteral("stopped: ") + QString::fromUtf8(error.what()));
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
    tourEndWithin(*exitCode);
}


bool tourParse(const QStringList& arguments, TourOptions* options, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Signs in to the real app against the in-process stand-in with its demo workspace and captures each page."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("outdir"), QStringLiteral("Folder for the PNGs (default tour)."));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width (default 1440)."), QStringLiteral("N"));
    const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Window height (default 900)."), QStringLiteral("N"));
    const QCommandLineOption routes(QStringLiteral("routes"), QStringLiteral("Comma-separated routes to visit."),
                                    QStringLiteral("/a,/b"));
    const QCommandLineOption settle(QStringLiteral("settle-ms"),
                                    QStringLiteral("Longest wait for a page's requests (default 3000)."), QStringLiteral("ms"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Keep the temporary home and stand-in data."));
    const QCommandLineOption idle(QStringLiteral("idle-probe"),
                                  QStringLiteral("Print how often the main thread woke in 10 s on the last page once "
                                                 "it settled (the landing page unless --routes is given)."));
    const QCommandLineOption idleRoom(QStringLiteral("idle-room"),
                                      QStringLiteral("With --idle-probe: open this demo room first."),
                                      QStringLiteral("name"));
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("Fail on any warning the app logs or any failed request."));
    const QCommandLineOption journey(QStringLiteral("journey"),
                                     QStringLiteral("Take one journey after signing in instead of the pages."),
                                     QStringLiteral("name"));
    const QCommandLineOption listJourneys(QStringLiteral("list-journeys"), QStringLiteral("Name every journey."));
    parser.addOptions({dark, width, height, routes, settle, keep, idle, idleRoom, strict, journey, listJourneys});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        tourPrint(parser.helpText());
        std::exit(0);
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        *error = QStringLiteral("one output folder at most");
        return false;
    }
    options->outDir = QDir(positional.value(0, QStringLiteral("tour"))).absolutePath();
    options->dark = parser.isSet(dark);
    options->keep = parser.isSet(keep);
    options->idleProbe = parser.isSet(idle);
    options->idleRoom = parser.value(idleRoom);
    options->strict = parser.isSet(strict);
    if (parser.isSet(listJourneys)) {
        for (const TourJourney& each : tourJourneys())
            tourPrint(QStringLiteral("%1  %2").arg(QLatin1String(each.name), QLatin1String(each.what)));
        std::exit(0);
    }
    if (parser.isSet(journey)) {
        options->journey = parser.value(journey);
        if (!tourJourneyNamed(options->journey)) {
            *error = QStringLiteral("no journey named \"%1\" (--list-journeys names them)").arg(options->journey);
            return false;
        }
    }
    if (options->idleProbe)
        options->routes.clear();
    const auto number = [&parser, error](const QCommandLineOption& option, int low, int* out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < low) {
            *error = QStringLiteral("--%1 needs a number of at least %2").arg(option.names().constFirst()).arg(low);
            return false;
        }
        *out = value;
        return true;
    };
    int w = options->size.width();
    int h = options->size.height();
    if (!number(width, 1, &w) || !number(height, 1, &h) || !number(settle, 0, &options->settleMs))
        return false;
    options->size = QSize(w, h);
    if (parser.isSet(routes)) {
        options->routes.clear();
        for (const QString& route : parser.value(routes).split(u',', Qt::SkipEmptyParts)) {
            const QString trimmed = route.trimmed();
            if (!trimmed.startsWith(u'/')) {
                *error = QStringLiteral("a route starts with \"/\": %1").arg(trimmed);
                return false;
            }
            options->routes << trimmed;
        }
    }
    return true;
}

// ---- the restart tour ------------------------------------------------------
// A driver runs the real stand-in program and starts the app again and again
// over one private home, each start in its own session bus with a real Secret
// Service (gnome-keyring), or with no bus at all. Each start is this program
// again in --restart-step mode; it prints "PASS"/"FAIL" lines the driver keeps.

constexpr int kRestartStartCapMs = 30000;
constexpr int kRestartBackCapMs = 60000;  // the backend is back: reconnected within this
constexpr int kRestartPromptWaitMs = 4000; // how long the tour leaves the keyring prompt up
constexpr int kRestartChildCapMs = 150000;
constexpr const char* kRestartDemoEmail = "demo@tolvik.local";
constexpr const char* kRestartWorkspace = "Tolvik Demo";

struct RestartVerdict
{
    bool pass = false;
    QString saw;
};

void restartReport(const QString& scenario, const RestartVerdict& verdict)
{
    tourPrint(QStringLiteral("%1 %2: %3").arg(verdict.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), scenario, verdict.saw));
}

tolvik::StateContainer* restartState(TourContext& context)
{
    return context.application ? context.application->findChild<tolvik::StateContainer*>() : nullptr;
}

std::optional<tolvik::User> restartSignedInUser(TourContext& context)
{
    tolvik::StateContainer* state = restartState(context);
    if (!state)
        return std::nullopt;
    const tolvik::AppAuthState auth = state->read(tolvik::authProvider).state();
    return auth.isAuthenticated ? auth.user : std::nullopt;
}

QStringList restartTeamNames(TourContext& context)
{
    QStringList names;
    if (tolvik::StateContainer* state = restartState(context)) {
        for (const tolvik::Team& team : state->read(tolvik::myTeamsProvider).state().teams)
            names << team.name;
    }
    return names;
}

QString restartBannerText(TourContext& context)
{
    auto* banner = qobject_cast<tolvik::SyncStatusBanner*>(
        tourVisibleChild(context.application->mainWindow(), QStringLiteral("syncStatusBanner")));
    return banner ? banner->text() : QString();
}

int restartNoticeCount(TourContext& context)
{
    int shown = 0;
    if (tolvik::MainWindow* window = context.application->mainWindow()) {
        for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("snackBarText"))) {
            if (label->isVisible() && label->text() == QString::fromUtf8(tolvik::kSessionNotKeptNotice))
                ++shown;
        }
    }
    return shown;
}

// The shell (any page but sign-in) or the sign-in screen, whichever shows first.
[[nodiscard]] QCoro::Task<bool> restartWaitForFirstPage(TourContext& context)
{
    auto up = tourWaitUntil(
        [&context] {
            if (tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")))
                return true;
            const QString location = tourLocation();
            return !location.isEmpty() && location != QLatin1String("/") && location != QLatin1String("/auth")
                   && location != QLatin1String("/post-login-sync");
        },
        kRestartStartCapMs);
    co_return co_await std::move(up);
}

bool restartOnSignInScreen(TourContext& context)
{
    return tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")) != nullptr;
}

[[nodiscard]] QCoro::Task<bool> restartSessionInKeychain()
{
    const tolvik::SecureStoreRead read =
        co_await tolvik::SecureStore::instance().read(QString::fromLatin1(tolvik::SecureLocalStorage::kSessionKey));
    co_return read.ok() && !read.secret.isEmpty();
}

// Sign in through the screen; the session must reach the keychain.
[[nodiscard]] QCoro::Task<void> restartStepSignIn(TourContext& context)
{
    RestartVerdict verdict;
    auto up = restartWaitForFirstPage(context);
    if (!co_await std::move(up) || !restartOnSignInScreen(context)) {
        verdict.saw = QStringLiteral("no sign-in screen on a fresh home");
        restartReport(QStringLiteral("sign-in"), verdict);
        context.failed = true;
        co_return;
    }
    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    tourRestPointer();
    auto settle = tourSettle(context);
    co_await std::move(settle);
    auto kept = restartSessionInKeychain();
    const bool inKeychain = co_await std::move(kept);
    tourCapture(context, QStringLiteral("signed-in"), {});
    verdict.pass = signedIn && inKeychain && !tolvik::SecureLocalStorage::instance().sessionNotKept();
    verdict.saw = QStringLiteral("signed in: %1, at %2, session in the keyring: %3")
                      .arg(signedIn ? QStringLiteral("yes") : QStringLiteral("no"), tourLocation(),
                           inKeychain ? QStringLiteral("yes") : QStringLiteral("no"));
    restartReport(QStringLiteral("sign-in"), verdict);
    context.failed = !verdict.pass;
}

// 1. Start again: signed in with no password asked.
[[nodiscard]] QCoro::Task<void> restartStepRestart(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    const bool arrived = co_await std::move(up);
    auto settle = tourSettle(context);
    co_await std::move(settle);
    const std::optional<tolvik::User> user = restartSignedInUser(context);
    tourRestPointer();
    tourCapture(context, QStringLiteral("restarted"), {});
    RestartVerdict verdict;
    verdict.pass = arrived && !restartOnSignInScreen(context) && user && user->email == QLatin1String(kRestartDemoEmail);
    verdict.saw = QStringLiteral("at %1, sign-in screen: %2, signed in as %3")
                      .arg(tourLocation().isEmpty() ? QStringLiteral("(nowhere)") : tourLocation(),
                           restartOnSignInScreen(context) ? QStringLiteral("shown") : QStringLiteral("not shown"),
                           user ? user->email : QStringLiteral("nobody"));
    restartReport(QStringLiteral("restart signed in"), verdict);
    context.failed = !verdict.pass;
}

// 2. No keychain: the sign-in screen.
[[nodiscard]] QCoro::Task<void> restartStepNoKeychain(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    auto settle = tourSettle(context);
    co_await std::move(settle);
    tourCapture(context, QStringLiteral("no-keychain"), {});
    QLineEdit* email = tourEditorIn(tourVisibleChild(context.application->mainWindow(), QStringLiteral("authEmailField")));
    RestartVerdict verdict;
    verdict.pass = restartOnSignInScreen(context) && !restartSignedInUser(context);
    verdict.saw = QStringLiteral("at %1, sign-in screen: %2, e-mail field: \"%3\"")
                      .arg(tourLocation(), restartOnSignInScreen(context) ? QStringLiteral("shown") : QStringLiteral("not shown"),
                           email ? email->text() : QString());
    restartReport(QStringLiteral("no keychain"), verdict);
    context.failed = !verdict.pass;
}

QProcess* restartStartBackend(const QStringList& arguments, QObject* owner)
{
    auto* process = new QProcess(owner);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(arguments.value(0), arguments.mid(1));
    return process;
}

[[nodiscard]] QCoro::Task<bool> restartWaitForPort(quint16 port, int capMs)
{
    auto open = tourWaitUntil(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        },
        capMs);
    co_return co_await std::move(open);
}

void restartStopProcess(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000))
        process->kill();
    process->waitForFinished(2000);
}

// 3 and 4. Offline start with the stand-in stopped, then the stand-in back.
[[nodiscard]] QCoro::Task<void> restartStepOffline(TourContext& context, QStringList backendCommand, quint16 port)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    // The gateway's first try fails at once against a closed port; give the
    // notice a moment to follow.
    auto noticed = tourWaitUntil([&context] { return !restartBannerText(context).isEmpty(); }, kTourShowCapMs);
    co_await std::move(noticed);
    const std::optional<tolvik::User> user = restartSignedInUser(context);
    const QStringList teams = restartTeamNames(context);
    const QString banner = restartBannerText(context);
    tourRestPointer();
    tourCapture(context, QStringLiteral("offline-start"), banner);
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
        router->go(QStringLiteral("/settings"));
    auto settingsShown = tourWaitThenRest([] { return QUrl(tourLocation()).path() == QLatin1String("/settings"); });
    co_await std::move(settingsShown);
    tourRestPointer();
    const bool noUser = tourVisibleChild(context.application->mainWindow(), QStringLiteral("settings-no-user")) != nullptr;
    tourCapture(context, QStringLiteral("offline-settings"), {});
    RestartVerdict offline;
    offline.pass = user && !restartOnSignInScreen(context) && teams.contains(QLatin1String(kRestartWorkspace))
                   && !banner.isEmpty() && !noUser;
    offline.saw = QStringLiteral("signed in as %1, cached teams [%2], notice \"%3\", Settings %4")
                      .arg(user ? user->email : QStringLiteral("nobody"), teams.join(QStringLiteral(", ")), banner,
                           noUser ? QStringLiteral("says \"No user found\"") : QStringLiteral("shows the user's settings"));
    restartReport(QStringLiteral("offline start"), offline);

    // The stand-in comes back on the same port with the same data.
    QElapsedTimer since;
    since.start();
    const int requestsBefore = context.transport->started();
    // Counted from before the start: on a busy machine the app can reconnect and refresh
    // between the stand-in listening and the port check seeing it. Only answered reads count.
    const qsizetype answeredBefore = context.transport->answered().size();
    QProcess* backend = restartStartBackend(backendCommand, context.application);
    auto listening = restartWaitForPort(port, 10000);
    const bool back = co_await std::move(listening);
    // Back as after a drop: the gateway opens, the notice goes, and the
    // reconnect's catch-up refreshes the teams (the sync coordinator's prefetch).
    auto teamsRefreshed = [&context, answeredBefore] {
        const QStringList& answered = context.transport->answered();
        for (qsizetype i = answeredBefore; i < answered.size(); ++i) {
            if (answered[i] == QLatin1String("GET /api/v1/teams/mine"))
                return true;
        }
        return false;
    };
    auto reconnected = tourWaitUntil(
        [&context, &teamsRefreshed] {
            return tourGatewayOpen(context) && restartBannerText(context).isEmpty() && teamsRefreshed();
        },
        kRestartBackCapMs);
    const bool recovered = back && co_await std::move(reconnected);
    const qint64 took = since.elapsed();
    auto settle = tourSettle(context);
    co_await std::move(settle);
    tourCapture(context, QStringLiteral("backend-back"), {});
    RestartVerdict again;
    again.pass = recovered;
    again.saw = QStringLiteral("stand-in %1; gateway %2, teams %6 after %3 s, notice %4, %5 requests since")
                    .arg(back ? QStringLiteral("listening") : QStringLiteral("did not start"),
                         tourGatewayOpen(context) ? QStringLiteral("open") : QStringLiteral("not open"))
                    .arg(took / 1000.0, 0, 'f', 1)
                    .arg(restartBannerText(context).isEmpty() ? QStringLiteral("gone") : QStringLiteral("still shown"))
                    .arg(context.transport->started() - requestsBefore)
                    .arg(teamsRefreshed() ? QStringLiteral("refreshed") : QStringLiteral("not refreshed"));
    restartReport(QStringLiteral("backend back"), again);

    // The backend drops while the app runs: the notice comes, then goes when it is back.
    restartStopProcess(backend);
    since.restart();
    auto dropNoticed = tourWaitUntil([&context] { return !restartBannerText(context).isEmpty(); }, 15000);
    const bool noticedDrop = co_await std::move(dropNoticed);
    const qint64 noticeAfter = since.elapsed();
    tourRestPointer();
    tourCapture(context, QStringLiteral("backend-dropped"), restartBannerText(context));
    backend = restartStartBackend(backendCommand, context.application);
    auto relisten = restartWaitForPort(port, 10000);
    const bool backAgain = co_await std::move(relisten);
    since.restart();
    auto recoveredAgain = tourWaitUntil(
        [&context] { return tourGatewayOpen(context) && restartBannerText(context).isEmpty(); },
        kRestartBackCapMs);
    const bool cleared = backAgain && co_await std::move(recoveredAgain);
    RestartVerdict dropped;
    dropped.pass = noticedDrop && cleared;
    dropped.saw = QStringLiteral("notice %1 %2 s after the stand-in stopped; %3 %4 s after it was back")
                      .arg(noticedDrop ? QStringLiteral("shown") : QStringLiteral("not shown"))
                      .arg(noticeAfter / 1000.0, 0, 'f', 1)
                      .arg(cleared ? QStringLiteral("reconnected and gone") : QStringLiteral("still not reconnected"))
                      .arg(since.elapsed() / 1000.0, 0, 'f', 1);
    restartReport(QStringLiteral("backend drop while running"), dropped);
    restartStopProcess(backend);
    context.failed = !offline.pass || !again.pass || !dropped.pass;
}

// The D-Bus peer that shows the keyring's prompts, if one is up.
qint64 restartPrompterPid()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return -1;
    const QString name = QStringLiteral("org.gnome.keyring.SystemPrompter");
    if (!bus.interface()->isServiceRegistered(name))
        return -1;
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : -1;
}

// 6 and 7. Killed mid-edit: with the stand-in stopped the demo task is retitled on its page and,
// once the app has tried to send the edit, the process is killed with SIGKILL; the next start,
// with the stand-in back, sends the kept edit once and shows the new title.
constexpr const char* kRestartKilledTask = "demo-task-release";
constexpr const char* kRestartKeptTitle = "Ship the release, kept through a kill";

// The task's own writes among "METHOD /path" requests (its title goes out as a PUT).
int restartTaskWrites(const QStringList& requests)
{
    int count = 0;
    for (const QString& request : requests) {
        const bool write = request.startsWith(QLatin1String("PUT ")) || request.startsWith(QLatin1String("PATCH "));
        const QString path = request.section(u' ', 1, 1).section(u'?', 0, 0);
        count += write && path.endsWith(QStringLiteral("/tasks/") + QLatin1String(kRestartKilledTask)) ? 1 : 0;
    }
    return count;
}

tolvik::TaskEditor* restartTaskPage(TourContext& context)
{
    QWidget* window = context.application ? context.application->mainWindow() : nullptr;
    if (!window)
        return nullptr;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && page->taskId() == QLatin1String(kRestartKilledTask) && page->titleField()
            && page->titleField()->isVisible())
            return page;
    return nullptr;
}

// Retitles the demo task on its page by keys; false, having said why under `scenario`.
[[nodiscard]] QCoro::Task<bool> restartRetitle(TourContext& context, QString title, QString scenario)
{
    tolvik::TolvikApp* root = tourRootView(context);
    RestartVerdict verdict;
    if (root)
        tourOpen(*root, QStringLiteral("/tasks/") + QLatin1String(kRestartKilledTask));
    auto opened = tourWaitUntil([&context] { return restartTaskPage(context) != nullptr; }, 20000);
    if (!root || !co_await std::move(opened)) {
        verdict.saw = QStringLiteral("the demo task's page did not open offline, at %1").arg(tourLocation());
        restartReport(scenario, verdict);
        co_return false;
    }
    QWidget* editor = restartTaskPage(context)->titleField()->input()->editor();
    const QPoint middle(editor->width() / 2, editor->height() / 2);
    QTest::mouseClick(editor, Qt::LeftButton, {}, middle);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, title);
    QTest::keyClick(editor, Qt::Key_Return);
    co_return true;
}

[[nodiscard]] QCoro::Task<void> restartStepKillEdit(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    RestartVerdict verdict;
    auto retitled = restartRetitle(context, QString::fromLatin1(kRestartKeptTitle), QStringLiteral("kill mid-edit"));
    if (!co_await std::move(retitled)) {
        context.failed = true;
        co_return;
    }
    // The edit is written down before it goes out: once the app has tried to send it, it is kept.
    auto tried = tourWaitUntil([&context] { return restartTaskWrites(context.transport->sent()) > 0; }, 20000);
    const bool sentOnce = co_await std::move(tried);
    tourCapture(context, QStringLiteral("killed-mid-edit"), {});
    verdict.pass = sentOnce;
    verdict.saw = sentOnce ? QStringLiteral("retitled offline, the edit tried and waiting; killed with SIGKILL")
                           : QStringLiteral("the title edit was never tried offline");
    restartReport(QStringLiteral("kill mid-edit"), verdict);
    if (!sentOnce) {
        context.failed = true;
        co_return;
    }
    // Mid-edit: no shutdown, no flush, no chance to tidy up.
    ::raise(SIGKILL);
}

[[nodiscard]] QCoro::Task<void> restartStepAfterKill(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    tolvik::StateContainer* state = restartState(context);
    const auto shownTitle = [state]() -> QString {
        if (!state)
            return {};
        for (const tolvik::Task& task : state->read(tolvik::taskProvider).state().tasks)
            if (task->id == QLatin1String(kRestartKilledTask))
                return task->title;
        return {};
    };
    auto landed = tourWaitUntil(
        [&context] { return restartTaskWrites(context.transport->answered()) > 0; }, kRestartBackCapMs);
    const bool sent = co_await std::move(landed);
    // Time for a second copy to follow, were the replay to send it twice.
    auto settle = QCoro::sleepFor(std::chrono::milliseconds(3000));
    co_await std::move(settle);
    auto titled = tourWaitUntil([&shownTitle] { return shownTitle() == QLatin1String(kRestartKeptTitle); }, 10000);
    const bool shown = co_await std::move(titled);
    const int patches = restartTaskWrites(context.transport->answered());
    tourCapture(context, QStringLiteral("after-kill"), {});
    RestartVerdict verdict;
    verdict.pass = sent && patches == 1 && shown;
    verdict.saw = QStringLiteral("the kept edit answered %1 time(s); the task reads \"%2\"").arg(patches).arg(shownTitle());
    restartReport(QStringLiteral("kept edit sent once after a kill"), verdict);
    context.failed = !verdict.pass;
}

// 8 and 9. The whole offline sequence, killed within a second of the reconnect: online, "General"
// and "On-call runbook" are opened once; the stand-in stops; the demo task is retitled on its
// page, a message is sent in General and a paragraph is typed at the end of the page. Once all
// three are kept the stand-in starts again, and while a queued write is on its way (at most a
// second after the stand-in's first answer) the process is killed with SIGKILL. The next start sends what
// had not landed: the store holds each write once, the page shows no conflict, and Ada's client
// shows the message.
constexpr const char* kRestartMixedTitle = "Ship the release, kept through a kill at reconnect";
constexpr const char* kRestartMixedMessage = "Sent on the train, kept through a kill at reconnect";
constexpr const char* kRestartMixedParagraph = "Typed on the train, kept through a kill at reconnect.";
constexpr const char* kRestartMixedRoom = "General";
constexpr const char* kRestartMixedDocument = "On-call runbook";
constexpr const char* kRestartMixedPeer = "ada@tolvik.local";
constexpr int kRestartKillWithinMs = 1000;

// The stand-in's store file, from its command line.
QString restartDataPath(const QStringList& backendCommand)
{
    const qsizetype at = backendCommand.indexOf(QStringLiteral("--data"));
    return at >= 0 ? backendCommand.value(at + 1) : QString();
}

// Where the three writes go, read from the stand-in's store.
struct RestartMixedPlaces
{
    QString roomId;
    QString teamId;
    QString documentId;
};

std::optional<RestartMixedPlaces> restartMixedPlaces(tolvik::devbackend::Store& store)
{
    const std::optional<tolvik::devbackend::UserRecord> user = store.userByEmail(QString::fromLatin1(kRestartDemoEmail));
    if (!user)
        return std::nullopt;
    RestartMixedPlaces places;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (room.name == QLatin1String(kRestartMixedRoom) && !room.teamId.isEmpty())
            places = RestartMixedPlaces{room.id, room.teamId, {}};
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(store, places.teamId))
        if (row.value("title", std::string()) == kRestartMixedDocument)
            places.documentId = QString::fromStdString(row.value("id", std::string()));
    if (places.roomId.isEmpty() || places.documentId.isEmpty())
        return std::nullopt;
    return places;
}

// How often the store holds each write: the title (1 when it reads so), the message and the paragraph.
struct RestartMixedStored
{
    int title = 0;
    int message = 0;
    int paragraph = 0;
    QString storedTitle; // what the store holds instead, when not the title
    bool once() const { return title == 1 && message == 1 && paragraph == 1; }
    QString text() const
    {
        return QStringLiteral("title %1, message x%2, paragraph x%3")
            .arg(title ? QStringLiteral("stored") : QStringLiteral("not stored (\"%1\")").arg(storedTitle))
            .arg(message)
            .arg(paragraph);
    }
};

RestartMixedStored restartMixedStored(tolvik::devbackend::Store& store, const RestartMixedPlaces& places)
{
    RestartMixedStored stored;
    if (const std::optional<tolvik::devbackend::TaskRecord> task = store.task(QString::fromLatin1(kRestartKilledTask))) {
        const std::string title = task->row.value("title", std::string());
        stored.title = title == kRestartMixedTitle ? 1 : 0;
        stored.storedTitle = QString::fromStdString(title);
    }
    for (const tolvik::Json& row : store.roomMessages(places.roomId, 0, 0, 50, true))
        stored.message += row.value("content", std::string()) == kRestartMixedMessage ? 1 : 0;
    if (const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(store, places.documentId))
        stored.paragraph = int(QString::fromStdString(row->value("content", std::string())).count(QLatin1String(kRestartMixedParagraph)));
    return stored;
}

// The queued writes among "METHOD /path" requests: the task's, the room's sends and the page's saves.
int restartMixedWrites(const QStringList& requests, const RestartMixedPlaces& places)
{
    int count = restartTaskWrites(requests);
    for (const QString& request : requests) {
        const QString path = request.section(u' ', 1, 1).section(u'?', 0, 0);
        count += request.startsWith(QLatin1String("POST ")) && path.contains(places.roomId) ? 1 : 0;
        count += request.startsWith(QLatin1String("PATCH ")) && path.endsWith(places.documentId) ? 1 : 0;
    }
    return count;
}

tolvik::DocumentEditorPane* restartDocumentPage(TourContext& context, const QString& documentId)
{
    QWidget* window = context.application ? context.application->mainWindow() : nullptr;
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().id == documentId && page->isReady() && page->webEditor()
            && page->webEditor()->isReady())
            return page;
    return nullptr;
}

[[nodiscard]] QCoro::Task<bool> restartMixedOffline(TourContext& context, RestartMixedPlaces places, QString* why)
{
    auto retitled = restartRetitle(context, QString::fromLatin1(kRestartMixedTitle), QStringLiteral("kill at reconnect"));
    if (!co_await std::move(retitled)) {
        *why = QStringLiteral("the task's page did not open");
        co_return false;
    }
    auto tried = tourWaitUntil([&context] { return restartTaskWrites(context.transport->sent()) > 0; }, 20000);
    if (!co_await std::move(tried)) {
        *why = QStringLiteral("the title edit was never tried offline");
        co_return false;
    }

    // A message typed into General's composer and sent with Enter.
    auto room = tourOpenRoom(context, places.roomId, places.teamId, QStringLiteral("kill-mixed-room"));
    if (!co_await std::move(room)) {
        *why = QStringLiteral("General did not open offline");
        co_return false;
    }
    QWidget* window = context.application->mainWindow();
    tolvik::ChatDetailScreen* screen = nullptr;
    for (auto* pane : window->findChildren<tolvik::ChatDetailScreen*>())
        if (pane->isVisible() && pane->shownRoom() && pane->shownRoom()->id == places.roomId)
            screen = pane;
    auto* field = screen ? qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField"))) : nullptr;
    if (!field) {
        *why = QStringLiteral("General shows no composer");
        co_return false;
    }
    field->setFocus();
    QTest::keyClicks(field, QString::fromLatin1(kRestartMixedMessage));
    QTest::keyClick(field, Qt::Key_Return);
    QPointer<tolvik::ChatDetailScreen> shown(screen);
    auto waiting = tourWaitUntil(
        [shown] {
            if (!shown)
                return false;
            for (auto* bubble : shown->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
                if (bubble->isVisible() && bubble->inputs().message.content == QLatin1String(kRestartMixedMessage))
                    return bubble->inputs().message.status == tolvik::MessageStatus::pending;
            return false;
        },
        20000);
    if (!co_await std::move(waiting)) {
        *why = QStringLiteral("the message does not wait in the transcript");
        co_return false;
    }

    // A paragraph at the end of the page, typed into its editor.
    tolvik::TolvikApp* root = tourRootView(context);
    tourOpen(*root, QStringLiteral("/documents?id=") + places.documentId);
    const QString documentId = places.documentId;
    auto page = tourWaitUntil([&context, documentId] { return restartDocumentPage(context, documentId) != nullptr; }, 30000);
    if (!co_await std::move(page)) {
        *why = QStringLiteral("the page's editor did not open from its cache");
        co_return false;
    }
    QWidget* web = restartDocumentPage(context, documentId)->webEditor()->webWidget();
    const QPoint inText(std::min(200, web->width() / 2), std::min(160, web->height() / 2));
    QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
    const QPoint at = surface == web ? inText : surface->mapFrom(web, inText);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    QPointer<QWidget> webGuard(web);
    auto focused = tourWaitUntil(
        [webGuard] {
            QWidget* focus = QApplication::focusWidget();
            return webGuard && focus && (focus == webGuard || webGuard->isAncestorOf(focus));
        },
        10000);
    if (!co_await std::move(focused)) {
        *why = QStringLiteral("a click in the page's text gave it no keyboard");
        co_return false;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(kRestartMixedParagraph));
    auto kept = tourWaitUntil(
        [&context, documentId] {
            tolvik::DocumentEditorPane* pane = restartDocumentPage(context, documentId);
            return pane && pane->session() && pane->session()->keptOffline()
                   && pane->session()->content().contains(QLatin1String(kRestartMixedParagraph));
        },
        20000);
    if (!co_await std::move(kept)) {
        *why = QStringLiteral("the page's text is not kept to be sent");
        co_return false;
    }
    co_return true;
}

// Writes the cue file `name` for the driver.
void restartCue(TourContext& context, const QString& name)
{
    QFile cue(QDir(context.options.outDir).filePath(name));
    if (cue.open(QIODevice::WriteOnly))
        cue.close();
}

[[nodiscard]] QCoro::Task<void> restartStepKillMixed(TourContext& context, QStringList backendCommand)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    RestartVerdict verdict;
    std::optional<RestartMixedPlaces> places;
    {
        tolvik::devbackend::Store store(restartDataPath(backendCommand));
        places = restartMixedPlaces(store);
    }
    QString why = QStringLiteral("the stand-in's store has no General or \"On-call runbook\"");
    // Read once online, as a person has them before the train: the page and the room.
    if (places) {
        const QString documentId = places->documentId;
        tourOpen(*tourRootView(context), QStringLiteral("/documents?id=") + documentId);
        auto page = tourWaitUntil([&context, documentId] { return restartDocumentPage(context, documentId) != nullptr; }, 30000);
        const bool pageRead = co_await std::move(page);
        bool roomRead = false;
        if (pageRead) {
            auto room = tourOpenRoom(context, places->roomId, places->teamId, QStringLiteral("kill-mixed-online"));
            roomRead = co_await std::move(room);
        }
        if (!roomRead) {
            why = pageRead ? QStringLiteral("General did not open online") : QStringLiteral("the page's editor did not open online");
            places.reset();
        }
    }
    if (places) {
        restartCue(context, QStringLiteral("kill-mixed.away"));
        auto away = tourWaitUntil([&context] { return !restartBannerText(context).isEmpty(); }, 30000);
        co_await std::move(away);
    }
    bool queued = false;
    if (places) {
        auto offline = restartMixedOffline(context, *places, &why);
        queued = co_await std::move(offline);
    }
    tourCapture(context, QStringLiteral("kill-mixed-queued"), queued ? QString() : why);
    if (!queued) {
        verdict.saw = why;
        restartReport(QStringLiteral("kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    restartCue(context, QStringLiteral("kill-mixed.back"));
    const qsizetype before = context.transport->answered().size();
    auto back = tourWaitUntil([&context, before] { return context.transport->answered().size() > before; }, kRestartBackCapMs);
    if (!co_await std::move(back)) {
        verdict.saw = QStringLiteral("the stand-in never answered after it was started");
        restartReport(QStringLiteral("kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    QElapsedTimer since;
    since.start();
    const RestartMixedPlaces at = *places;
    const auto kill = [&context, before, at, since] {
        RestartVerdict killed;
        killed.pass = since.elapsed() < kRestartKillWithinMs;
        killed.saw = QStringLiteral("killed with SIGKILL %1 ms after the stand-in's first answer, %2 of the queued writes "
                                    "answered, %3 on the way")
                         .arg(since.elapsed())
                         .arg(restartMixedWrites(context.transport->answered().mid(before), at))
                         .arg(restartMixedWrites(context.transport->inFlight(), at));
        restartReport(QStringLiteral("kill at reconnect"), killed);
        std::fflush(stdout);
        ::raise(SIGKILL);
    };
    // The moment that loses most: a queued write on its way, which the stand-in may take after the
    // app is gone; else at the end of the second.
    context.transport->onStarted = [kill, at](const QString& what) {
        if (restartMixedWrites({what}, at) > 0)
            QTimer::singleShot(5, kill);
    };
    auto rest = QCoro::sleepFor(std::chrono::milliseconds(kRestartKillWithinMs - 100));
    co_await std::move(rest);
    kill();
}

[[nodiscard]] QCoro::Task<void> restartStepAfterKillMixed(TourContext& context, QStringList backendCommand)
{
    QElapsedTimer stepTime;
    stepTime.start();
    auto up = restartWaitForFirstPage(context);
    const bool started = co_await std::move(up);
    RestartVerdict verdict;
    // Signed out, nothing queued can go out and no page opens: said at once, not after every wait.
    if (!started || restartOnSignInScreen(context)) {
        verdict.saw = started ? QStringLiteral("the app started signed out: the session did not outlive the kill")
                              : QStringLiteral("no first page within %1 s, at %2").arg(kRestartStartCapMs / 1000).arg(tourLocation());
        restartReport(QStringLiteral("every write once after a kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    tolvik::devbackend::Store store(restartDataPath(backendCommand));
    const std::optional<RestartMixedPlaces> places = restartMixedPlaces(store);
    if (!places) {
        verdict.saw = QStringLiteral("the stand-in's store has no General or \"On-call runbook\"");
        restartReport(QStringLiteral("every write once after a kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    auto landed = tourWaitUntil([&store, &places] { return restartMixedStored(store, *places).once(); }, 30000);
    co_await std::move(landed);
    // Time for a second copy to follow, were a replay to send one twice.
    auto settle = QCoro::sleepFor(std::chrono::milliseconds(3000));
    co_await std::move(settle);
    // The page opened again reads as saved: its kept text landed, or went out now, without a conflict.
    tourOpen(*tourRootView(context), QStringLiteral("/documents?id=") + places->documentId);
    const QString documentId = places->documentId;
    auto opened = tourWaitUntil([&context, documentId] { return restartDocumentPage(context, documentId) != nullptr; }, 30000);
    const bool pageUp = co_await std::move(opened);
    // It shows the text that landed: the paragraph typed before the kill.
    auto shown = tourWaitUntil(
        [&context, documentId] {
            tolvik::DocumentEditorPane* pane = restartDocumentPage(context, documentId);
            return pane && pane->session()
                   && pane->session()->content().count(QLatin1String(kRestartMixedParagraph)) == 1;
        },
        10000);
    const bool paragraphShown = co_await std::move(shown);
    auto calm = tourSettle(context);
    co_await std::move(calm);
    tolvik::DocumentEditorPane* page = restartDocumentPage(context, documentId);
    const bool conflict = !page || !page->session() || page->session()->conflict();
    // A queued write refused (a stale resend's 409 or 412) means it was not taken once. The page's
    // save is the exception: it carries its base, not a key, so its resend after a first send that
    // landed past the kill is answered 409 with the server's hash of that very text, which the app
    // takes as saved. Whether it was is what the stored paragraph and the page's own state say.
    const QString pageSave = QStringLiteral("PATCH /api/v1/documents/") + places->documentId;
    QStringList refused;
    QStringList pageResends;
    for (const QString& problem : context.transport->takeProblems()) {
        const QString request = problem.section(QStringLiteral(" -> "), 0, 0);
        if (!problem.contains(QLatin1String(" -> 4")) || restartMixedWrites({request}, *places) == 0)
            continue;
        if (request.section(u'?', 0, 0) == pageSave && problem.endsWith(QLatin1String(" -> 409")))
            pageResends << problem;
        else
            refused << problem;
    }
    const RestartMixedStored stored = restartMixedStored(store, *places);
    tourCapture(context, QStringLiteral("after-kill-mixed"), {});
    verdict.pass = stored.once() && pageUp && paragraphShown && !conflict && refused.isEmpty();
    const QString pageText = page && page->session() ? QString(page->session()->content()).replace(u'\n', u'|') : QString();
    // Where the app stood when a write is missing or the page did not open: signed out, or not there yet.
    const std::optional<tolvik::User> signedIn = restartSignedInUser(context);
    const QString where = stored.once() && pageUp ? QString()
                                                  : QStringLiteral("; the app at %1, %2, after %3 s")
                                                        .arg(tourLocation(),
                                                             signedIn ? QStringLiteral("signed in") : QStringLiteral("signed out"))
                                                        .arg(stepTime.elapsed() / 1000.0, 0, 'f', 1);
    verdict.saw = QStringLiteral("%1; the page %2%3%4%5")
                      .arg(stored.text(),
                           !pageUp             ? QStringLiteral("did not open")
                           : conflict          ? QStringLiteral("shows a conflict")
                           : !paragraphShown   ? QStringLiteral("shows \"%1\", not the text that landed").arg(pageText)
                                               : QStringLiteral("shows the text that landed, saved"),
                           pageResends.isEmpty() ? QString()
                                                 : QStringLiteral("; its resend answered as landed: ") + pageResends.join(QStringLiteral(", ")),
                           refused.isEmpty() ? QString() : QStringLiteral("; refused: ") + refused.join(QStringLiteral(", ")),
                           where);
    restartReport(QStringLiteral("every write once after a kill at reconnect"), verdict);

    // Ada's client, signed in from its own home, shows the message sent offline.
    TourPeer peer;
    RestartVerdict told;
    if (peer.start(context, QStringLiteral("kill-mixed"), QStringLiteral("kill-mixed-peer"), QString::fromLatin1(kRestartMixedPeer),
                   {QStringLiteral("--peer-room"), places->roomId, QStringLiteral("--peer-team"), places->teamId,
                    QStringLiteral("--peer-text"), QString::fromLatin1(kRestartMixedMessage)})) {
        QProcess* process = peer.process.get();
        auto done = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 60000);
        co_await std::move(done);
        peer.take();
        told.pass = process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit
                    && process->exitCode() == 0 && peer.said(QStringLiteral("SEEN 1"));
    }
    told.saw = told.pass ? QStringLiteral("Ada's client shows the message sent before the kill")
                         : QStringLiteral("Ada's client did not show the message; its last words: ") + peer.tail();
    restartReport(QStringLiteral("a second client told after a kill at reconnect"), told);
    context.failed = !verdict.pass || !told.pass;
}

// 5. A first-use keyring: its prompt is up while the session is written; the
// tour closes it unanswered, and the app tells the user once.
[[nodiscard]] QCoro::Task<void> restartStepFirstUse(TourContext& context)
{
    RestartVerdict verdict;
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    // The sign-in waits on the session's first write, which waits on the prompt.
    auto signIn = tourSignIn(context);
    auto promptUp = tourWaitUntil([] { return restartPrompterPid() > 0; }, 10000);
    const bool prompted = co_await std::move(promptUp);
    auto leave = QCoro::sleepFor(std::chrono::milliseconds(kRestartPromptWaitMs));
    co_await std::move(leave);
    const bool waited = !tolvik::SecureLocalStorage::instance().sessionNotKept() && restartNoticeCount(context) == 0;
    tourCapture(context, QStringLiteral("keyring-prompt-up"), QStringLiteral("the keyring's prompt is up"));
    const qint64 prompter = restartPrompterPid();
    if (prompter > 0)
        ::kill(pid_t(prompter), SIGTERM);
    auto told = tourWaitUntil([&context] { return restartNoticeCount(context) > 0; }, 15000);
    const bool noticed = co_await std::move(told);
    const bool signedIn = co_await std::move(signIn);
    tourRestPointer();
    auto settle = tourSettle(context);
    co_await std::move(settle);
    const int shown = restartNoticeCount(context);
    tourCapture(context, QStringLiteral("not-remembered"), noticed ? QString::fromUtf8(tolvik::kSessionNotKeptNotice) : QString());
    verdict.pass = signedIn && prompted && waited && noticed && shown <= 1;
    verdict.saw = QStringLiteral("keyring prompt %1, the sign-in %2 for it; closed unanswered: signed in %3, "
                                 "\"%4\" shown %5")
                      .arg(prompted ? QStringLiteral("shown") : QStringLiteral("never shown"),
                           waited ? QStringLiteral("waited") : QStringLiteral("did not wait"),
                           signedIn ? QStringLiteral("at ") + tourLocation() : QStringLiteral("no"),
                           QString::fromUtf8(tolvik::kSessionNotKeptNotice),
                           noticed ? QStringLiteral("once") : QStringLiteral("never"));
    restartReport(QStringLiteral("first-use keyring prompt"), verdict);
    context.failed = !verdict.pass;
}

// Starts the keyring daemon for this start's bus: unlocked with the login
// password (as a desktop login does), or fresh with no keyring yet.
bool restartStartKeyring(const QString& mode, QString* error)
{
    if (mode == QLatin1String("none"))
        return true;
    QProcess daemon;
    QStringList arguments{QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")};
    arguments.prepend(mode == QLatin1String("unlock") ? QStringLiteral("--unlock") : QStringLiteral("--start"));
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!daemon.waitForStarted(5000)) {
        *error = QStringLiteral("gnome-keyring-daemon did not start (scripts/setup installs it)");
        return false;
    }
    if (mode == QLatin1String("unlock"))
        daemon.write(qgetenv("TOLVIK_TOUR_KEYRING_PASSWORD"));
    daemon.closeWriteChannel();
    daemon.waitForFinished(10000);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()
            && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("no Secret Service on the bus");
    return false;
}

struct RestartStepOptions
{
    QString step;
    QString outDir;
    QString keyring;
    QStringList backendCommand;
    quint16 port = 0;
};

int restartChild(int argc, char** argv, const RestartStepOptions& options)
{
    QString error;
    if (options.keyring == QLatin1String("none"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + qgetenv("XDG_RUNTIME_DIR") + "/no-bus");
    else if (!restartStartKeyring(options.keyring, &error)) {
        tourPrint(QStringLiteral("FAIL %1: %2").arg(options.step, error));
        return 1;
    }
    QDir::setCurrent(QDir::homePath());
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(options.outDir).filePath(QStringLiteral("restart-%1.log").arg(options.step)));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    // Every start's own log keeps the app's debug lines, to tell why a scenario failed.
    QLoggingCategory::setFilterRules(QStringLiteral("tolvik.*=true"));
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));
    TourTransport transport;

    tolvik::Application application(tolvik::LaunchOptions{});
    if (!application.start()) {
        tourPrint(QStringLiteral("FAIL %1: the app did not start: %2").arg(options.step, application.failureText()));
        return 1;
    }
    application.mainWindow()->resize(1440, 900);
    TourContext context;
    context.options.outDir = options.outDir;
    context.transport = &transport;
    context.application = &application;
    context.email = QString::fromLatin1(kRestartDemoEmail);
    context.password = qEnvironmentVariable("TOLVIK_TOUR_PASSWORD");
    context.prefix = options.step + QLatin1Char('-');
    auto body = [&context, &options]() -> QCoro::Task<void> {
        try {
            if (options.step == QLatin1String("signin"))
                co_await restartStepSignIn(context);
            else if (options.step == QLatin1String("restart"))
                co_await restartStepRestart(context);
            else if (options.step == QLatin1String("no-keychain"))
                co_await restartStepNoKeychain(context);
            else if (options.step == QLatin1String("offline"))
                co_await restartStepOffline(context, options.backendCommand, options.port);
            else if (options.step == QLatin1String("first-use"))
                co_await restartStepFirstUse(context);
            else if (options.step == QLatin1String("kill-edit"))
                co_await restartStepKillEdit(context);
            else if (options.step == QLatin1String("after-kill"))
                co_await restartStepAfterKill(context);
            else if (options.step == QLatin1String("kill-mixed"))
                co_await restartStepKillMixed(context, options.backendCommand);
            else if (options.step == QLatin1String("after-kill-mixed"))
                co_await restartStepAfterKillMixed(context, options.backendCommand);
        } catch (const std::exception& error) {
            tourPrint(QStringLiteral("FAIL %1: stopped: %2").arg(options.step, QString::fromUtf8(error.what())));
            context.failed = true;
        }
        QCoreApplication::exit(context.failed ? 1 : 0);
    };
    QCoro::Task<void> run = body();
    const int code = app.exec();
    return code;
}

// ---- the driver ----

struct RestartHome
{
    QString root;
    QString home() const { return root + QStringLiteral("/home"); }
    QString runtime() const { return root + QStringLiteral("/runtime"); }
};

RestartHome restartMakeHome(const QString& root)
{
    RestartHome home{root};
    QDir().mkpath(home.home());
    QDir().mkpath(home.runtime());
    QFile::setPermissions(home.runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home;
}

QProcessEnvironment restartEnvironment(const RestartHome& home, const QString& envFile, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = home.home();
    env.insert(QStringLiteral("HOME"), h);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), h + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtime());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVIK_ENV_FILE"), envFile);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Each start turns the editor's web engine on or off for what it does (main).
    env.remove(QStringLiteral("TOLVIK_WEB_EDITOR"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Runs one start; its PASS/FAIL lines are printed and counted.
// A file a start writes to have the driver act (start or stop the stand-in) while it runs.
struct RestartCue
{
    QString file;
    std::function<void()> act;
};

// Each of `cues` acts once its file is there.
int restartRunChild(const QString& self, const QStringList& childArguments, const QString& keyring,
                    const QProcessEnvironment& env, QStringList* verdicts, std::vector<RestartCue> cues = {})
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments = childArguments;
    arguments << QStringLiteral("--keyring") << keyring;
    if (keyring == QLatin1String("none")) {
        child.start(self, arguments);
    } else {
        arguments.prepend(self);
        arguments.prepend(QStringLiteral("--"));
        child.start(QStringLiteral("dbus-run-session"), arguments);
    }
    if (!child.waitForStarted(10000)) {
        tourPrintError(QStringLiteral("could not start %1").arg(child.program()));
        return 1;
    }
    QElapsedTimer running;
    running.start();
    while (!child.waitForFinished(100) && running.elapsed() < kRestartChildCapMs) {
        for (RestartCue& cue : cues)
            if (cue.act && QFile::exists(cue.file))
                std::exchange(cue.act, nullptr)();
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        tourPrint(QStringLiteral("FAIL %1: did not end within %2 s").arg(childArguments.value(1)).arg(kRestartChildCapMs / 1000));
        verdicts->append(QStringLiteral("FAIL ") + childArguments.value(1));
        return 1;
    }
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        tourPrint(line);
        if (line.startsWith(QLatin1String("PASS ")) || line.startsWith(QLatin1String("FAIL ")))
            verdicts->append(line.section(u':', 0, 0));
    }
    tourLogLine(QString::fromLocal8Bit(child.readAllStandardError()));
    return child.exitCode();
}

// Files under `root` holding any of `needles`, outside the keyring's own folder.
QStringList restartSecretsOnDisk(const QString& root, const QList<QByteArray>& needles)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/.local/share/keyrings/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& needle : needles) {
            if (!needle.isEmpty() && bytes.contains(needle)) {
                found << QDir(root).relativeFilePath(path) + QStringLiteral(" (") + QString::fromLatin1(needle.left(3)) + "…)";
                break;
            }
        }
    }
    return found;
}

QString restartStartXvfb(QProcess* xvfb)
{
    for (int n = 90; n < 120; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb->setStandardOutputFile(QProcess::nullDevice());
        xvfb->setStandardErrorFile(QProcess::nullDevice());
        xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb->waitForStarted(3000))
            return {};
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && xvfb->state() == QProcess::Running) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                return QStringLiteral(":%1").arg(n);
            QThread::msleep(50);
        }
        return {};
    }
    return {};
}

int restartDriver(const QString& self, const QString& outDir, bool keep)
{
    QElapsedTimer total;
    total.start();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tolvik-restarts-XXXXXX"));
    if (!root.isValid() || !QDir().mkpath(outDir)) {
        tourPrintError(QStringLiteral("no temporary or output folder"));
        return 1;
    }
    root.setAutoRemove(!keep);
    // Captures of an earlier run would pass for this one's.
    for (const QString& stale : QDir(outDir).entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::remove(QDir(outDir).filePath(stale));
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(outDir).filePath(QStringLiteral("restarts.log")));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    const QString backendProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../devbackend/tolvik-devbackend"));
    if (!QFileInfo(backendProgram).isExecutable()) {
        tourPrintError(QStringLiteral("%1 was not built").arg(backendProgram));
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        tourPrintError(QStringLiteral("dbus-run-session and gnome-keyring-daemon are needed (scripts/setup installs them); skipped"));
        return 77;
    }
    // The stand-in is started on this port again and again. A port the system hands
    // out (port 0) comes from the range every outgoing connection of the tests running
    // beside this one draws from, so one may take it between two starts: the port is
    // picked below that range instead.
    quint16 port = 0;
    for (int attempt = 0; attempt < 200 && port == 0; ++attempt) {
        const auto candidate = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, candidate))
            port = candidate;
    }
    if (port == 0) {
        tourPrintError(QStringLiteral("no free port"));
        return 1;
    }
    const QString password = tourRandomPassword();
    const QString keyringPassword = tourRandomPassword();
    const QStringList backendCommand{backendProgram,
                                     QStringLiteral("--port"),
                                     QString::number(port),
                                     QStringLiteral("--data"),
                                     root.filePath(QStringLiteral("stand-in.sqlite")),
                                     QStringLiteral("--seed"),
                                     QStringLiteral("demo"),
                                     QStringLiteral("--demo-password"),
                                     password};
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString envFile = root.filePath(QStringLiteral("tour.env"));
    {
        QFile env(envFile);
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        env.write(QStringLiteral("SUPABASE_URL=%1\nSUPABASE_ANON_KEY=dev-anon-key\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n").arg(url).toUtf8());
    }
    const RestartHome homeA = restartMakeHome(root.filePath(QStringLiteral("a")));
    const RestartHome homeB = restartMakeHome(root.filePath(QStringLiteral("b")));
    tourPrint(QStringLiteral("restart tour: stand-in program on %1, homes under %2%3")
                  .arg(url, root.path(), keep ? QStringLiteral(" (kept)") : QString()));

    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto startBackend = [&backend, &backendCommand, port] {
        backend.setStandardOutputFile(QProcess::nullDevice());
        backend.start(backendCommand.value(0), backendCommand.mid(1));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    };
    if (!startBackend()) {
        tourPrintError(QStringLiteral("the stand-in did not start"));
        return 1;
    }
    QProcess xvfb;
    const QString display = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ? QString() : restartStartXvfb(&xvfb);

    auto childArgs = [&outDir, &backendCommand, port](const QString& step) {
        return QStringList{QStringLiteral("--restart-step"), step, QStringLiteral("--restart-out"), outDir,
                           QStringLiteral("--restart-port"), QString::number(port), QStringLiteral("--restart-backend"),
                           backendCommand.join(u'\x1f')};
    };
    QProcessEnvironment envA = restartEnvironment(homeA, envFile, {});
    envA.insert(QStringLiteral("TOLVIK_TOUR_PASSWORD"), password);
    envA.insert(QStringLiteral("TOLVIK_TOUR_KEYRING_PASSWORD"), keyringPassword);
    QProcessEnvironment envB = restartEnvironment(homeB, envFile, display);
    envB.insert(QStringLiteral("TOLVIK_TOUR_PASSWORD"), password);

    // The login keyring exists, as on a desktop the user has logged in to once.
    {
        QProcess prepare;
        prepare.setProcessEnvironment(envA);
        prepare.setStandardOutputFile(QProcess::nullDevice());
        prepare.setStandardErrorFile(QProcess::nullDevice());
        prepare.start(QStringLiteral("dbus-run-session"),
                      {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null; sleep 1")});
        prepare.waitForStarted(5000);
        prepare.write(keyringPassword.toUtf8());
        prepare.closeWriteChannel();
        prepare.waitForFinished(15000);
    }

    QStringList verdicts;
    tourPrint(QStringLiteral("-- 1. sign in, quit, start again"));
    restartRunChild(self, childArgs(QStringLiteral("signin")), QStringLiteral("unlock"), envA, &verdicts);
    restartRunChild(self, childArgs(QStringLiteral("restart")), QStringLiteral("unlock"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 3, 4. offline start with the stand-in stopped, then the stand-in back"));
    restartStopProcess(&backend);
    restartRunChild(self, childArgs(QStringLiteral("offline")), QStringLiteral("unlock"), envA, &verdicts);
    startBackend();
    tourPrint(QStringLiteral("-- 6, 7. killed with SIGKILL mid-edit offline, then started again online"));
    restartStopProcess(&backend);
    restartRunChild(self, childArgs(QStringLiteral("kill-edit")), QStringLiteral("unlock"), envA, &verdicts);
    startBackend();
    restartRunChild(self, childArgs(QStringLiteral("after-kill")), QStringLiteral("unlock"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 8, 9. a task title, a message and a page's text made offline, killed with SIGKILL within "
                             "a second of the reconnect, then started again online"));
    const QString mixedAway = QDir(outDir).filePath(QStringLiteral("kill-mixed.away"));
    const QString mixedBack = QDir(outDir).filePath(QStringLiteral("kill-mixed.back"));
    QFile::remove(mixedAway);
    QFile::remove(mixedBack);
    restartRunChild(self, childArgs(QStringLiteral("kill-mixed")), QStringLiteral("unlock"), envA, &verdicts,
                    {{mixedAway, [&backend] { restartStopProcess(&backend); }}, {mixedBack, [&startBackend] { startBackend(); }}});
    QFile::remove(mixedAway);
    QFile::remove(mixedBack);
    restartRunChild(self, childArgs(QStringLiteral("after-kill-mixed")), QStringLiteral("unlock"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 2. start again with no keychain (no session bus)"));
    restartRunChild(self, childArgs(QStringLiteral("no-keychain")), QStringLiteral("none"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 5. a first-use keyring: its prompt on the first write%1")
                  .arg(display.isEmpty() ? QStringLiteral(" (no Xvfb: the prompt cannot show)") : QString()));
    restartRunChild(self, childArgs(QStringLiteral("first-use")), QStringLiteral("fresh"), envB, &verdicts);
    restartStopProcess(&backend);
    restartStopProcess(&xvfb);

    const QStringList leaks = restartSecretsOnDisk(root.path(), {password.toUtf8(), QByteArrayLiteral("eyJ")});
    // The stand-in's own database holds its tokens and the env file is the tour's: only the homes count.
    QStringList homeLeaks;
    for (const QString& leak : leaks) {
        if (leak.startsWith(QLatin1String("a/")) || leak.startsWith(QLatin1String("b/")))
            homeLeaks << leak;
    }
    RestartVerdict secrets;
    secrets.pass = homeLeaks.isEmpty();
    secrets.saw = homeLeaks.isEmpty() ? QStringLiteral("neither the password nor \"eyJ\" outside the keyring's files")
                                      : QStringLiteral("found in ") + homeLeaks.join(QStringLiteral(", "));
    restartReport(QStringLiteral("secrets on disk"), secrets);
    verdicts << (secrets.pass ? QStringLiteral("PASS secrets on disk") : QStringLiteral("FAIL secrets on disk"));
    int failed = 0;
    for (const QString& verdict : verdicts)
        failed += verdict.startsWith(QLatin1String("FAIL")) ? 1 : 0;
    // Every scenario must have reported, not only none failed.
    bool complete = true;
    for (const char* scenario : {"sign-in", "restart signed in", "no keychain", "offline start", "backend back",
                                 "backend drop while running", "first-use keyring prompt", "kill mid-edit",
                                 "kept edit sent once after a kill", "kill at reconnect",
                                 "every write once after a kill at reconnect",
                                 "a second client told after a kill at reconnect", "secrets on disk"}) {
        if (!verdicts.contains(QStringLiteral("PASS ") + QLatin1String(scenario)))
            complete = false;
    }
    tourPrint(QStringLiteral("restart tour: %1 in %2 s; captures in %3")
                  .arg(failed == 0 && complete ? QStringLiteral("all passed") : QStringLiteral("%1 failed").arg(failed))
                  .arg(total.elapsed() / 1000.0, 0, 'f', 1)
                  .arg(outDir));
    return failed == 0 && complete ? 0 : 1;
}

// ---- a small disk of its own ----
// A journey that fills the disk (TourJourney::smallDiskBytes) runs with its home on a tmpfs: the
// tour runs itself again in a private user and mount namespace (unshare, no root needed where the
// system allows such namespaces) and mounts the tmpfs over the home before the app starts.
constexpr const char* kTourSmallDiskEnv = "TOLVIK_TOUR_SMALL_DISK";

// Runs a program with these arguments, no shell between, and waits: its exit code, or -1.
int tourRunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv.front(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The small disk the journey on the command line asks for; 0: none.
qint64 tourSmallDiskBytes(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--journey") == 0)
            if (const TourJourney* journey = tourJourneyNamed(QString::fromLocal8Bit(argv[i + 1])))
                return journey->smallDiskBytes;
    return 0;
}

// Outside the namespace: runs this program again inside one and does not come back, or says why
// it cannot and gives 77 (skipped).
int tourEnterSmallDisk(int argc, char** argv, qint64 bytes)
{
    if (tourRunProgram({"unshare", "--user", "--map-root-user", "--mount", "true"}) != 0) {
        std::fprintf(stderr, "skipped: this journey needs a small disk of its own, and no private user and mount "
                             "namespace can be made here (unshare --user --map-root-user --mount)\n");
        return 77;
    }
    qputenv(kTourSmallDiskEnv, QByteArray::number(bytes));
    std::vector<char*> again{const_cast<char*>("unshare"), const_cast<char*>("--user"), const_cast<char*>("--map-root-user"),
                             const_cast<char*>("--mount")};
    for (int i = 0; i < argc; ++i)
        again.push_back(argv[i]);
    again.push_back(nullptr);
    ::execvp(again.front(), again.data());
    std::fprintf(stderr, "skipped: unshare could not run this program again: %s\n", std::strerror(errno));
    return 77;
}

// Inside the namespace: the tmpfs over `home`, taken off again (lazily, files may still be open)
// before the temporary folder holding it is removed.
struct TourSmallDiskMount
{
    QString home;
    bool mounted = false;
    ~TourSmallDiskMount()
    {
        if (mounted)
            tourRunProgram({"umount", "-l", home.toStdString()});
    }
};

// The peer of the two-clients journey: a second client with a home of its own and secrets in
// memory, against the stand-in of the tour that started it (its env file).
int tourPeerChild(int argc, char** argv, const QStringList& raw)
{
    auto value = [&raw](const char* name) {
        const qsizetype at = raw.indexOf(QLatin1String(name));
        return at > 0 ? raw.value(at + 1) : QString();
    };
    const QString outDir = QDir(value("--peer")).absolutePath();
    const QString envFile = QDir(value("--peer-env")).absolutePath();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tolvik-tour-peer-XXXXXX"));
    if (!root.isValid() || !QDir().mkpath(outDir)) {
        tourPrintError(QStringLiteral("peer: no temporary folder or no %1").arg(outDir));
        return 1;
    }
    tourIsolate(root.path());
    QDir::setCurrent(root.path() + QStringLiteral("/home"));
    qputenv("TOLVIK_ENV_FILE", QFile::encodeName(envFile));
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(outDir).filePath(QStringLiteral("tour.log")));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));
    TourSecureStore secrets;
    TourTransport transport;
    tolvik::Application application(tolvik::LaunchOptions{});
    if (!application.start()) {
        tourPrintError(QStringLiteral("peer: the app did not start: ") + application.failureText());
        return 1;
    }
    application.mainWindow()->resize(1440, 900);
    TourContext context;
    context.options.outDir = outDir;
    context.options.strict = raw.contains(QStringLiteral("--strict"));
    context.transport = &transport;
    context.application = &application;
    context.email = value("--peer-email");
    context.password = qEnvironmentVariable("TOLVIK_TOUR_PASSWORD");
    context.prefix = QStringLiteral("peer-");
    TourPeerTask task{value("--peer-room"), value("--peer-team"), value("--peer-text"), value("--peer-document")};
    task.taskId = value("--peer-task");
    task.taskTitle = value("--peer-title");
    task.reply = value("--peer-reply");
    task.attentionItemId = value("--peer-needs-you");
    task.groups = raw.contains(QStringLiteral("--peer-groups"));
    task.wallet = raw.contains(QStringLiteral("--peer-wallet"));
    task.pulse = raw.contains(QStringLiteral("--peer-pulse"));
    task.boardReturn = raw.contains(QStringLiteral("--peer-board-return"));
    task.watch = value("--peer-watch");
    task.watchArgument = value("--peer-watch-arg");
    task.watchRoute = value("--peer-route");
    auto body = [&context, task]() -> QCoro::Task<void> {
        int code = 1;
        try {
            auto walk = tourPeerWalk(context, task);
            code = co_await std::move(walk);
        } catch (const std::exception& error) {
            tourPrintError(QStringLiteral("peer: stopped: ") + QString::fromUtf8(error.what()));
        }
        QCoreApplication::exit(tourVerdict(context) == 0 ? code : 1);
    };
    QCoro::Task<void> run = body();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    tolvik::startup_timing::markMainEntered();
    // As the app does: every folder and file the run makes is the user's alone.
    tolvik::keepNewFilesPrivate();
    // A journey that crashes on a loaded CI machine leaves its stack in the log.
    tolvik::traceFatalSignals();
    // The editor's web engine stays off in the tour (its pictures and strict logs stay the same)
    // unless TOLVIK_WEB_EDITOR asks for it; then, as root offscreen (CI): no sandbox, no GPU.
    // A journey that types into the web editor has it on.
    if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR")) {
        bool typesIntoEditor = false;
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--journey") == 0)
                if (const TourJourney* journey = tourJourneyNamed(QString::fromLocal8Bit(argv[i + 1])))
                    typesIntoEditor = journey->webEditor;
        // The restart tour's starts that type into a page, and the one after that reads it.
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--restart-step") == 0)
                typesIntoEditor = typesIntoEditor || std::strcmp(argv[i + 1], "kill-mixed") == 0
                                  || std::strcmp(argv[i + 1], "after-kill-mixed") == 0;
        qputenv("TOLVIK_WEB_EDITOR", typesIntoEditor ? "on" : "off");
    }
    if (const qint64 smallDisk = tourSmallDiskBytes(argc, argv); smallDisk > 0 && !qEnvironmentVariableIsSet(kTourSmallDiskEnv))
        return tourEnterSmallDisk(argc, argv, smallDisk);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    tolvik::addWebEngineProcessFlags();
    {
        // The restart tour: the driver, or one of its starts.
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        const qsizetype step = raw.indexOf(QStringLiteral("--restart-step"));
        if (step > 0) {
            auto value = [&raw](const char* name) {
                const qsizetype at = raw.indexOf(QLatin1String(name));
                return at > 0 ? raw.value(at + 1) : QString();
            };
            RestartStepOptions options;
            options.step = raw.value(step + 1);
            options.outDir = value("--restart-out");
            options.keyring = value("--keyring");
            options.port = quint16(value("--restart-port").toUInt());
            options.backendCommand = value("--restart-backend").split(u'\x1f');
            return restartChild(argc, argv, options);
        }
        if (raw.contains(QStringLiteral("--peer")))
            return tourPeerChild(argc, argv, raw);
        if (raw.contains(QStringLiteral("--restarts"))) {
            QCoreApplication driver(argc, argv);
            QString out = QStringLiteral("restarts");
            for (int i = 1; i < raw.size(); ++i) {
                if (!raw[i].startsWith(u'-'))
                    out = raw[i];
            }
            return restartDriver(QCoreApplication::applicationFilePath(), QDir(out).absolutePath(),
                                 raw.contains(QStringLiteral("--keep")));
        }
    }
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tolvik-tour-XXXXXX"));
    if (!root.isValid()) {
        tourPrintError(QStringLiteral("no temporary folder"));
        return 1;
    }
    // Relative paths on the command line are the caller's; read them before leaving.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TourOptions options;
    QString error;
    if (!tourParse(arguments, &options, &error)) {
        tourPrintError(error);
        return 2;
    }
    // A journey that needs real windows runs on the display scripts/x-desktop gave it.
    const TourJourney* named = options.journey.isEmpty() ? nullptr : tourJourneyNamed(options.journey);
    const bool onDisplay = named && named->desktop;
    if (onDisplay && (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))) {
        tourPrintError(QStringLiteral("journey %1 needs an X display with a window manager: run it as "
                                      "scripts/x-desktop tolvik-tour ... (Xvfb and openbox, which scripts/setup installs)")
                           .arg(options.journey));
        return 1;
    }
    TourSmallDiskMount smallDisk{root.path() + QStringLiteral("/home")};
    if (const QByteArray bytes = qgetenv(kTourSmallDiskEnv); !bytes.isEmpty()) {
        QDir().mkpath(smallDisk.home);
        smallDisk.mounted = tourRunProgram({"mount", "-t", "tmpfs", "-o", "size=" + bytes.toStdString(), "none",
                                            smallDisk.home.toStdString()})
                            == 0;
        if (!smallDisk.mounted) {
            tourPrintError(QStringLiteral("skipped: no tmpfs could be mounted over the home in the private namespace"));
            return 77;
        }
        tourPrint(QStringLiteral("the home is on a small disk of its own: a tmpfs of %1 MiB").arg(bytes.toLongLong() >> 20));
    }
    tourIsolate(root.path(), onDisplay);
    if (named && named->sessionBus && !tourStartSessionBus(root.path(), &error)) {
        tourPrintError(QStringLiteral("journey %1 needs a session bus of its own: %2").arg(options.journey, error));
        return 1;
    }
    QDir::setCurrent(root.path() + QStringLiteral("/home"));
    if (!QDir().mkpath(options.outDir)) {
        tourPrintError(QStringLiteral("cannot create %1").arg(options.outDir));
        return 1;
    }
    if (options.keep)
        root.setAutoRemove(false);

    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(options.outDir).filePath(QStringLiteral("tour.log")));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    // Ours first, so the app's own handler (reports to analytics and the crash
    // writer) runs and then hands every message on to the log.
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));

    TourSecureStore secrets;
    TourTransport transport;

    tolvik::devbackend::DevBackendSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = 0;
    settings.dataPath = root.filePath(QStringLiteral("dev.sqlite"));
    // The stand-in can be stopped and started again on its port by a journey (see TourContext).
    tolvik::devbackend::RestartableBackend standIn(settings);
    if (!standIn.start(&error)) {
        tourPrintError(QStringLiteral("the stand-in did not start: ") + error);
        return 1;
    }
    tolvik::devbackend::DevBackend& backend = *standIn.backend();
    const QString password = tourRandomPassword();
    const tolvik::devbackend::SeedSummary seed = backend.seedDemo(password);
    const auto demoUser = backend.store().userById(seed.demoUserId);
    if (!demoUser) {
        tourPrintError(QStringLiteral("the demo seed made no account"));
        return 1;
    }
    const QString url = backend.baseUrl().toString();
    const QString envPath = root.filePath(QStringLiteral("tour.env"));
    {
        QFile env(envPath);
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            tourPrintError(QStringLiteral("cannot write %1").arg(envPath));
            return 1;
        }
        env.write(QStringLiteral("# Written by tolvik-tour: the app talks to the in-process stand-in.\n"
                                 "SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n"
                                 // Google's sign-in is the stand-in's own pages, as scripts/run sets it.
                                 "GOOGLE_WEB_CLIENT_ID=dev-google-web\nGOOGLE_IOS_CLIENT_ID=dev-google-desktop\n"
                                 "GOOGLE_AUTH_URL=%1/dev/google/auth\nGOOGLE_TOKEN_URL=%1/dev/google/token\n")
                      .arg(url, settings.anonKey)
                      .toUtf8());
        // The knowledge feed's public sources are the stand-in's fixtures too, so a search answers.
        const std::pair<const char*, const char*> knowledgeSources[] = {
            {"KNOWLEDGE_TRIVIA_URL", "trivia"},       {"KNOWLEDGE_QUOTES_URL", "quotes"},
            {"KNOWLEDGE_DEV_ARTICLES_URL", "dev"},    {"KNOWLEDGE_NEWS_URL", "news"},
            {"KNOWLEDGE_PAPERS_URL", "papers"},       {"KNOWLEDGE_OPEN_LIBRARY_URL", "openlibrary"},
            {"KNOWLEDGE_GOOGLE_BOOKS_URL", "googlebooks"}, {"KNOWLEDGE_PODCASTS_URL", "podcasts"},
        };
        for (const auto& [key, source] : knowledgeSources)
            env.write(QStringLiteral("%1=%2/fixtures/knowledge/%3\n")
                          .arg(QLatin1String(key), url, QLatin1String(source))
                          .toUtf8());
    }
    qputenv("TOLVIK_ENV_FILE", QFile::encodeName(envPath));
    tourPrint(QStringLiteral("stand-in at %1, signing in as %2; log: %3")
                  .arg(url, demoUser->email, log.file ? log.file->fileName() : QStringLiteral("(none)")));
    if (options.keep)
        tourPrint(QStringLiteral("keeping %1").arg(root.path()));

    tolvik::LaunchOptions launch;
    launch.dark = options.dark;
    tolvik::Application::StartOptions start;
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    // Calls meet in the forwarding stand-in over the product's own media client, which falls back
    // to silence and black where this machine has no devices.
    tolvik::devbackend::MediaForwarder forwarder(
        [&standIn](const QString& token) -> std::optional<tolvik::devbackend::MediaForwarder::Grant> {
            tolvik::devbackend::DevBackend* running = standIn.backend();
            const std::optional<tolvik::devbackend::MediaTokenGrant> grant =
                running ? running->admitMediaToken(token) : std::nullopt;
            if (!grant)
                return std::nullopt;
            return tolvik::devbackend::MediaForwarder::Grant{grant->room, grant->identity};
        });
    // The demo user speaks a 440 Hz tone, so a journey hears when the app's audio reaches the
    // other side, and the app's client tells what it hears of them. The far side plays into
    // nothing: a machine without a sound server has no output that opens, and no output leaves
    // the far side's audio unread.
    auto appHeard = std::make_shared<TourAudioHeard>();
    const bool mediaStarted = forwarder.start();
    if (mediaStarted) {
        backend.setMediaUrl(forwarder.url());
        start.callMedia = tolvik::gstCallMediaMaker([appHeard](tolvik::GstLiveKitClient::Options& media) {
            media.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
            media.audioSink = QStringLiteral("fakesink sync=true");
            media.remoteAudioLevel = [appHeard](double peakDb) { appHeard->level(peakDb); };
        });
    }
#endif
#ifdef TOLVIK_TOUR_HAS_MEETING_RECORDER
    // A journey that records a meeting has the product's recorder, the microphone a test tone.
    if (named && named->meetingRecorder)
        start.meetingNatives = [] {
            tolvik::GstMeetingRecorder::Options recorder;
            recorder.micSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
            recorder.systemSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660 volume=0.3");
            tolvik::MeetingHostNatives natives;
            natives.recorder = std::make_unique<tolvik::GstMeetingRecorder>(recorder);
            return natives;
        };
#endif
    tolvik::Application application(launch, std::move(start));
    if (!application.start()) {
        tourPrintError(QStringLiteral("the app did not start: ") + application.failureText());
        return 1;
    }
    tolvik::MainWindow* window = application.mainWindow();
    if (options.size.width() < tolvik::MainWindow::kMinimumSize.width()
        || options.size.height() < tolvik::MainWindow::kMinimumSize.height())
        tourPrint(QStringLiteral("note: the window is at least %1x%2")
                      .arg(tolvik::MainWindow::kMinimumSize.width())
                      .arg(tolvik::MainWindow::kMinimumSize.height()));
    window->resize(options.size);

    TourContext context;
    context.options = options;
    context.transport = &transport;
    context.application = &application;
    context.backend = &backend;
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    context.appHeard = appHeard;
    if (mediaStarted)
        context.holdMedia = [&forwarder](bool held) { forwarder.setHeld(held); };
#endif
    context.email = demoUser->email;
    context.password = password;
    context.workspaceId = seed.workspaceId;
    for (const auto& [memberId, role] : backend.store().teamMembers(seed.workspaceId)) {
        if (memberId != seed.demoUserId && context.teammateId.isEmpty())
            context.teammateId = memberId;
    }
    // The contract record spans the run, restarts of the stand-in included.
    context.contract = std::make_shared<tolvik::devbackend::ContractRecord>();
    {
        const QString allowedPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TOLVIK_TOUR_CONTRACT_ALLOWED));
        QString why;
        context.contractAllowed = tolvik::devbackend::ContractAllowList::read(allowedPath, &why);
        if (!why.isEmpty())
            tourPrint(QStringLiteral("note: %1; every contract gap fails the run").arg(why));
    }
    // What is wired to the stand-in is wired again each time it starts again.
    const QString mediaUrl = backend.settings().mediaUrl;
    const auto wire = [&context, mediaUrl](tolvik::devbackend::DevBackend& started) {
        context.backend = &started;
        started.shareContract(context.contract);
        started.setMediaUrl(mediaUrl);
        QObject::connect(&started, &tolvik::devbackend::DevBackend::requestReceived, &started,
                         [&context](const QByteArray&, const QString&) { ++context.backendRequests; });
    };
    wire(backend);
    standIn.setOnStarted(wire);
    context.stopBackend = [&context, &standIn] {
        context.backend = nullptr;
        context.backendAway = true;
        standIn.stop();
    };
    context.backendDataPath = settings.dataPath;
    context.startBackendAgain = [&context, &standIn](QString* why) {
        const bool started = standIn.startAgain(why);
        context.backendAway = !started;
        return started;
    };
    int exitCode = 1;
    tourWatchWindows();
    QCoro::Task<void> tour = tourMain(context, &exitCode);
    app.exec();
    tourPrint(exitCode == 0 ? QStringLiteral("tour done") : QStringLiteral("tour ended with problems"));
    return exitCode;
}
