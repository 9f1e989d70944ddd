// Three people's calls as each of them finds them after: the demo user calls Ada from their direct
// room and she answers; the call's card in the room reads its length for the demo user, and Ada's
// client is sent the card as completed with the same length; both call logs list it. The demo user
// then calls General, Ada and Noor answer, and the three see the call in their logs. Last Ada rings
// the demo user, who does not answer, and gives up while it rings: the ring stops, the sidebar's Calls
// pill shows the missed-call badge, and a click on it opens the Calls lens on that call. The demo user goes by clicks (rooms from the
// sidebar, the header's call button, the page's Leave, the lens pills); Ada and Noor by their own
// clients over the stand-in. Needs the tour's real call media; without it the journey says so and
// passes.
#include "journeys.h"
#include "call_journey_kit.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "core/features/workspace_module.h"
#include "models/calls/call_reads.h"
#include "models/chat/agents/call_facts.h"
#include "providers/auth/auth_notifier.h"
#include "providers/notifications/account_notifications.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "screens/call_log/call_history_lens.h"
#include "services/calls/call_backend_client.h"
#include "screens/incoming_call/incoming_call_screen.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_row.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/calls/call_ring_window.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QUuid>

namespace {

constexpr int kCallLogThreeStepCapMs = 20000;
// Long enough that the call's length reads at least a second on every card.
constexpr qint64 kCallLogThreeHoldMs = 2500;

std::string callLogThreeStatus(TourContext& context, const QString& callId)
{
    const tolvik::Json call = context.backend->store().metaJson(QStringLiteral("call:") + callId, tolvik::Json());
    return call.is_object() ? call.value("status", std::string()) : std::string();
}

bool callLogThreeRung(TourContext& context, const QString& userId, const QString& callId)
{
    for (const auto& [id, entry] : context.backend->store().inboxAfter(userId, 0, 0, 100000)) {
        if (entry.value("type", std::string()) == "calls.ring"
            && entry.value("data", tolvik::Json::object()).value("call_id", std::string()) == callId.toStdString())
            return true;
    }
    return false;
}

// The last card of the call `callId` that `userId`'s client was sent (its message as created or
// updated); none when it was sent none.
std::optional<tolvik::Json> callLogThreeCardSent(TourContext& context, const QString& userId, const QString& callId)
{
    std::optional<tolvik::Json> last;
    for (const auto& [id, entry] : context.backend->store().inboxAfter(userId, 0, 0, 100000)) {
        const std::string type = entry.value("type", std::string());
        if (type != "chat.message" && type != "chat.message.new" && type != "chat.message.updated")
            continue;
        const tolvik::Json data = entry.value("data", tolvik::Json::object());
        const tolvik::Json metadata = data.is_object() ? data.value("metadata", tolvik::Json::object()) : tolvik::Json();
        if (metadata.is_object() && metadata.value("call_session_id", std::string()) == callId.toStdString())
            last = data;
    }
    return last;
}

// The visible call card of `callId` in the window's transcript.
tolvik::CallRow* callLogThreeCard(QWidget* window, const QString& callId)
{
    if (!window)
        return nullptr;
    for (tolvik::CallRow* card : window->findChildren<tolvik::CallRow*>())
        if (card->isVisible() && tolvik::callFactsOf(card->inputs().message).sessionId == callId)
            return card;
    return nullptr;
}

// The card reads the call as completed, with its length in its status line; the length, else none.
std::optional<qint64> callLogThreeCardLength(QWidget* window, const QString& callId)
{
    tolvik::CallRow* card = callLogThreeCard(window, callId);
    if (!card)
        return std::nullopt;
    const tolvik::CallFacts facts = tolvik::callFactsOf(card->inputs().message);
    if (card->inputs().message.callStatus != tolvik::CallStatus::completed || !facts.durationSeconds || *facts.durationSeconds < 1)
        return std::nullopt;
    const QStringList meta = tolvik::callRowThreadInputs(card->inputs()).meta;
    if (meta.isEmpty() || !meta.first().startsWith(tolvik::formatCallLength(*facts.durationSeconds)))
        return std::nullopt;
    return facts.durationSeconds;
}

// The demo user's ring is up: its card in the window, or the ring window over other apps.
bool callLogThreeRingShown(QWidget* window)
{
    if (window) {
        for (auto* card : window->findChildren<tolvik::IncomingCallScreen*>())
            if (card->isVisible())
                return true;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* ring = qobject_cast<tolvik::CallRingWindow*>(top);
        if (ring && ring->isVisible())
            return true;
    }
    return false;
}

tolvik::ChatListLensRow* callLogThreeLensRow(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("chat-lens-row")))
        if (auto* row = dynamic_cast<tolvik::ChatListLensRow*>(widget); row && row->isVisible())
            return row;
    return nullptr;
}

