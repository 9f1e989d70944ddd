// Ctrl+K from one room to a message of another, then to a room by its name, a
// document by a word of its title and a task by words of its title.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/open_documents.h"
#include "providers/search/search_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "store.h"
#include "widgets/common/keyed_list.h"
#include "screens/search/command_k_overlay.h"
#include "widgets/search/search_result_item.h"
#include "widgets/ui/controls/app_search_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// Only in Partners: the demo seed's message there. (Not Design: its video's
// prefetch asks for a private file unsigned, a fault of its own.)
constexpr const char* kSearchJourneyWord = "joins";
constexpr const char* kSearchJourneyRoom = "Partners";
constexpr const char* kSearchJourneyStart = "General";
// The demo's subtask of "Ship the release".
constexpr const char* kSearchJourneyTask = "Sign off the checklist";

tolvik::CommandKOverlay* searchJourneyOverlay(TourContext& context)
{
    for (auto* overlay : context.application->mainWindow()->window()->findChildren<tolvik::CommandKOverlay*>(
             QStringLiteral("commandKOverlay")))
        if (overlay->isVisible())
            return overlay;
    return nullptr;
}

std::optional<QString> searchJourneySelectedRoom(tolvik::StateContainer& state)
{
    const std::optional<tolvik::ChatRoom> room = state.read(tolvik::selectedChatProvider).state();
    return room ? std::optional<QString>(room->id) : std::nullopt;
}

tolvik::ChatDetailScreen* searchJourneyRoomScreen(TourContext& context)
{
    for (auto* screen : context.application->mainWindow()->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// The message's row is on screen and marked as the jump's target.
bool searchJourneyShowsMessage(TourContext& context, const QString& messageId)
{
    tolvik::ChatDetailScreen* screen = searchJourneyRoomScreen(context);
    if (!screen || screen->unreadJumps().jumpHighlightId() != messageId)
        return false;
    auto* list = qobject_cast<tolvik::MessageListView*>(
        tourVisibleChild(context.application->mainWindow(), QStringLiteral("messageList")));
    if (!list)
        return false;
    const std::optional<QString> key = list->rowKeyOf(messageId);
    return key && list->list()->visibleKeys().contains(*key);
}

// Ctrl+K as the user presses it, to wherever the focus is; true once the
// overlay is up with its field's editor focused.
QCoro::Task<bool> searchJourneyOpenOverlay(TourContext& context, QString capture)
{
    QWidget* window = context.application->mainWindow();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
    auto up = tourWaitUntil(
        [&context] {
            tolvik::CommandKOverlay* overlay = searchJourneyOverlay(context);
            return overlay && QApplication::focusWidget() == overlay->field()->editor();
        },
        kTourShowCapMs);
    const bool opened = co_await std::move(up);
    tourCapture(context, capture, opened ? QString() : QStringLiteral("no search overlay with a focused field"));
    if (!opened) {
        QWidget* focus = QApplication::focusWidget();
        tourPrintError(QStringLiteral("%1: Ctrl+K showed no overlay with its field focused (overlay %2, focus on %3)")
                           .arg(capture, searchJourneyOverlay(context) ? QStringLiteral("up") : QStringLiteral("none"),
                                focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ')
                                            + focus->objectName()
                                      : QStringLiteral("nothing")));
    }
    co_return opened;
}

// Types into the focused field and waits for the search of that text to end with hits.
QCoro::Task<bool> searchJourneyType(TourContext& context, tolvik::StateContainer& state, QString text, QString capture)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
    tolvik::SearchNotifier& search = state.read(tolvik::searchProvider);
    auto answered = tourWaitUntil(
        [&search, &context, text] {
            const tolvik::SearchState& now = search.state();
            tolvik::CommandKOverlay* overlay = searchJourneyOverlay(context);
            return now.query == text && !now.isLoading && !now.results.isEmpty() && overlay
                   && overlay->items().size() == now.results.size();
        },
        kTourShowCapMs);
    const bool hits = co_await std::move(answered);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, capture, hits ? note : QStringLiteral("no hits"));
    if (!hits)
        tourPrintError(QStringLiteral("%1: searching \"%2\" showed no hits (query \"%3\", %4 hits)")
                           .arg(capture, text, search.state().query)
                           .arg(search.state().results.size()));
    co_return hits;
}

