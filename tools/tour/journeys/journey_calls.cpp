// A call placed from General's header: the call page over the window; where the tour has real
// media, Ada answers with her camera (a test pattern) through the forwarding stand-in and her
// video shows in her card. Then the people panel opened from the dock and closed by Escape, the
// page minimised to its pill, then left from the pill.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/calls/call_page.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_page_pill.h"
#include "widgets/calls/call_side_panel.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/ui/controls/app_button.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "core/calls/call_video_source.h"
#include "dev_backend.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/calls_v2_client.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "core/config/app_constants.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_video_mount.h"

#include <memory>
#endif

#include <QPointer>
#include <QTest>

namespace {

constexpr int kJourneyCallsCapMs = 10000;

tolvik::CallPage* journeyCallsPage(QWidget* window)
{
    return qobject_cast<tolvik::CallPage*>(tourVisibleChild(window, QStringLiteral("callPage")));
}

tolvik::CallPagePill* journeyCallsPill(QWidget* window)
{
    return qobject_cast<tolvik::CallPagePill*>(tourVisibleChild(window, QStringLiteral("callPagePill")));
}

void journeyCallsClick(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
constexpr auto kJourneyCallsGuestEmail = "ada@tolvik.local";
constexpr int kJourneyCallsVideoCapMs = 30000;

// Ada in the call: her own media client, its camera a test pattern, and her engine.
struct JourneyCallsGuest
{
    QString identity;
    std::unique_ptr<tolvik::GstLiveKitClient> client;
    std::unique_ptr<tolvik::CallMediaEngine> engine;
};

tolvik::CallVideoMount* journeyCallsGuestMount(QPointer<tolvik::CallPage> page, const QString& identity)
{
    if (!page)
        return nullptr;
    tolvik::CallVideoMount* mount = page->view()->cards()->mount(identity, false);
    return mount && mount->source() && mount->source()->hasFrame() && mount->framesPainted() > 0 ? mount : nullptr;
}

// Ada accepts the call the page placed and joins its media with her camera on; none when the
// stand-in would not let her in.
QCoro::Task<std::unique_ptr<JourneyCallsGuest>> journeyCallsGuestJoins(TourContext& context, QString callId)
{
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend->store().userByEmail(QString::fromLatin1(kJourneyCallsGuestEmail));
    if (!ada || callId.isEmpty())
        co_return std::unique_ptr<JourneyCallsGuest>();
    const QString token = context.backend->signIn(ada->id);
    tolvik::CallsV2Client calls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                 [] { return tolvik::AppConstants::backendUrl(); }});
    auto accepting = calls.accept(token, QStringLiteral("tour"), callId);
    const std::optional<tolvik::Json> answer = co_await std::move(accepting);
    const std::optional<tolvik::CallMediaCredentials> media = answer && answer->is_object()
        ? tolvik::CallMediaCredentials::tryParse(answer->value("media", tolvik::Json()))
        : std::nullopt;
    if (!media)
        co_return std::unique_ptr<JourneyCallsGuest>();
    auto guest = std::make_unique<JourneyCallsGuest>();
    guest->identity = media->identity;
    tolvik::GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=silence");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    options.audioSink = QStringLiteral("fakesink");
    options.voiceProcessing = false;
    guest->client = std::make_unique<tolvik::GstLiveKitClient>(std::move(options));
    tolvik::CallMediaEngine::Deps deps{*guest->client, tolvik::Scheduler::instance(), tolvik::Clock::instance(), {}, {}};
    guest->engine = std::make_unique<tolvik::CallMediaEngine>(callId, *media, tolvik::CallMediaRefresh{}, std::move(deps));
    auto joining = guest->engine->join(true, true);
    try {
        co_await std::move(joining);
    } catch (const std::exception& error) {
        tourPrintError(QStringLiteral("calls: Ada could not join the media: ") + QString::fromUtf8(error.what()));
        co_return std::unique_ptr<JourneyCallsGuest>();
    }
    co_return std::move(guest);
}