// The sidebar's pill of `lens`, as a person clicks it.
QWidget* callLogThreePill(QWidget* window, tolvik::ChatListLens lens)
{
    tolvik::ChatListLensRow* row = callLogThreeLensRow(window);
    const qsizetype index = row ? row->lenses().indexOf(lens) : -1;
    QWidget* cell = index >= 0 ? row->pills()->pillCell(int(index)) : nullptr;
    return cell && cell->isVisible() ? cell : nullptr;
}

tolvik::CallHistoryLens* callLogThreeLens(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>(QStringLiteral("call-history-lens")))
        if (auto* lens = dynamic_cast<tolvik::CallHistoryLens*>(widget); lens && lens->isVisible())
            return lens;
    return nullptr;
}

// The Calls lens's row of `callId` (its history entry's id or session), reading `tone`.
tolvik::CallListRow* callLogThreeLogRow(QWidget* window, const QStringList& keys, std::optional<tolvik::CallListTone> tone)
{
    tolvik::CallHistoryLens* lens = callLogThreeLens(window);
    if (!lens)
        return nullptr;
    for (const QString& key : keys) {
        auto* row = dynamic_cast<tolvik::CallListRow*>(lens->list()->rowForKey(QStringLiteral("call-history-") + key));
        if (row && row->isVisible() && (!tone || row->view().tile.tone == *tone))
            return row;
    }
    return nullptr;
}

// The keys the lens gives the call's row: its history entry's id (the session's pk) and its id.
QStringList callLogThreeKeys(TourContext& context, const QString& callId)
{
    const tolvik::Json call = context.backend->store().metaJson(QStringLiteral("call:") + callId, tolvik::Json());
    QStringList keys{callId};
    if (call.is_object() && call["answer"].is_object())
        keys.prepend(QString::fromStdString(call["answer"].value("pk", std::string())));
    return keys;
}

// The call is in each of `emails`' logs as over (as `status` when given); false, having said whose
// log lacked it.
QCoro::Task<bool> callLogThreeInLogs(TourContext& context, QString journey, QString capture, QString callId,
                                     QStringList emails, std::string status)
{
    for (const QString& email : emails) {
        std::optional<tolvik::Json> row;
        QElapsedTimer waited;
        waited.start();
        // The stand-in settles the call a moment after the last one left.
        while (waited.elapsed() < kCallLogThreeStepCapMs) {
            auto reading = tourCallLogged(context, email, callId);
            row = co_await std::move(reading);
            if (row && row->value("status", std::string()) == status)
                break;
            auto rest = tourWaitUntil([] { return false; }, 250);
            co_await std::move(rest);
        }
        if (!row || row->value("status", std::string()) != status)
            co_return tourFail(context, journey, capture,
                               QStringLiteral("%1's call log %2").arg(email, row ? QStringLiteral("reads %1 as \"%2\", not \"%3\"")
                                                                                    .arg(callId, QString::fromStdString(row->value("status", std::string())),
                                                                                         QString::fromStdString(status))
                                                                                 : QStringLiteral("lacks ") + callId));
    }
    co_return true;
}

// The lens of the conversations: Inbox where the sidebar splits them, else Chats.
tolvik::ChatListLens callLogThreeConversations(QWidget* window)
{
    tolvik::ChatListLensRow* row = callLogThreeLensRow(window);
    return row && row->lenses().contains(tolvik::ChatListLens::inbox) ? tolvik::ChatListLens::inbox : tolvik::ChatListLens::chats;
}