// The first hit of that type (as the service types it) and title; -1 when none.
int searchJourneyHitOf(tolvik::SearchNotifier& search, const QString& typeLabel, const QString& title)
{
    const QList<tolvik::SearchResult> hits = search.state().results;
    for (int i = 0; i < hits.size(); ++i) {
        const tolvik::SearchResult& hit = hits.at(i);
        const bool typed = typeLabel == QLatin1String("task") ? hit.type == tolvik::SearchResultType::task
                                                               : hit.type == tolvik::SearchResultType::document;
        if (typed && hit.title == title)
            return i;
    }
    return -1;
}

// Down until the hit is selected, then Enter in the field, as the user does.
bool searchJourneyEnterOn(TourContext& context, tolvik::SearchNotifier& search, int index, const QString& what)
{
    const qsizetype count = search.state().results.size();
    for (int presses = 0; presses <= count && search.state().selectedIndex != index; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    tolvik::CommandKOverlay* overlay = searchJourneyOverlay(context);
    if (search.state().selectedIndex != index || !overlay) {
        tourPrintError(QStringLiteral("%1: Down did not reach hit %2 (selected %3)")
                           .arg(what)
                           .arg(index)
                           .arg(search.state().selectedIndex));
        return false;
    }
    QTest::keyClick(overlay->field()->editor(), Qt::Key_Return);
    return true;
}

} // namespace

