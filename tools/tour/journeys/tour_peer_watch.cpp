// The watching peer: a second client that tells its driver when what it shows of a holder or a
// screen changed, so a journey proves a write of its own reached the other client unasked.

#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/calendar/calendar_notifier.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/cycles/cycles_state.h"
#include "providers/documents/documents_state.h"
#include "providers/stages/group_board_state.h"
#include "providers/state/state_container.h"
#include "utils/time/iso_time.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/session/account_session.h"
#include "screens/stages/stage_board_view.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/chat/transcript/jump_buttons.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/tasks/sections/task_automations_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <array>

namespace {

QString peerWatchScreen(TourContext& context, const QString& objectName)
{
    QWidget* window = context.application->mainWindow();
    QWidget* shown = objectName.isEmpty() ? window : tourVisibleChild(window, objectName);
    return shown ? tourLabelTexts(shown) : QString();
}

QString peerWatchGroups(TourContext& context, const QString&)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    QStringList names;
    for (const tolvik::Team& team : state->read(tolvik::subTeamsProvider).state().teams)
        names << team.id + u'=' + team.name;
    names.sort();
    return names.join(u'\n');
}

QString peerWatchWorkspaces(TourContext& context, const QString&)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    const tolvik::TeamsListState& teams = state->read(tolvik::myTeamsProvider).state();
    QStringList rows;
    for (const tolvik::Team& team : teams.teams)
        rows << team.id + u'=' + team.name + u'/' + teams.rolesByTeamId.value(team.id);
    rows.sort();
    return rows.join(u'\n');
}

QString peerWatchTranscript(TourContext& context, const QString&)
{
    QStringList texts;
    for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(context.application->mainWindow()))
        texts << bubble->inputs().message.content;
    return texts.join(u'\n');
}

// The peer's calendar meetings titled as the argument, each as its start and end in the peer's own
// zone ("yyyy-MM-dd HH:mm-HH:mm"), over every range it holds and the ones it is still making.
QString peerWatchCalendar(TourContext& context, const QString& title)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    const tolvik::CalendarState& calendar = state->read(tolvik::calendarProvider).state();
    QStringList seen;
    const auto add = [&seen, &title](const tolvik::CalendarMeetingItem& meeting) {
        if (meeting.title != title)
            return;
        const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm");
        seen << tolvik::toLocalDateTime(meeting.startAt).toString(pattern) + u'-'
                    + tolvik::toLocalDateTime(meeting.endAt).toString(QStringLiteral("HH:mm"));
    };
    for (const tolvik::CalendarRangeState& range : calendar.ranges)
        for (const tolvik::CalendarItem& item : range.items)
            if (const auto* meeting = std::get_if<tolvik::CalendarMeetingItem>(&item))
                add(*meeting);
    for (const tolvik::CalendarMeetingItem& pending : calendar.pendingEntries)
        add(pending);
    seen.removeDuplicates();
    seen.sort();
    return seen.join(QStringLiteral(" | "));
}

// The answers the other people gave to the meeting named by the argument, as this client's calendar
// holds them: "<user id>=<answer>" lines; empty while nobody answered (or it is not loaded yet).
QString peerWatchCalendarAnswers(TourContext& context, const QString& meetingId)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    QStringList answers;
    for (const tolvik::CalendarRangeState& range : state->read(tolvik::calendarProvider).state().ranges)
        for (const tolvik::CalendarItem& item : range.items) {
            const auto* meeting = std::get_if<tolvik::CalendarMeetingItem>(&item);
            if (!meeting || meeting->id != meetingId)
                continue;
            for (const tolvik::CalendarPerson& person : meeting->people)
                if (!person.organizer && person.response)
                    answers << person.userId.value_or(person.name) + u'=' + *person.response;
        }
    answers.removeDuplicates();
    answers.sort();
    return answers.join(u'\n');
}

