// Direct calls as the caller sees them end: the demo user calls Ada from their direct room's header;
// she declines, and the page says she rejected the call; a second call nobody answers is missed,
// and the page says "No answer". Each ends as one call message in the room with its outcome, in the
// demo user's and in Ada's history.
#include "journeys.h"
#include "call_journey_kit.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_views.h"
#include "providers/state/state_container.h"
#include "services/calls/calls_v2_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "utils/time/clock.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>

namespace {

constexpr auto kCallOutcomesCallee = "ada@tolvik.local";
constexpr int kCallOutcomesStepCapMs = 15000;
// Long enough for the page to be up and rung, short enough for the journey's budget.
constexpr int kCallOutcomesRingExpiryMs = 4000;

std::string callOutcomesStatus(TourContext& context, const QString& callId)
{
    const std::optional<QString> stored = context.backend->store().meta(QStringLiteral("call:") + callId);
    const tolvik::Json call = stored ? tolvik::Json::parse(stored->toStdString(), nullptr, false) : tolvik::Json();
    return call.is_object() ? call.value("status", std::string()) : std::string();
}

bool callOutcomesRung(TourContext& context, const QString& userId, const QString& callId)
{
    for (const auto& [id, entry] : context.backend->store().inboxAfter(userId, 0, 0, 100000)) {
        if (entry.value("type", std::string()) == "calls.ring"
            && entry.value("data", tolvik::Json::object()).value("call_id", std::string()) == callId.toStdString())
            return true;
    }
    return false;
}

// The headline the caller's page shows for its call's outcome; empty while it shows none.
QString callOutcomesHeadline(const QPointer<tolvik::CallPage>& page)
{
    if (!page || !page->isVisible() || !page->state().record().outcome)
        return {};
    return tolvik::callOutcomeHeadline(*page->state().record().outcome);
}

// The outcome the call's message in its room reads ("declined", "missed", "completed"); empty
// while the call has no message.
std::string callOutcomesCard(TourContext& context, const QString& callId)
{
    const std::optional<QString> messageId = context.backend->store().meta(QStringLiteral("call_message:") + callId);
    const std::optional<tolvik::Json> row = messageId ? context.backend->store().messageById(*messageId) : std::nullopt;
    return row && row->is_object() ? row->value("call_status", std::string()) : std::string();
}

// The call is over on the stand-in as `status` and its message in the room reads `card`.
QCoro::Task<bool> callOutcomesSettled(TourContext& context, QString journey, QString callId, std::string status,
                                      std::string card)
{
    auto settled = tourWaitUntil([&context, callId, status, card] {
        return callOutcomesStatus(context, callId) == status && callOutcomesCard(context, callId) == card;
    }, kCallOutcomesStepCapMs);
    if (co_await std::move(settled))
        co_return true;
    co_return tourFail(context, journey, QStringLiteral("call-outcomes-settled"),
                       QStringLiteral("%1 is \"%2\" on the stand-in with a message reading \"%3\", not \"%4\" and \"%5\"")
                           .arg(callId, QString::fromStdString(callOutcomesStatus(context, callId)),
                                QString::fromStdString(callOutcomesCard(context, callId)), QString::fromStdString(status),
                                QString::fromStdString(card)));
}

// Places a call from the room's header; its id once the stand-in rang the callee, else empty.
QCoro::Task<QString> callOutcomesPlace(TourContext& context, QString journey, QString calleeId, QString capture)
{
    QWidget* window = context.application->mainWindow();
    QPointer<QWidget> shell(window);
    // The header takes a call again once the last one is released on this device: until then its
    // button is shown but takes no tap (the control's own enabled state, not the widget's).
    auto ready = tourWaitUntil([shell] {
        auto* button = qobject_cast<tolvik::AppInteraction*>(
            shell ? tourVisibleChild(shell, QStringLiteral("chat_header_call")) : nullptr);
        return button && button->interactionEnabled() && !tourCallPage(shell);
    }, kCallOutcomesStepCapMs);
    if (!co_await std::move(ready)) {
        tourFail(context, journey, capture, QStringLiteral("the direct room's header offers no call"));
        co_return QString();
    }
    tourCallClick(tourVisibleChild(window, QStringLiteral("chat_header_call")));
    auto placed = tourWaitUntil(
        [shell] { return tourCallPage(shell) && !tourCallPage(shell)->state().record().sessionId.isEmpty(); },
        kCallOutcomesStepCapMs);
    if (!co_await std::move(placed)) {
        tourFail(context, journey, capture, QStringLiteral("the call button placed no call"));
        co_return QString();
    }
    const QString callId = tourCallPage(shell)->state().record().sessionId;
    auto rung = tourWaitUntil([&context, calleeId, callId] { return callOutcomesRung(context, calleeId, callId); },
                              kCallOutcomesStepCapMs);
    if (!co_await std::move(rung)) {
        tourFail(context, journey, capture, QStringLiteral("Ada was never rung for %1").arg(callId));
        co_return QString();
    }
    co_return callId;
}

// The page shows `headline` for the call, then is closed from its outcome.
QCoro::Task<bool> callOutcomesShown(TourContext& context, QString journey, QString capture, QString headline)
{
    QPointer<tolvik::CallPage> page(tourCallPage(context.application->mainWindow()));
    auto told = tourCaptureWhen(
        context, journey, capture, [page, headline] { return callOutcomesHeadline(page).endsWith(headline); },
        QStringLiteral("the caller's page never said \"%1\"").arg(headline));
    if (!co_await std::move(told)) {
        if (page)
            tourPrint(QStringLiteral("   the page shows \"%1\"").arg(callOutcomesHeadline(page)));
        co_return false;
    }
    page->state().callViews().endCall();
    auto closed = tourWaitUntil([page] { return page.isNull() || !page->isVisible(); }, kCallOutcomesStepCapMs);
    if (!co_await std::move(closed))
        co_return tourFail(context, journey, capture + QStringLiteral("-closed"),
                           QStringLiteral("the outcome's end did not close the page"));
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyCallOutcomes(TourContext& context)
{
    const QString journey = QStringLiteral("call-outcomes");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    if (!user || !context.backend)
        co_return tourFail(context, journey, QStringLiteral("call-outcomes-start"), QStringLiteral("nobody is signed in"));
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend->store().userByEmail(QString::fromLatin1(kCallOutcomesCallee));
    if (!ada)
        co_return tourFail(context, journey, QStringLiteral("call-outcomes-start"), QStringLiteral("the demo seed has no Ada"));
    std::optional<tolvik::devbackend::RoomRecord> direct;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id))
        if (room.type == QLatin1String("direct") && context.backend->store().participants(room.id).contains(ada->id))
            direct = room;
    if (!direct)
        co_return tourFail(context, journey, QStringLiteral("call-outcomes-start"),
                           QStringLiteral("the demo user has no direct room with Ada"));
    auto opened = tourOpenRoom(context, direct->id, direct->teamId, QStringLiteral("call-outcomes-room"));
    if (!co_await std::move(opened))
        co_return false;
    const QString adaToken = context.backend->signIn(ada->id);
    tolvik::CallsV2Client adaCalls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                    [] { return tolvik::AppConstants::backendUrl(); }});

    // 1. Ada declines: the caller is told she rejected the call.
    auto placing = callOutcomesPlace(context, journey, ada->id, QStringLiteral("call-outcomes-declined"));
    const QString declined = co_await std::move(placing);
    if (declined.isEmpty())
        co_return false;
    auto declining = adaCalls.decline(adaToken, declined, std::nullopt);
    if (!co_await std::move(declining))
        co_return tourFail(context, journey, QStringLiteral("call-outcomes-declined"), QStringLiteral("Ada's decline was refused"));
    auto toldDeclined = callOutcomesShown(context, journey, QStringLiteral("call-outcomes-declined"),
                                          QStringLiteral(" rejected the call"));
    if (!co_await std::move(toldDeclined))
        co_return false;
    auto declinedSettled = callOutcomesSettled(context, journey, declined, "declined", "declined");
    if (!co_await std::move(declinedSettled))
        co_return false;

    // 2. Nobody answers: the ring expires and the caller is told "No answer". The same header
    // places it, once it follows the declined call's end on this device.
    const int expiry = context.backend->settings().ringExpiryMs;
    context.backend->setRingExpiryMs(kCallOutcomesRingExpiryMs);
    auto placingAgain = callOutcomesPlace(context, journey, ada->id, QStringLiteral("call-outcomes-missed"));
    const QString missed = co_await std::move(placingAgain);
    context.backend->setRingExpiryMs(expiry);
    if (missed.isEmpty())
        co_return false;
    auto toldMissed = callOutcomesShown(context, journey, QStringLiteral("call-outcomes-missed"), QStringLiteral("No answer"));
    if (!co_await std::move(toldMissed))
        co_return false;

    auto missedSettled = callOutcomesSettled(context, journey, missed, "missed", "missed");
    if (!co_await std::move(missedSettled))
        co_return false;
    tourCapture(context, QStringLiteral("call-outcomes-room-after"), QStringLiteral("the direct room with its two call cards"));
    co_return true;
}