QCoro::Task<void> journeyCallsGuestLeaves(std::unique_ptr<JourneyCallsGuest> guest)
{
    if (!guest)
        co_return;
    auto leaving = guest->engine->leave();
    co_await std::move(leaving);
}
#endif

} // namespace

QCoro::Task<bool> journeyCalls(TourContext& context)
{
    const QString journey = QStringLiteral("calls");
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("calls-general"));
    if (!co_await std::move(opened))
        co_return false;
    QWidget* window = context.application->mainWindow();

    QWidget* call = tourVisibleChild(window, QStringLiteral("chat_header_call"));
    if (!call)
        co_return tourFail(context, journey, QStringLiteral("calls-no-button"), QStringLiteral("General's header offers no call"));
    journeyCallsClick(call);
    auto shown = tourCaptureWhen(context, journey, QStringLiteral("calls-page"),
                                 [window] { return journeyCallsPage(window) != nullptr; },
                                 QStringLiteral("the call page did not cover the window"));
    if (!co_await std::move(shown))
        co_return false;

    QPointer<tolvik::CallPage> page(journeyCallsPage(window));
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    std::unique_ptr<JourneyCallsGuest> guest;
    if (context.backend) {
        auto placed = tourWaitUntil([page] { return page && !page->state().record().sessionId.isEmpty(); },
                                    kJourneyCallsCapMs);
        if (!co_await std::move(placed))
            co_return tourFail(context, journey, QStringLiteral("calls-no-session"), QStringLiteral("the call was never placed"));
        auto joining = journeyCallsGuestJoins(context, page->state().record().sessionId);
        guest = co_await std::move(joining);
        if (!guest)
            co_return tourFail(context, journey, QStringLiteral("calls-guest"), QStringLiteral("Ada could not join the call"));
        const QString identity = guest->identity;
        auto video = tourCaptureWhen(
            context, journey, QStringLiteral("calls-video"),
            [page, identity] { return journeyCallsGuestMount(page, identity) != nullptr; },
            QStringLiteral("Ada's camera never showed in her card"));
        if (!co_await std::move(video))
            co_return false;
        if (!page)
            co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    }
#endif
    journeyCallsClick(page->view()->controls()->peopleButton());
    auto people = tourCaptureWhen(
        context, journey, QStringLiteral("calls-people"),
        [page] { return page && page->sidePanel() && page->sidePanel()->isVisible(); },
        QStringLiteral("the dock's people button opened no panel beside the call"));
    if (!co_await std::move(people))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    QTest::keyClick(page, Qt::Key_Escape);
    auto closed = tourCaptureWhen(
        context, journey, QStringLiteral("calls-people-closed"),
        [page] { return page && page->sidePanel() == nullptr && page->isVisible(); },
        QStringLiteral("Escape did not close the people panel first"));
    if (!co_await std::move(closed))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));

    journeyCallsClick(page->view()->minimizeButton());
    auto minimized = tourCaptureWhen(
        context, journey, QStringLiteral("calls-minimized"),
        [window] { return journeyCallsPill(window) != nullptr && journeyCallsPage(window) == nullptr; },
        QStringLiteral("minimising did not leave the pill over the room"));
    if (!co_await std::move(minimized))
        co_return false;

    tolvik::CallPagePill* pill = journeyCallsPill(window);
    journeyCallsClick(pill->endButton());
    auto left = tourCaptureWhen(
        context, journey, QStringLiteral("calls-left"),
        [window, page] { return page.isNull() && journeyCallsPill(window) == nullptr; },
        QStringLiteral("leaving from the pill did not close the call"));
    const bool done = co_await std::move(left);
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    auto guestLeaves = journeyCallsGuestLeaves(std::move(guest));
    co_await std::move(guestLeaves);
#endif
    co_return done;
}