// What a long walk's writes reach: the open room's message texts, then the title of each task and
// page named in the argument (ids split by commas), as this client's stores hold them.
QString peerWatchSoak(TourContext& context, const QString& ids)
{
    QStringList seen{peerWatchTranscript(context, {})};
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return seen.join(u'\n');
    const QList<tolvik::Document>& documents = state->read(tolvik::allDocumentsProvider).state().allDocuments;
    for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
        if (const std::optional<tolvik::Task> task = state->read(tolvik::taskProvider).state().taskById(id))
            seen << id + u'=' + (*task)->title;
        for (const tolvik::Document& document : documents)
            if (document.id == id)
                seen << id + u'=' + document.title;
    }
    return seen.join(u'\n');
}

// What the person holds of the room named by the argument without opening it, and of the tasks:
// the list row's preview and unread count, the room's held messages, then every task title.
QString peerWatchRoomAndTasks(TourContext& context, const QString& roomId)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    QStringList seen;
    const std::optional<tolvik::ChatRoom> row = tolvik::listedRoom(state->read(tolvik::roomsNotifierProvider).state().chatRooms, roomId);
    seen << QStringLiteral("preview=%1 unread=%2")
                .arg(row ? row->lastMessageContent.value_or(QString()) : QStringLiteral("(not listed)"))
                .arg(row ? row->unreadCount : -1);
    for (const tolvik::ChatMessage& message : state->read(tolvik::messageCacheNotifierProvider).cacheFor(roomId))
        seen << QStringLiteral("message=") + message.content;
    for (const tolvik::Task& task : state->read(tolvik::taskProvider).state().tasks)
        seen << QStringLiteral("task=") + task->title;
    return seen.join(u'\n');
}

// The active workspace's cycles as the cycles holder has them, an "id=label status" line each.
QString peerWatchCycles(TourContext& context, const QString&)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    const tolvik::CyclesState& held = state->read(tolvik::cyclesProvider).state();
    if (!held.cycles)
        return {};
    QStringList lines;
    for (const tolvik::Cycle& cycle : *held.cycles)
        lines << cycle.id + u'=' + cycle.label() + u' ' + QString::number(int(cycle.status));
    lines.sort();
    return lines.join(u'\n');
}

// The cards of the shown board of the pipeline named by the argument, a "stage: ids" line a column.
QString peerWatchBoard(TourContext& context, const QString& groupKey)
{
    QStringList lines;
    for (tolvik::StageBoardView* board : context.application->mainWindow()->findChildren<tolvik::StageBoardView*>()) {
        tolvik::GroupBoardNotifier* holder = board->isVisible() && board->groupKey() == groupKey ? board->boardHolder() : nullptr;
        if (!holder || holder->isDisposed() || holder->state().loading)
            continue;
        for (const tolvik::StageColumn<tolvik::Task>& column : holder->state().columns) {
            QStringList ids;
            for (const tolvik::Task& task : column.cards)
                ids << task->id;
            lines << column.stage + QStringLiteral(": ") + ids.join(u',');
        }
        break;
    }
    return lines.join(u'\n');
}

// The task named by the argument as this client's task store holds it: its counts and children.
QString peerWatchTaskChildren(TourContext& context, const QString& taskId)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        return {};
    const tolvik::TaskState& tasks = state->read(tolvik::taskProvider).state();
    const std::optional<tolvik::Task> parent = tasks.taskById(taskId);
    if (!parent)
        return {};
    QStringList children;
    for (const tolvik::Task& task : tasks.tasks)
        if (task->parentLinkIds.contains(taskId) && !task->deletedAt)
            children << task->title;
    children.sort();
    return QStringLiteral("%1/%2 subtasks: ")
               .arg((*parent)->subtaskDoneCount.value_or(0))
               .arg((*parent)->subtaskCount.value_or(0))
        + children.join(QStringLiteral(", "));
}

// What a task page's Automations section shows: each automation's name, then each run row as
// "<prompt>: <status>"; then the message texts of a room on screen.
QString peerWatchTaskAutomations(TourContext& context, const QString&)
{
    QStringList seen;
    QWidget* window = context.application->mainWindow();
    for (auto* section : window->findChildren<tolvik::TaskAutomationsSection*>()) {
        if (!section->isVisible())
            continue;
        for (const tolvik::AgentTrigger& trigger : section->inputs().triggers)
            seen << QStringLiteral("automation ") + trigger.name();
        for (const auto& [prompt, status] : section->runRows())
            seen << QStringLiteral("run ") + prompt + QStringLiteral(": ") + status;
    }
    seen << peerWatchTranscript(context, {});
    return seen.join(u'\n');
}

