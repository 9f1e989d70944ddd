// The page tour around the rooms: a narrow window, a live meeting, chat links, a new chat, lenses, a
// contact, WhatsApp, transcript words, moving messages, sharing a thread, room info, processes and
// a GitHub route.
#include "tour_pages.h"

#include "journeys/tour_peer.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "chat/whatsapp_routes.h"
#include "core/layout/breakpoints.h"
#include "core/links/internal_links.h"
#include "dev_backend.h"
#include "json_util.h"
#include "platform/host_channels.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/views/picking/move_messages_panel.h"
#include "screens/chat/views/room/live_meeting_frame.h"
#include "screens/chat/views/threads/message_thread_actions.h"
#include "screens/chat/views/threads/thread_share_sheet.h"
#include "screens/chat/views/transcript/selection_bar.h"
#include "screens/chat_list/chat_detail_page.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/people/contact_info_sheet.h"
#include "screens/room_info/room_info_panel.h"
#include "screens/room_info/ways_in/github_route_row.h"
#include "screens/room_info/ways_in/ways_in_section.h"
#include "screens/settings/connectors/whatsapp_chat_sync_section.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"
#include "services/api/api_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <optional>
#include <chrono>
#include <algorithm>
#include <stdexcept>

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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