QCoro::Task<bool> journeySearch(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    if (!state || !user || !context.backend) {
        tourPrintError(QStringLiteral("search: nobody is signed in"));
        co_return false;
    }
    QString targetRoom;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id))
        if (room.name == QLatin1String(kSearchJourneyRoom))
            targetRoom = room.id;
    if (targetRoom.isEmpty()) {
        tourPrintError(QStringLiteral("search: the demo room %1 is missing").arg(QLatin1String(kSearchJourneyRoom)));
        co_return false;
    }

    auto start = tourTranscript(context, QString::fromLatin1(kSearchJourneyStart), QStringLiteral("search-start-room"));
    co_await std::move(start);
    if (context.failed) {
        tourPrintError(QStringLiteral("search: the room %1 did not open").arg(QLatin1String(kSearchJourneyStart)));
        co_return false;
    }

    // 1. Ctrl+K, a word of one Partners message, Down to its hit, Enter.
    auto opened = searchJourneyOpenOverlay(context, QStringLiteral("search-overlay"));
    if (!co_await std::move(opened))
        co_return false;
    const QString word = QString::fromLatin1(kSearchJourneyWord);
    auto typed = searchJourneyType(context, *state, word, QStringLiteral("search-message-hits"));
    if (!co_await std::move(typed))
        co_return false;
    tolvik::SearchNotifier& search = state->read(tolvik::searchProvider);
    int messageHit = -1;
    const QList<tolvik::SearchResult> hits = search.state().results;
    for (int i = 0; i < hits.size() && messageHit < 0; ++i)
        if (hits.at(i).messageId() && hits.at(i).navigationId == targetRoom)
            messageHit = i;
    if (messageHit < 0) {
        tourPrintError(QStringLiteral("search: \"%1\" found no message of %2 among %3 hits")
                           .arg(word, QLatin1String(kSearchJourneyRoom))
                           .arg(hits.size()));
        co_return false;
    }
    const QString messageId = *hits.at(messageHit).messageId();
    for (int presses = 0; presses <= hits.size() && search.state().selectedIndex != messageHit; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    if (search.state().selectedIndex != messageHit) {
        tourPrintError(QStringLiteral("search: Down did not reach hit %1 (selected %2)")
                           .arg(messageHit)
                           .arg(search.state().selectedIndex));
        co_return false;
    }
    tourCapture(context, QStringLiteral("search-message-selected"), hits.at(messageHit).detail().value_or(QString()));
    tolvik::CommandKOverlay* overlay = searchJourneyOverlay(context);
    if (!overlay || QApplication::focusWidget() != overlay->field()->editor()) {
        tourPrintError(QStringLiteral("search: the field lost the focus to %1 before Enter")
                           .arg(QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                                            : QStringLiteral("nothing")));
        co_return false;
    }
    QTest::keyClick(overlay->field()->editor(), Qt::Key_Return);
    auto landed = tourWaitUntil(
        [&context, state, targetRoom, messageId] {
            return !searchJourneyOverlay(context) && tourLocation() == QLatin1String("/chats")
                   && searchJourneySelectedRoom(*state) == targetRoom && searchJourneyShowsMessage(context, messageId);
        },
        kTourShowCapMs);
    const bool atMessage = co_await std::move(landed);
    tourCapture(context, QStringLiteral("search-message-opened"),
                atMessage ? QStringLiteral("the message is shown and marked") : QStringLiteral("not at the message"));
    if (!atMessage) {
        tolvik::ChatDetailScreen* screen = searchJourneyRoomScreen(context);
        tourPrintError(QStringLiteral("search: Enter on the message hit left overlay %1, location %2, room %3, marked %4")
                           .arg(searchJourneyOverlay(context) ? QStringLiteral("up") : QStringLiteral("closed"),
                                tourLocation(), searchJourneySelectedRoom(*state).value_or(QStringLiteral("none")),
                                screen && screen->unreadJumps().jumpHighlightId() ? *screen->unreadJumps().jumpHighlightId()
                                                                    : QStringLiteral("nothing")));
        co_return false;
    }

    // 2. Back in the start room, Ctrl+K to Partners by its name, with a click on its hit.
    auto back = tourTranscript(context, QString::fromLatin1(kSearchJourneyStart), QStringLiteral("search-back-room"));
    co_await std::move(back);
    if (context.failed)
        co_return false;
    auto reopened = searchJourneyOpenOverlay(context, QStringLiteral("search-overlay-again"));
    if (!co_await std::move(reopened))
        co_return false;
    auto named = searchJourneyType(context, *state, QString::fromLatin1(kSearchJourneyRoom),
                                   QStringLiteral("search-room-hits"));
    if (!co_await std::move(named))
        co_return false;
    tolvik::SearchResultItem* roomItem = nullptr;
    for (tolvik::SearchResultItem* item : searchJourneyOverlay(context)->items())
        if (!roomItem && !item->hit().messageId() && item->hit().navigationKind == QLatin1String("chat")
            && item->hit().navigationId == targetRoom)
            roomItem = item;
    if (!roomItem || !roomItem->isVisible()) {
        tourPrintError(QStringLiteral("search: no room hit for %1 on show").arg(QLatin1String(kSearchJourneyRoom)));
        co_return false;
    }
    QTest::mouseClick(roomItem, Qt::LeftButton, {}, roomItem->rect().center());
    auto inRoom = tourWaitUntil(
        [&context, state, targetRoom] {
            return !searchJourneyOverlay(context) && tourLocation() == QLatin1String("/chats")
                   && searchJourneySelectedRoom(*state) == targetRoom && searchJourneyRoomScreen(context);
        },
        kTourShowCapMs);
    const bool roomOpened = co_await std::move(inRoom);
    tourRestPointer();
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourCapture(context, QStringLiteral("search-room-opened"), roomOpened ? note : QStringLiteral("not in the room"));
    if (!roomOpened) {
        tourPrintError(QStringLiteral("search: a click on the room hit left overlay %1, location %2, room %3")
                           .arg(searchJourneyOverlay(context) ? QStringLiteral("up") : QStringLiteral("closed"),
                                tourLocation(), searchJourneySelectedRoom(*state).value_or(QStringLiteral("none"))));
        co_return false;
    }

    // 3. Ctrl+K finds a document by a word of its title, and Enter shows that document.
    auto again = searchJourneyOpenOverlay(context, QStringLiteral("search-overlay-document"));
    if (!co_await std::move(again))
        co_return false;
    auto titled = searchJourneyType(context, *state, QStringLiteral("runbook"), QStringLiteral("search-document-hits"));
    if (!co_await std::move(titled))
        co_return false;
    const int documentHit = searchJourneyHitOf(search, QStringLiteral("document"), QStringLiteral("On-call runbook"));
    if (documentHit < 0) {
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
        tourPrintError(QStringLiteral("search: \"runbook\" found no document \"On-call runbook\" among %1 hits")
                           .arg(search.state().results.size()));
        co_return false;
    }
    const QString documentId = search.state().results.at(documentHit).navigationId.value_or(QString());
    if (!searchJourneyEnterOn(context, search, documentHit, QStringLiteral("search: the document hit")))
        co_return false;
    auto shown = tourWaitUntil(
        [&context, state, documentId] {
            const std::optional<tolvik::OpenDocument>& primary = state->read(tolvik::openDocumentsProvider).state().primary;
            return !searchJourneyOverlay(context) && tourLocation().startsWith(QLatin1String("/documents")) && primary
                   && primary->document.id == documentId;
        },
        kTourShowCapMs);
    const bool documentShown = co_await std::move(shown);
    tourCapture(context, QStringLiteral("search-document-opened"),
                documentShown ? QStringLiteral("the document is open") : QStringLiteral("no document open"));
    if (!documentShown) {
        const std::optional<tolvik::OpenDocument>& primary = state->read(tolvik::openDocumentsProvider).state().primary;
        tourPrintError(QStringLiteral("search: Enter on the document hit left location %1, open document %2")
                           .arg(tourLocation(), primary ? primary->document.id : QStringLiteral("none")));
        co_return false;
    }

    // 4. Ctrl+K finds a task by a word of its title, and Enter opens the task.
    auto forTask = searchJourneyOpenOverlay(context, QStringLiteral("search-overlay-task"));
    if (!co_await std::move(forTask))
        co_return false;
    auto taskTyped = searchJourneyType(context, *state, QStringLiteral("Sign off"), QStringLiteral("search-task-hits"));
    if (!co_await std::move(taskTyped))
        co_return false;
    const int taskHit = searchJourneyHitOf(search, QStringLiteral("task"), QString::fromLatin1(kSearchJourneyTask));
    if (taskHit < 0) {
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
        tourPrintError(QStringLiteral("search: \"Sign off\" found no task \"%1\" among %2 hits")
                           .arg(QLatin1String(kSearchJourneyTask))
                           .arg(search.state().results.size()));
        co_return false;
    }
    const QString taskPath = *search.state().results.at(taskHit).route();
    if (!searchJourneyEnterOn(context, search, taskHit, QStringLiteral("search: the task hit")))
        co_return false;
    auto onTask = tourWaitUntil(
        [&context, taskPath] { return !searchJourneyOverlay(context) && tourLocation() == taskPath; }, kTourShowCapMs);
    const bool taskOpened = co_await std::move(onTask);
    auto settleTask = tourSettle(context);
    const QString taskNote = co_await std::move(settleTask);
    tourCapture(context, QStringLiteral("search-task-opened"), taskOpened ? taskNote : QStringLiteral("not on the task"));
    if (!taskOpened) {
        tourPrintError(QStringLiteral("search: Enter on the task hit left location %1, not %2").arg(tourLocation(), taskPath));
        co_return false;
    }
    co_return true;
}