// One entry a watch: add the holder a journey needs here.
constexpr std::array<TourPeerWatch, 12> kTourPeerWatches{{
    {"board", "the cards of the shown board of the pipeline named by the argument, by stage", &peerWatchBoard},
    {"task-children", "the counts and child titles of the task named by the argument (taskProvider)",
     &peerWatchTaskChildren},
    {"transcript", "the message texts of the open room (--peer-room, --peer-team), top first", &peerWatchTranscript},
    {"screen", "the texts shown in the widget named by the argument (the whole window without one)", &peerWatchScreen},
    {"groups", "the active workspace's groups (subTeamsProvider): ids and names", &peerWatchGroups},
    {"workspaces", "the user's workspaces (myTeamsProvider): ids, names and roles", &peerWatchWorkspaces},
    {"calendar", "the start and end, in the peer's zone, of its calendar's meetings titled as the argument",
     &peerWatchCalendar},
    {"calendar-answers", "the other people's answers to the meeting named by the argument (calendarProvider)",
     &peerWatchCalendarAnswers},
    {"soak", "the open room's message texts and the titles of the tasks and pages named by the argument (ids, "
             "split by commas)",
     &peerWatchSoak},
    {"room-and-tasks", "the list row (preview, unread) and the held messages of the room named by the argument, "
                       "unopened, then every task title (taskProvider)",
     &peerWatchRoomAndTasks},
    {"cycles", "the active workspace's cycles (cyclesProvider): ids, labels and states; --peer-team picks the workspace",
     &peerWatchCycles},
    {"task-automations", "the automations and run rows of the task page's Automations section, then the open room's "
                         "message texts",
     &peerWatchTaskAutomations},
}};

// A room opened at its first unread message may leave the newest below the fold, where a person
// looking for a message that just came presses the round "newest" button.
void peerWatchGoToNewest()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // The jump buttons declare no meta-object of their own: a cast picks them out.
        for (tolvik::AppInteraction* control : top->findChildren<tolvik::AppInteraction*>()) {
            auto* newest = dynamic_cast<tolvik::ChatJumpButton*>(control);
            if (!newest || !newest->isVisible() || !newest->isInteractive())
                continue;
            QTest::mouseClick(newest, Qt::LeftButton, {}, newest->rect().center());
            return;
        }
    }
}

// The lowest shown control with that label (a button's, or the texts it shows) that takes a click,
// in any window (sheets and menus open in windows of their own).
tolvik::AppInteraction* peerWatchButton(const QString& label)
{
    tolvik::AppInteraction* lowest = nullptr;
    int lowestY = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (tolvik::AppInteraction* control : top->findChildren<tolvik::AppInteraction*>()) {
            if (!control->isVisible() || !control->isInteractive())
                continue;
            QString shown = tourLabelTexts(control).trimmed();
            if (auto* button = qobject_cast<tolvik::AppButton*>(control))
                shown = button->label();
            else if (auto* choice = qobject_cast<tolvik::ChoiceRow*>(control))
                shown = choice->inputs().label;
            if (shown != label)
                continue;
            const int y = control->mapToGlobal(QPoint(0, 0)).y();
            if (!lowest || y >= lowestY) {
                lowest = control;
                lowestY = y;
            }
        }
    }
    return lowest;
}

// The peer's own realtime connection, which brings what other clients changed live.
tolvik::GatewayClient* peerWatchGatewayClient(TourContext& context)
{
    auto* state = context.application ? context.application->findChild<tolvik::StateContainer*>() : nullptr;
    tolvik::AccountSession* session = state ? state->session() : nullptr;
    return session ? session->gateway().client() : nullptr;
}