// Clicks the sidebar's pill of `lens`; false, having said why, when it has none.
bool callLogThreeClickPill(TourContext& context, const QString& journey, const QString& capture, tolvik::ChatListLens lens)
{
    QWidget* pill = callLogThreePill(context.application->mainWindow(), lens);
    if (!pill)
        return tourFail(context, journey, capture, QStringLiteral("the sidebar shows no pill for that lens"));
    tourCallClick(pill);
    tourRestPointer();
    return true;
}

// The demo user's Calls lens, opened by its pill, lists the call; back to Chats after.
QCoro::Task<bool> callLogThreeDemoLog(TourContext& context, QString journey, QString capture, QString callId,
                                      std::optional<tolvik::CallListTone> tone)
{
    if (!callLogThreeClickPill(context, journey, capture, tolvik::ChatListLens::calls))
        co_return false;
    QPointer<QWidget> shell(context.application->mainWindow());
    const QStringList keys = callLogThreeKeys(context, callId);
    auto listed = tourCaptureWhen(
        context, journey, capture, [shell, keys, tone] { return callLogThreeLogRow(shell, keys, tone) != nullptr; },
        QStringLiteral("the demo user's Calls lens does not list ") + callId);
    if (!co_await std::move(listed))
        co_return false;
    co_return callLogThreeClickPill(context, journey, capture + QStringLiteral("-back"), callLogThreeConversations(context.application->mainWindow()));
}

// Places a call from the shown room's header once it offers one; the call's page, else none.
QCoro::Task<QPointer<tolvik::CallPage>> callLogThreePlace(TourContext& context, QString journey, QString capture)
{
    QPointer<QWidget> shell(context.application->mainWindow());
    auto ready = tourWaitUntil([shell] {
        auto* button = qobject_cast<tolvik::AppInteraction*>(shell ? tourVisibleChild(shell, QStringLiteral("chat_header_call")) : nullptr);
        return button && button->interactionEnabled() && !tourCallPage(shell);
    }, kCallLogThreeStepCapMs);
    if (!co_await std::move(ready)) {
        tourFail(context, journey, capture, QStringLiteral("the room's header offers no call (still \"already on a call\"?)"));
        co_return QPointer<tolvik::CallPage>();
    }
    tourCallClick(tourVisibleChild(shell, QStringLiteral("chat_header_call")));
    auto placed = tourWaitUntil(
        [shell] { return tourCallPage(shell) && !tourCallPage(shell)->state().record().sessionId.isEmpty(); },
        kCallLogThreeStepCapMs);
    if (!co_await std::move(placed)) {
        tourFail(context, journey, capture, QStringLiteral("the call button placed no call"));
        co_return QPointer<tolvik::CallPage>();
    }
    co_return QPointer<tolvik::CallPage>(tourCallPage(shell));
}

// Every one of `identities` has a tile on the page.
bool callLogThreeShows(const QPointer<tolvik::CallPage>& page, const QStringList& identities)
{
    if (!page)
        return false;
    QStringList shown;
    for (tolvik::CallTile* tile : page->view()->cards()->tiles())
        if (tile->isVisible())
            shown.append(tile->inputs().person.identity);
    for (const QString& identity : identities)
        if (!shown.contains(identity))
            return false;
    return true;
}

