// The page tour inside a room: agents at work, the room's meetings, the pickers, dictation, selecting,
// a message's options and hover bar, the room's sheets, replies, pins and reactions.
#include "tour_pages.h"

#include "journeys/tour_peer.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "chat/chat_service.h"
#include "chat/whatsapp_routes.h"
#include "core/layout/breakpoints.h"
#include "dev_backend.h"
#include "json_util.h"
#include "platform/host_channels.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_composer_area.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/views/picking/forward_to_screen.h"
#include "screens/chat/views/room/pinned_message_bar.h"
#include "screens/chat/views/room/pinned_messages_panel.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/chat/views/threads/threads_directory.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/transcript/selection_bar.h"
#include "services/gateway/chat_gateway.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/chat/actions/entity_picker_dialog.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat/actions/message_info_sheet.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/chat/composer/composer_reply_bar.h"
#include "widgets/chat/composer/desktop_attachment_menu.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

#include <optional>
#include <algorithm>

namespace {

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

} // namespace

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
