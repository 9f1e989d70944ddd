// Switching among the rooms of one workspace from the chat list, round after round:
// the chats page and its room screen stay the same widgets, each switch shows the
// new room's header and transcript, and what the room screen holds stays bounded.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chats/chats_page.h"
#include "store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTest>

namespace {

constexpr int kRoomSwitchRounds = 4;

// Resident memory in MB, for the log only.
double roomSwitchResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

tolvik::ChatsPage* roomSwitchShownPage(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("chatsPage")))
        if (auto* page = dynamic_cast<tolvik::ChatsPage*>(widget); page && page->isVisible())
            return page;
    return nullptr;
}

QString roomSwitchTimes(const QList<qint64>& took)
{
    QStringList texts;
    for (qint64 ms : took)
        texts.append(QString::number(ms));
    return texts.join(QLatin1Char(' '));
}

} // namespace

QCoro::Task<bool> journeyRoomSwitch(TourContext& context)
{
    const QString journey = QStringLiteral("room-switch");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("room-switch: nobody is signed in"));
        co_return false;
    }
    // The listed rooms (threads open under their parents) of the workspace with the most of them.
    struct SwitchRoom
    {
        QString id;
        QString name;
    };
    QHash<QString, QList<SwitchRoom>> byTeam;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id)) {
        // The assistant's home room shows under the assistant's own name, not the stored one.
        if (room.type == QLatin1String("thread") || room.type == QLatin1String("assistant") || room.name.isEmpty()
            || context.backend->store().roomExtras(room.id).contains("parent_room_id"))
            continue;
        byTeam[room.teamId].append({room.id, room.name});
    }
    QString teamId;
    QList<SwitchRoom> rooms;
    for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it) {
        if (it->size() > rooms.size() || (it->size() == rooms.size() && it.key() < teamId)) {
            teamId = it.key();
            rooms = *it;
        }
    }
    if (rooms.size() < 3)
        co_return tourFail(context, journey, QStringLiteral("room-switch-rooms"),
                           QStringLiteral("the demo workspace has fewer than three named rooms"));

    auto first = tourOpenRoom(context, rooms.first().id, teamId, QStringLiteral("room-switch-first"));
    if (!co_await std::move(first))
        co_return false;
    QWidget* window = context.application->mainWindow();
    tolvik::ChatsPage* shownPage = roomSwitchShownPage(window);
    QPointer<QWidget> page(shownPage);
    QPointer<tolvik::ChatDetailScreen> screen(shownPage ? shownPage->room() : nullptr);
    if (!page || !screen)
        co_return tourFail(context, journey, QStringLiteral("room-switch-first"),
                           QStringLiteral("no chats page shows the room"));

    qsizetype objectsAfterFirstRound = 0;
    for (int round = 0; round < kRoomSwitchRounds; ++round) {
        QList<qint64> took;
        for (qsizetype i = 1; i <= rooms.size(); ++i) {
            const SwitchRoom& room = rooms[i % rooms.size()];
            QWidget* row = tourChatListRowOf(window, room.id);
            if (!row)
                co_return tourFail(context, journey, QStringLiteral("room-switch-row"),
                                   room.name + QStringLiteral(" has no row in the chat list"));
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            auto shown = tourWaitUntil(
                [screen, room] {
                    return screen && screen->currentRoomId() == room.id && screen->headerArea().header()
                           && screen->headerArea().header()->title() == room.name
                           && (screen->areaShowing() == QLatin1String("empty")
                               || (screen->areaShowing() == QLatin1String("list")
                                   && screen->messageList()->inputs().room.id == room.id));
                },
                kTourShowCapMs);
            if (!co_await std::move(shown))
                co_return tourFail(context, journey, QStringLiteral("room-switch-shown"),
                                   room.name + QStringLiteral(" did not show on the same room screen"));
            took.append(clock.elapsed());
            tolvik::ChatsPage* now = roomSwitchShownPage(window);
            if (!page || now != page.data() || now->room() != screen.data())
                co_return tourFail(context, journey, QStringLiteral("room-switch-kept"),
                                   QStringLiteral("switching to %1 built the chats page anew; the router went %2")
                                       .arg(room.name, tolvik::LocationHistory::instance().entries().join(
                                                           QLatin1Char(' '))));
        }
        auto settle = tourSettle(context);
        co_await std::move(settle);
        const qsizetype objects = screen->findChildren<QObject*>().size();
        tourPrint(QStringLiteral("   round %1: %2 objects under the room screen, %3 MB resident, switches took %4 ms")
                      .arg(round + 1)
                      .arg(objects)
                      .arg(roomSwitchResidentMb(), 0, 'f', 1)
                      .arg(roomSwitchTimes(took)));
        if (round == 0) {
            objectsAfterFirstRound = objects;
        } else if (objects > objectsAfterFirstRound + objectsAfterFirstRound / 4) {
            // The same rooms shown again: what the screen holds must not pile up (the rows on show vary a little).
            co_return tourFail(context, journey, QStringLiteral("room-switch-bounded"),
                               QStringLiteral("the room screen grew from %1 to %2 objects over the same rooms")
                                   .arg(objectsAfterFirstRound)
                                   .arg(objects));
        }
    }
    tourCapture(context, QStringLiteral("room-switch-last"), QString());
    co_return true;
}