// The events the peer's realtime connection delivered since it was armed, presence left out: a
// presence beat arrives whatever the write was, so it proves no live delivery of the change.
struct PeerWatchLiveEvents
{
    int count = 0;
    QStringList topics;
    QMetaObject::Connection connection;
};

void peerWatchListenLive(TourContext& context, const std::shared_ptr<PeerWatchLiveEvents>& live)
{
    QObject::disconnect(live->connection);
    live->count = 0;
    live->topics.clear();
    tolvik::GatewayClient* client = peerWatchGatewayClient(context);
    if (!client)
        return;
    live->connection = QObject::connect(client, &tolvik::GatewayClient::messages, client,
                                        [heard = std::weak_ptr<PeerWatchLiveEvents>(live)](const tolvik::GatewayMessage& message) {
                                            auto events = heard.lock();
                                            if (!events || message.topic.startsWith(QLatin1String("presence")))
                                                return;
                                            ++events->count;
                                            if (!events->topics.contains(message.topic))
                                                events->topics << message.topic;
                                        });
}

int peerWatchCount(const TourPeer& peer, const QString& word)
{
    return int(std::count_if(peer.lines.cbegin(), peer.lines.cend(),
                             [&word](const QString& line) { return line == word || line.startsWith(word + u' '); }));
}

} // namespace

std::span<const TourPeerWatch> tourPeerWatches()
{
    return kTourPeerWatches;
}

const TourPeerWatch* tourPeerWatchNamed(const QString& name)
{
    for (const TourPeerWatch& watch : kTourPeerWatches)
        if (name == QLatin1String(watch.name))
            return &watch;
    return nullptr;
}

