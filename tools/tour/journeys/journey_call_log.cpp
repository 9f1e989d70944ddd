// The Calls lens of the chat sidebar: the demo user's history over calls written in General (where
// the tour has the in-process stand-in), the missed-call badge emptied on opening, each filter
// pill, and the next page fetched when the list is scrolled to its end.
#include "journeys.h"
#include "call_journey_kit.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/workspace_module.h"
#include "dev_backend.h"
#include "providers/call_log/call_history_notifier.h"
#include "providers/notifications/account_notifications.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "screens/call_log/call_history_lens.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "store.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QPointer>
#include <QScrollBar>

namespace {

constexpr int kJourneyCallLogCalls = 55;

// Ended calls in the room among its members, a minute apart; added to what the stand-in holds.
void journeyCallLogSeed(tolvik::devbackend::DevBackend& backend, const QString& roomId)
{
    const QStringList members = backend.store().participants(roomId);
    if (members.isEmpty())
        return;
    tolvik::Json ids = backend.store().metaJson(QStringLiteral("call_ids"), tolvik::Json::array());
    if (!ids.is_array())
        ids = tolvik::Json::array();
    tolvik::Json people = tolvik::Json::array();
    for (const QString& member : members)
        people.push_back(member.toStdString());
    const qint64 now = tolvik::Clock::instance().now().seconds();
    for (int i = 0; i < kJourneyCallLogCalls; ++i) {
        const std::string id = "tour-call-log-" + std::to_string(i);
        if (std::find(ids.begin(), ids.end(), tolvik::Json(id)) != ids.end())
            continue; // a second run keeps the first run's calls
        const qint64 at = now - 3600 - i * 60;
        const tolvik::Json call = {{"caller_id", members.at(i % members.size()).toStdString()},
                           {"status", i % 7 == 3 ? "missed" : "ended"},
                           {"created_at", tolvik::formatWireTime(tolvik::Instant::fromSeconds(at)).toStdString()},
                           {"ended_at", tolvik::formatWireTime(tolvik::Instant::fromSeconds(at + 61 + i)).toStdString()},
                           {"answer",
                            {{"pk", "tour-pk-" + std::to_string(i)},
                             {"call_id", id},
                             {"call_type", i % 2 ? "video" : "voice"},
                             {"chat_room_id", roomId.toStdString()},
                             {"participants", people}}}};
        backend.store().setMeta(QString::fromStdString("call:" + id), QString::fromStdString(call.dump()));
        ids.push_back(id);
    }
    backend.store().setMetaJson(QStringLiteral("call_ids"), ids);
}

tolvik::CallHistoryLens* journeyCallLogLens(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("call-history-lens")))
        if (auto* lens = dynamic_cast<tolvik::CallHistoryLens*>(widget); lens && lens->isVisible())
            return lens;
    return nullptr;
}

qsizetype journeyCallLogRows(tolvik::CallHistoryLens* lens)
{
    qsizetype rows = 0;
    for (const QString& key : lens ? lens->keys() : QStringList())
        rows += key.startsWith(QLatin1String("call-history-")) ? 1 : 0;
    return rows;
}

bool journeyCallLogSettled(tolvik::CallHistoryLens* lens)
{
    if (!lens)
        return false;
    const QStringList keys = lens->keys();
    return !keys.contains(QStringLiteral("state-loading")) && !keys.isEmpty();
}

} // namespace