// The demo user leaves from the page after the call has run a while; the guests leave after and the
// stand-in ends it.
QCoro::Task<bool> callLogThreeHangUp(TourContext& context, QString journey, QString capture, QPointer<tolvik::CallPage> page,
                                     QString callId, std::vector<std::pair<std::unique_ptr<TourCallGuest>, QString>> guests)
{
    QElapsedTimer held;
    held.start();
    auto holding = tourWaitUntil([&held] { return held.elapsed() >= kCallLogThreeHoldMs; }, kCallLogThreeStepCapMs);
    co_await std::move(holding);
    if (page)
        tourCallClick(page->view()->leaveButton());
    auto closed = tourWaitUntil([page] { return page.isNull() || !page->isVisible(); }, kCallLogThreeStepCapMs);
    const bool pageClosed = co_await std::move(closed);
    for (auto& [guest, email] : guests) {
        auto leaving = tourCallGuestLeaves(context, std::move(guest), callId, email);
        co_await std::move(leaving);
    }
    if (!pageClosed)
        co_return tourFail(context, journey, capture, QStringLiteral("Leave did not close the call page"));
    auto over = tourWaitUntil([&context, callId] { return callLogThreeStatus(context, callId) == "ended"; },
                              kCallLogThreeStepCapMs);
    if (!co_await std::move(over))
        co_return tourFail(context, journey, capture,
                           QStringLiteral("the stand-in never ended %1 (\"%2\")")
                               .arg(callId, QString::fromStdString(callLogThreeStatus(context, callId))));
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyCallLogThree(TourContext& context)
{
    const QString journey = QStringLiteral("call-log-three");
    if (!context.backend || !context.appHeard) {
        tourPrint(QStringLiteral("   call-log-three: this tour has no call media; nothing to walk"));
        co_return true;
    }
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    const QString adaEmail = QString::fromLatin1(kTourCallGuestEmail);
    const QString noorEmail = QString::fromLatin1(kTourCallThirdEmail);
    const std::optional<tolvik::devbackend::UserRecord> ada = context.backend->store().userByEmail(adaEmail);
    const std::optional<tolvik::devbackend::UserRecord> noor = context.backend->store().userByEmail(noorEmail);
    if (!user || !ada || !noor)
        co_return tourFail(context, journey, QStringLiteral("call-log-three-start"),
                           QStringLiteral("nobody is signed in, or the demo seed lacks Ada or Noor"));
    std::optional<tolvik::devbackend::RoomRecord> direct;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id))
        if (room.type == QLatin1String("direct") && context.backend->store().participants(room.id).contains(ada->id))
            direct = room;
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!direct || !general)
        co_return tourFail(context, journey, QStringLiteral("call-log-three-start"),
                           QStringLiteral("the demo user has no direct room with Ada, or no General"));
    // The sidebar offers its Calls lens while the workspace's calendar, which takes the calls when on,
    // is off (the demo has every module on): turned off as Settings > Modules does.
    for (const QString& team : {direct->teamId, general->teamId})
        if (!team.isEmpty())
            co_await state->read(tolvik::myTeamsProvider).setModule(team, tolvik::WorkspaceModule::calendar, false);

    // 1. The demo user calls Ada, she answers; the card reads the call's length for both.
    auto opened = tourOpenRoom(context, direct->id, direct->teamId, QStringLiteral("call-log-three-direct"));
    if (!co_await std::move(opened))
        co_return false;
    auto placing = callLogThreePlace(context, journey, QStringLiteral("call-log-three-answered"));
    QPointer<tolvik::CallPage> page = co_await std::move(placing);
    if (!page)
        co_return false;
    const QString answered = page->state().record().sessionId;
    auto rung = tourWaitUntil([&context, adaId = ada->id, answered] { return callLogThreeRung(context, adaId, answered); },
                              kCallLogThreeStepCapMs);
    if (!co_await std::move(rung))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-answered"), QStringLiteral("Ada was never rung"));
    auto adaJoins = tourCallGuestJoins(context, answered, false);
    std::unique_ptr<TourCallGuest> adaGuest = co_await std::move(adaJoins);
    if (!adaGuest)
        co_return tourFail(context, journey, QStringLiteral("call-log-three-answered"), QStringLiteral("Ada could not answer"));
    const QString adaIdentity = adaGuest->identity;
    auto together = tourCaptureWhen(
        context, journey, QStringLiteral("call-log-three-answered"),
        [page, adaIdentity] { return callLogThreeShows(page, {adaIdentity}); },
        QStringLiteral("Ada never showed on the demo user's call page"));
    if (!co_await std::move(together))
        co_return false;
    std::vector<std::pair<std::unique_ptr<TourCallGuest>, QString>> pair;
    pair.emplace_back(std::move(adaGuest), adaEmail);
    auto hangingUp = callLogThreeHangUp(context, journey, QStringLiteral("call-log-three-answered-end"), page, answered,
                                        std::move(pair));
    if (!co_await std::move(hangingUp))
        co_return false;
    QPointer<QWidget> shell(context.application->mainWindow());
    auto carded = tourCaptureWhen(
        context, journey, QStringLiteral("call-log-three-answered-card"),
        [shell, answered] { return callLogThreeCardLength(shell, answered).has_value(); },
        QStringLiteral("the demo user's card of the answered call does not read completed with its length"));
    if (!co_await std::move(carded)) {
        if (tolvik::CallRow* card = callLogThreeCard(shell, answered))
            tourPrint(QStringLiteral("   the card reads \"%1\"")
                          .arg(tolvik::callRowThreadInputs(card->inputs()).meta.join(QStringLiteral(" | "))));
        co_return false;
    }
    const qint64 length = *callLogThreeCardLength(shell, answered);
    auto adaCarded = tourWaitUntil(
        [&context, adaId = ada->id, answered, length] {
            const std::optional<tolvik::Json> sent = callLogThreeCardSent(context, adaId, answered);
            return sent && sent->value("call_status", std::string()) == "completed"
                && sent->value("call_duration", tolvik::Json()).is_number_integer()
                && sent->value("call_duration", tolvik::Json()).get<qint64>() == length;
        },
        kCallLogThreeStepCapMs);
    if (!co_await std::move(adaCarded))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-answered-ada-card"),
                           QStringLiteral("Ada's client was not sent the card as completed, %1 s long").arg(length));
    tourPrint(QStringLiteral("   the answered call's card reads %1 for both").arg(tolvik::formatCallLength(length)));
    // The call is over on this device: the same header offers the next call, not "already on a call".
    auto offered = tourWaitUntil([shell] {
        auto* button = qobject_cast<tolvik::AppInteraction*>(shell ? tourVisibleChild(shell, QStringLiteral("chat_header_call")) : nullptr);
        return button && button->interactionEnabled();
    }, kCallLogThreeStepCapMs);
    if (!co_await std::move(offered))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-answered-again"),
                           QStringLiteral("after the call ended the room's header still says \"already on a call\""));
    auto demoLogged = callLogThreeDemoLog(context, journey, QStringLiteral("call-log-three-answered-log"), answered,
                                          tolvik::CallListTone::plain);
    if (!co_await std::move(demoLogged))
        co_return false;
    auto adaLogged = callLogThreeInLogs(context, journey, QStringLiteral("call-log-three-answered-logs"), answered,
                                        {adaEmail}, "ended");
    if (!co_await std::move(adaLogged))
        co_return false;

    // 2. Three people: the demo user calls General, Ada and Noor answer.
    auto openedGeneral = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("call-log-three-general"));
    if (!co_await std::move(openedGeneral))
        co_return false;
    auto placingGroup = callLogThreePlace(context, journey, QStringLiteral("call-log-three-group"));
    QPointer<tolvik::CallPage> groupPage = co_await std::move(placingGroup);
    if (!groupPage)
        co_return false;
    const QString group = groupPage->state().record().sessionId;
    auto groupRung = tourWaitUntil(
        [&context, adaId = ada->id, noorId = noor->id, group] {
            return callLogThreeRung(context, adaId, group) && callLogThreeRung(context, noorId, group);
        },
        kCallLogThreeStepCapMs);
    if (!co_await std::move(groupRung))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-group"), QStringLiteral("Ada and Noor were not both rung"));
    auto adaJoinsGroup = tourCallGuestJoins(context, group, false);
    std::unique_ptr<TourCallGuest> adaInGroup = co_await std::move(adaJoinsGroup);
    auto noorJoinsGroup = tourCallGuestJoins(context, group, false, {}, noorEmail);
    std::unique_ptr<TourCallGuest> noorInGroup = co_await std::move(noorJoinsGroup);
    if (!adaInGroup || !noorInGroup)
        co_return tourFail(context, journey, QStringLiteral("call-log-three-group"), QStringLiteral("Ada or Noor could not answer"));
    const QStringList identities{adaInGroup->identity, noorInGroup->identity};
    auto three = tourCaptureWhen(
        context, journey, QStringLiteral("call-log-three-group"),
        [groupPage, identities] { return callLogThreeShows(groupPage, identities); },
        QStringLiteral("the call page never showed the three people"));
    if (!co_await std::move(three))
        co_return false;
    std::vector<std::pair<std::unique_ptr<TourCallGuest>, QString>> guests;
    guests.emplace_back(std::move(adaInGroup), adaEmail);
    guests.emplace_back(std::move(noorInGroup), noorEmail);
    auto groupOver = callLogThreeHangUp(context, journey, QStringLiteral("call-log-three-group-end"), groupPage, group,
                                        std::move(guests));
    if (!co_await std::move(groupOver))
        co_return false;
    auto groupDemoLogged = callLogThreeDemoLog(context, journey, QStringLiteral("call-log-three-group-log"), group,
                                               tolvik::CallListTone::plain);
    if (!co_await std::move(groupDemoLogged))
        co_return false;
    auto groupLogged = callLogThreeInLogs(context, journey, QStringLiteral("call-log-three-group-logs"), group,
                                          {adaEmail, noorEmail}, "ended");
    if (!co_await std::move(groupLogged))
        co_return false;

    // 3. Ada rings the demo user, who is in General and does not answer: the ring is missed, with
    // no wait for its expiry.
    tolvik::AccountSession* session = tolvik::sessionOf(*state);
    if (!session)
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed"), QStringLiteral("nobody is signed in"));
    tolvik::MissedCallBadgeTracker& missedCalls = tolvik::accountNotificationsOf(*session).missedCalls();
    const QString adaToken = context.backend->signIn(ada->id);
    tolvik::CallsV2Client adaCalls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                    [] { return tolvik::AppConstants::backendUrl(); }});
    const QString missed = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto created = adaCalls.create(adaToken, missed, {user->id}, direct->id, QStringLiteral("voice"));
    if (!co_await std::move(created))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed"), QStringLiteral("the stand-in made no call for Ada"));
    auto ringing = adaCalls.ring(adaToken, missed, QStringList{user->id});
    if (!co_await std::move(ringing))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed"), QStringLiteral("the stand-in rang nobody"));
    auto ringShown = tourWaitUntil([shell] { return callLogThreeRingShown(shell); }, kCallLogThreeStepCapMs);
    if (!co_await std::move(ringShown))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed-ring"), QStringLiteral("the demo user's app showed no ring"));
    // Ada gives up before anyone answers: the call is cancelled, and missed by the demo user.
    auto cancelling = adaCalls.cancel(adaToken, missed);
    if (!co_await std::move(cancelling))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed-ring"), QStringLiteral("Ada's cancel was refused"));
    auto badged = tourWaitUntil(
        [shell, &missedCalls] {
            tolvik::ChatListLensRow* row = callLogThreeLensRow(shell);
            QWidget* pill = callLogThreePill(shell, tolvik::ChatListLens::calls);
            return missedCalls.unseenCount() > 0 && row && row->counts().missedCalls > 0 && pill
                && tourVisibleChild(pill, QStringLiteral("chat-lens-badge")) != nullptr && !callLogThreeRingShown(shell);
        },
        kCallLogThreeStepCapMs);
    if (!co_await std::move(badged))
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed-badge"),
                           QStringLiteral("the ring did not stop with the Calls pill's missed-call badge (%1 unseen)")
                               .arg(missedCalls.unseenCount()));
    tourCapture(context, QStringLiteral("call-log-three-missed-badge"), QStringLiteral("the Calls pill with its missed-call badge"));
    if (callLogThreeStatus(context, missed) != "cancelled")
        co_return tourFail(context, journey, QStringLiteral("call-log-three-missed-end"),
                           QStringLiteral("the stand-in left the cancelled call \"%1\"")
                               .arg(QString::fromStdString(callLogThreeStatus(context, missed))));
    if (!callLogThreeClickPill(context, journey, QStringLiteral("call-log-three-missed-log"), tolvik::ChatListLens::calls))
        co_return false;
    const QStringList missedKeys = callLogThreeKeys(context, missed);
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("call-log-three-missed-log"),
        [shell, missedKeys, &missedCalls] {
            return callLogThreeLogRow(shell, missedKeys, tolvik::CallListTone::missed) != nullptr && missedCalls.unseenCount() == 0;
        },
        QStringLiteral("the badge's Calls lens does not show the missed call as missed, with the badge cleared"));
    if (!co_await std::move(listed))
        co_return false;
    co_return callLogThreeClickPill(context, journey, QStringLiteral("call-log-three-missed-back"), callLogThreeConversations(context.application->mainWindow()));
}

#else

QCoro::Task<bool> journeyCallLogThree(TourContext&)
{
    tourPrint(QStringLiteral("   call-log-three: this tour has no call media; nothing to walk"));
    co_return true;
}

#endif