QCoro::Task<int> tourPeerWatchWalk(TourContext& context, TourPeerTask task)
{
    const TourPeerWatch* watch = tourPeerWatchNamed(task.watch);
    if (!watch) {
        tourPrintError(QStringLiteral("peer: no watch named %1").arg(task.watch));
        co_return 1;
    }
    // A route and a room: the route is read once first, as a person who looked there before.
    if (!task.roomId.isEmpty() && !task.watchRoute.isEmpty()) {
        if (tolvik::TolvikApp* root = tourRootView(context)) {
            tourOpen(*root, task.watchRoute);
            auto settled = tourSettle(context);
            co_await std::move(settled);
        }
    }
    if (!task.roomId.isEmpty()) {
        auto opened = tourOpenRoom(context, task.roomId, task.teamId, QStringLiteral("peer-watch-room"));
        if (!co_await std::move(opened))
            co_return 1;
    } else if (!task.watchRoute.isEmpty()) {
        // A workspace named without a room is made the active one before the route opens.
        if (auto* state = context.application->findChild<tolvik::StateContainer*>(); state && !task.teamId.isEmpty()) {
            auto activate = tolvik::activateWorkspace(*state, task.teamId);
            co_await std::move(activate);
        }
        tolvik::TolvikApp* root = tourRootView(context);
        if (!root) {
            tourPrintError(QStringLiteral("peer: no router to open %1").arg(task.watchRoute));
            co_return 1;
        }
        tourOpen(*root, task.watchRoute);
        auto settled = tourSettle(context);
        tourCapture(context, QStringLiteral("peer-watch-") + tourSlug(task.watchRoute), co_await std::move(settled));
    }
    tourPrint(QStringLiteral("READY"));
    TourPeerInput input;
    TourPeerSpells spells;
    QStringList found;
    qsizetype clicks = 0;
    int armed = 0;
    int shown = 0;
    QString before;
    QElapsedTimer since;
    bool told = true;
    auto live = std::make_shared<PeerWatchLiveEvents>();
    while (true) {
        input.poll();
        const QStringList& heard = input.lines();
        if (heard.contains(QStringLiteral("DONE")) || input.closed())
            break;
        spells.follow(context, input);
        QString now;
        for (const QString& line : heard) {
            if (!line.startsWith(QLatin1String("FIND ")) || found.contains(line))
                continue;
            if (now.isNull())
                now = watch->snapshot(context, task.watchArgument);
            if (now.contains(line.mid(5))) {
                found << line;
                tourPrint(QStringLiteral("FOUND ") + line.mid(5));
            } else if (task.watch == QLatin1String("transcript")) {
                peerWatchGoToNewest();
            }
        }
        // "SHOW": what it shows now, on one line, at once.
        if (const int shows = int(heard.count(QStringLiteral("SHOW"))); shows > shown) {
            shown = shows;
            tourPrint(QStringLiteral("SHOWN ") + watch->snapshot(context, task.watchArgument).replace(u'\n', QStringLiteral(" | ")));
        }
        // "CLICK <label>": this person presses that button, as with the mouse; "OPEN <route>": goes there.
        for (; clicks < heard.size(); ++clicks) {
            const QString& line = heard.at(clicks);
            if (line.startsWith(QLatin1String("OPEN "))) {
                if (tolvik::TolvikApp* root = tourRootView(context))
                    tourPrint(QStringLiteral("OPENED ") + tourOpen(*root, line.mid(5)));
                continue;
            }
            if (!line.startsWith(QLatin1String("CLICK ")))
                continue;
            tolvik::AppInteraction* button = peerWatchButton(line.mid(6));
            if (!button) {
                tourPrint(QStringLiteral("NOCLICK ") + line.mid(6));
                continue;
            }
            QTest::mouseMove(button, button->rect().center());
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            tourPrint(QStringLiteral("CLICKED %1").arg(QDateTime::currentMSecsSinceEpoch()));
        }
        const int arms = int(heard.count(QStringLiteral("ARM")));
        if (arms > armed) {
            armed = arms;
            before = watch->snapshot(context, task.watchArgument);
            since.start();
            told = false;
            peerWatchListenLive(context, live);
            tourPrint(QStringLiteral("ARMED"));
        }
        if (!told) {
            const QString now = watch->snapshot(context, task.watchArgument);
            if (now != before) {
                told = true;
                // How many live events came before the change: none means a re-read showed it.
                tourPrint(QStringLiteral("CHANGED %1 LIVE %2 %3").arg(since.elapsed()).arg(live->count).arg(live->topics.join(u',')));
                QObject::disconnect(live->connection);
                // What it shows now, on one line, for a driver that checks more than the change.
                tourPrint(QStringLiteral("SEEN ") + QString(now).replace(u'\n', QStringLiteral(" | ")));
                tourLogLine(QStringLiteral("watch %1 changed:\n%2\n-> %3").arg(task.watch, before, now));
            }
        }
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(25));
        co_await std::move(pause);
    }
    QObject::disconnect(live->connection);
    spells.follow(context, input);
    tourReportFaults(context, QStringLiteral("peer-watch"));
    co_return context.failed ? 1 : 0;
}

QCoro::Task<bool> tourPeerSeesChange(TourContext& /*context*/, TourPeer& peer, QString journey, std::function<void()> write,
                                     int capMs)
{
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    const int armedBefore = peerWatchCount(peer, QStringLiteral("ARMED"));
    const int changedBefore = peerWatchCount(peer, QStringLiteral("CHANGED"));
    peer.tell(QStringLiteral("ARM"));
    auto armed = tourWaitUntil(
        [reading, process, armedBefore] {
            return peerWatchCount(*reading, QStringLiteral("ARMED")) > armedBefore || process->state() == QProcess::NotRunning;
        },
        10000);
    if (!co_await std::move(armed) || peerWatchCount(peer, QStringLiteral("ARMED")) <= armedBefore) {
        tourPrintError(QStringLiteral("%1: the watching client did not arm; its last words:\n%2").arg(journey, peer.tail()));
        co_return false;
    }
    QElapsedTimer since;
    since.start();
    write();
    // Judged by how the change came, not by when: a loaded machine delays a live event past capMs
    // as well, and a periodic re-read would show the change too, with no event before it.
    auto changed = tourWaitUntil(
        [reading, process, changedBefore] {
            return peerWatchCount(*reading, QStringLiteral("CHANGED")) > changedBefore || process->state() == QProcess::NotRunning;
        },
        kTourPeerChangeCapMs);
    co_await std::move(changed);
    const std::optional<TourPeerChange> change = tourPeerChangeSaid(peer, changedBefore);
    const qint64 tookMs = since.elapsed();
    if (!change) {
        tourPrintError(QStringLiteral("%1: the other client showed no change within %2 s of the write; its last words:\n%3")
                           .arg(journey)
                           .arg(kTourPeerChangeCapMs / 1000)
                           .arg(peer.tail()));
        co_return false;
    }
    if (change->liveEvents == 0) {
        tourPrintError(QStringLiteral("%1: the other client changed %2 ms after the write with no live event before it: "
                                      "a re-read showed the change, it was not delivered live; its last words:\n%3")
                           .arg(journey)
                           .arg(tookMs)
                           .arg(peer.tail()));
        co_return false;
    }
    tourPrint(QStringLiteral("   the other client changed %1 ms after the write, through %2 live event(s) (%3)%4")
                  .arg(tookMs)
                  .arg(change->liveEvents)
                  .arg(change->topics.join(QStringLiteral(", ")),
                       tookMs <= capMs ? QStringLiteral(", within %1 ms").arg(capMs)
                                       : QStringLiteral(", past the %1 ms a live change takes on a quiet machine").arg(capMs)));
    co_return true;
}