QCoro::Task<bool> journeyCallLog(TourContext& context)
{
    const QString journey = QStringLiteral("call-log");
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    if (context.backend)
        journeyCallLogSeed(*context.backend, general->id);
    // The chat list keeps its Calls lens while the workspace's calendar, which takes the calls when
    // on, is off: turned off here as Settings > Modules does (the demo has every module on).
    if (auto* teams = context.application->findChild<tolvik::StateContainer*>(); teams && !general->teamId.isEmpty())
        co_await teams->read(tolvik::myTeamsProvider).setModule(general->teamId, tolvik::WorkspaceModule::calendar, false);
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("call-log-general"));
    if (!co_await std::move(opened))
        co_return false;
    QWidget* window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
    if (!session)
        co_return tourFail(context, journey, QStringLiteral("call-log-no-session"), QStringLiteral("nobody is signed in"));
    tolvik::MissedCallBadgeTracker& missed = tolvik::accountNotificationsOf(*session).missedCalls();
    missed.markMissed(general->id);

    tolvik::ChatListLensRow* row = nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("chat-lens-row")))
        if (auto* found = dynamic_cast<tolvik::ChatListLensRow*>(widget); found && found->isVisible())
            row = found;
    if (!row || !row->lenses().contains(tolvik::ChatListLens::calls))
        co_return tourFail(context, journey, QStringLiteral("call-log-no-lens"), QStringLiteral("the sidebar offers no Calls lens"));
    Q_EMIT row->pills()->valueChosen(QVariant(int(tolvik::ChatListLens::calls)));
    QPointer<QWidget> shell(window);
    auto shown = tourCaptureWhen(
        context, journey, QStringLiteral("call-log-all"),
        [shell, &missed] { return journeyCallLogSettled(journeyCallLogLens(shell)) && missed.unseenCount() == 0; },
        QStringLiteral("the Calls lens never settled with the missed-call badge cleared"));
    if (!co_await std::move(shown))
        co_return false;

    for (const auto& [lensKind, capture] : {std::pair{tolvik::CallLensKind::meetings, "call-log-meetings"},
                                            std::pair{tolvik::CallLensKind::calls, "call-log-calls"},
                                            std::pair{tolvik::CallLensKind::all, "call-log-all-again"}}) {
        const tolvik::CallLensKind kind = lensKind;
        tolvik::CallHistoryLens* lens = journeyCallLogLens(shell);
        if (!lens)
            co_return tourFail(context, journey, QString::fromLatin1(capture), QStringLiteral("the Calls lens went away"));
        Q_EMIT lens->pills()->valueChosen(QVariant(int(kind)));
        auto switched = tourCaptureWhen(
            context, journey, QString::fromLatin1(capture),
            [shell, kind] {
                tolvik::CallHistoryLens* shownLens = journeyCallLogLens(shell);
                return journeyCallLogSettled(shownLens) && shownLens->pills()->value() == QVariant(int(kind));
            },
            QStringLiteral("the lens did not settle on its pill"));
        if (!co_await std::move(switched))
            co_return false;
    }

    if (context.backend) {
        // The fresh read of the lens switched back to is done before the list is scrolled.
        QPointer<tolvik::StateContainer> windowState = state;
        auto read = tourWaitUntil(
            [windowState] { return windowState && !windowState->read(tolvik::callHistoryProvider).state().loading; },
            10000);
        if (!co_await std::move(read))
            co_return tourFail(context, journey, QStringLiteral("call-log-read"), QStringLiteral("the history read never ended"));
        tolvik::CallHistoryLens* lens = journeyCallLogLens(shell);
        if (!lens)
            co_return tourFail(context, journey, QStringLiteral("call-log-page"), QStringLiteral("the Calls lens went away"));
        const qsizetype firstPage = journeyCallLogRows(lens);
        if (firstPage < 50)
            co_return tourFail(context, journey, QStringLiteral("call-log-page"),
                               QStringLiteral("the first page holds %1 calls, not 50").arg(firstPage));
        // Rows are measured as they come into view, so the end moves while the list is scrolled to it.
        QPointer<QScrollBar> bar = lens->list()->verticalScrollBar();
        auto paged = tourCaptureWhen(
            context, journey, QStringLiteral("call-log-paged"),
            [shell, bar, firstPage] {
                if (bar)
                    bar->setValue(bar->maximum());
                return journeyCallLogRows(journeyCallLogLens(shell)) > firstPage;
            },
            QStringLiteral("scrolling to the end fetched no next page"));
        if (!co_await std::move(paged))
            co_return false;
    }
    if (context.backend) {
        // The phone of a row of General calls the room again: the stand-in makes the call and
        // rings the others; hanging up ends it.
        tolvik::CallHistoryLens* lens = journeyCallLogLens(shell);
        lens->list()->verticalScrollBar()->setValue(0);
        tolvik::CallListRow* calling = nullptr;
        auto enabled = tourWaitUntil(
            [shell, &calling] {
                calling = nullptr;
                if (tolvik::CallHistoryLens* shownLens = journeyCallLogLens(shell))
                    for (tolvik::CallListRow* each : shownLens->findChildren<tolvik::CallListRow*>())
                        if (!calling && each->isVisible() && each->view().callBackEnabled && each->trailing())
                            calling = each;
                return calling != nullptr;
            },
            10000);
        if (!co_await std::move(enabled))
            co_return tourFail(context, journey, QStringLiteral("call-log-call-back"),
                               QStringLiteral("no row of the Calls lens offers its phone"));
        const qsizetype callsBefore = context.backend->store().metaJson(QStringLiteral("call_ids"), tolvik::Json::array()).size();
        tourCallClick(calling->trailing());
        const QString room = general->id;
        tolvik::devbackend::DevBackend* backend = context.backend;
        std::string placed;
        auto rang = tourCaptureWhen(
            context, journey, QStringLiteral("call-log-called-back"),
            [backend, room, callsBefore, &placed] {
                const tolvik::Json ids = backend->store().metaJson(QStringLiteral("call_ids"), tolvik::Json::array());
                for (std::size_t i = std::size_t(callsBefore); i < ids.size(); ++i) {
                    const tolvik::Json call = backend->store().metaJson(
                        QStringLiteral("call:") + QString::fromStdString(ids[i].get<std::string>()), tolvik::Json());
                    if (call.is_object() && call["answer"].value("chat_room_id", std::string()) == room.toStdString()
                        && call.value("status", std::string()) == "ringing")
                        placed = ids[i].get<std::string>();
                }
                return !placed.empty();
            },
            QStringLiteral("the phone of a Calls lens row rang nobody"));
        if (!co_await std::move(rang))
            co_return false;
        QPointer<tolvik::CallPage> page = tourCallPage(shell);
        if (page)
            tourCallClick(page->view()->leaveButton());
        auto over = tourWaitUntil(
            [backend, placed] {
                const tolvik::Json call = backend->store().metaJson(QStringLiteral("call:") + QString::fromStdString(placed),
                                                                    tolvik::Json());
                const std::string status = call.is_object() ? call.value("status", std::string()) : std::string();
                return status != "ringing" && status != "initiated";
            },
            10000);
        if (!co_await std::move(over))
            co_return tourFail(context, journey, QStringLiteral("call-log-call-back-end"),
                               QStringLiteral("hanging up left the called-back call ringing"));
    }
    Q_EMIT row->pills()->valueChosen(QVariant(int(tolvik::ChatListLens::chats)));
    co_return true;
}