std::optional<TourPeerChange> tourPeerChangeSaid(const TourPeer& peer, int changedBefore)
{
    int seen = 0;
    for (const QString& line : peer.lines) {
        if (line != QLatin1String("CHANGED") && !line.startsWith(QLatin1String("CHANGED ")))
            continue;
        if (seen++ < changedBefore)
            continue;
        // "CHANGED <ms> LIVE <events> <topics>"
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        TourPeerChange change;
        change.afterArmMs = words.value(1).toLongLong();
        if (words.value(2) == QLatin1String("LIVE"))
            change.liveEvents = words.value(3).toInt();
        if (words.size() > 4)
            change.topics = words.at(4).split(u',', Qt::SkipEmptyParts);
        return change;
    }
    return std::nullopt;
}

QCoro::Task<bool> tourPeerFinds(TourPeer& peer, QString journey, QString text, int capMs)
{
    TourPeer* reading = &peer;
    const QString found = QStringLiteral("FOUND ") + text;
    peer.tell(QStringLiteral("FIND ") + text);
    auto seen = tourWaitUntil([reading, found] { return reading->said(found) || !reading->running(); }, capMs);
    co_await std::move(seen);
    if (peer.said(found))
        co_return true;
    tourPrintError(QStringLiteral("%1: the other client did not show \"%2\" within %3 s; its last words:\n%4")
                       .arg(journey, text)
                       .arg(capMs / 1000)
                       .arg(peer.tail()));
    co_return false;
}

QCoro::Task<std::optional<qint64>> tourPeerClicks(TourPeer& peer, QString journey, QString label)
{
    TourPeer* reading = &peer;
    // A control may take clicks only a moment after it shows (a card arms itself): asked again
    // until it does, for a while.
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 10000) {
        const int before =
            peerWatchCount(peer, QStringLiteral("CLICKED")) + peerWatchCount(peer, QStringLiteral("NOCLICK"));
        peer.tell(QStringLiteral("CLICK ") + label);
        auto answered = tourWaitUntil(
            [reading, before] {
                return peerWatchCount(*reading, QStringLiteral("CLICKED")) + peerWatchCount(*reading, QStringLiteral("NOCLICK"))
                           > before
                       || !reading->running();
            },
            10000);
        if (!co_await std::move(answered))
            break;
        for (auto line = peer.lines.crbegin(); line != peer.lines.crend(); ++line) {
            if (line->startsWith(QLatin1String("CLICKED ")))
                co_return line->mid(8).toLongLong();
            if (line->startsWith(QLatin1String("NOCLICK ")))
                break;
        }
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(250));
        co_await std::move(pause);
    }
    tourPrintError(QStringLiteral("%1: the other client pressed no \"%2\"; its last words:\n%3").arg(journey, label, peer.tail()));
    co_return std::nullopt;
}
