// What the call journeys share: the call page and its pill as they show, a click, and Ada in a
// call the tour's app placed: she accepts over the stand-in and joins the media with her own
// client, speaking an 880 Hz tone (and, when asked, a camera test pattern), and keeps when she
// first heard the app's side.
#pragma once

#include "../tour_kit.h"

#include "screens/calls/call_page.h"
#include "widgets/calls/pill/minimized_call_bubble.h"

#include <QTest>

inline tolvik::CallPage* tourCallPage(QWidget* window)
{
    return qobject_cast<tolvik::CallPage*>(tourVisibleChild(window, QStringLiteral("callPage")));
}

// The minimised call's bubble inside its movable pill.
inline tolvik::MinimizedCallBubble* tourCallPill(QWidget* window)
{
    return qobject_cast<tolvik::MinimizedCallBubble*>(tourVisibleChild(window, QStringLiteral("minimizedCallBubble")));
}

inline void tourCallClick(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA

#include "core/calls/call_video_source.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "providers/calls/call_page/call_page_state.h"
#include "models/calls/call_reads.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/calls_v2_client.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/calls/dock/call_dock.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QGuiApplication>
#include <QPointer>

#include <memory>

inline constexpr auto kTourCallGuestEmail = "ada@tolvik.local";

struct TourCallGuest
{
    QString identity;
    std::shared_ptr<TourAudioHeard> heard = std::make_shared<TourAudioHeard>();
    std::shared_ptr<TourVoicesHeard> voices = std::make_shared<TourVoicesHeard>();
    // Remote video frames her client decoded, by the track id their stream was named by.
    std::shared_ptr<QHash<QString, quint64>> decodedFrames = std::make_shared<QHash<QString, quint64>>();
    std::unique_ptr<tolvik::GstLiveKitClient> client;
    std::unique_ptr<tolvik::CallMediaEngine> engine;
};

inline constexpr auto kTourCallThirdEmail = "noor@tolvik.local";

// `email`'s own call log, as their client reads it: the entry of `callId`, else none.
inline QCoro::Task<std::optional<tolvik::Json>> tourCallLogged(TourContext& context, QString email, QString callId)
{
    const std::optional<tolvik::devbackend::UserRecord> person = context.backend->store().userByEmail(email);
    if (!person)
        co_return std::nullopt;
    const QString token = context.backend->signIn(person->id);
    tolvik::CallBackendClient client([token]() -> std::optional<QString> { return token; });
    tolvik::CallHistoryPage page;
    try {
        page = co_await client.history(tolvik::CallLensKind::all);
    } catch (const std::exception& error) {
        tourPrintError(QStringLiteral("calls: %1's log could not be read: %2").arg(email, QString::fromUtf8(error.what())));
        co_return std::nullopt;
    }
    for (const tolvik::Json& row : page.calls)
        if (row.is_object() && row.value("session_id", std::string()) == callId.toStdString())
            co_return row;
    co_return std::nullopt;
}

// The guest's own client joins the call's media with the credentials the service handed her,
// speaking an 880 Hz tone (and a test pattern with `camera`); none, having said why, when it could not.
inline QCoro::Task<std::unique_ptr<TourCallGuest>> tourCallGuestMedia(std::unique_ptr<TourCallGuest> guest, QString callId,
                                                                      tolvik::CallMediaCredentials media, bool camera)
{
    guest->identity = media.identity;
    tolvik::GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=880 volume=0.3");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    options.audioSink = QStringLiteral("fakesink");
    options.voiceProcessing = false;
    options.remoteAudioLevel = [heard = guest->heard](double peakDb) { heard->level(peakDb); };
    options.remoteParticipantAudioLevel = [voices = guest->voices](const QString& identity, double peakDb) {
        voices->level(identity, peakDb);
    };
    options.remoteTrackFrame = [decoded = guest->decodedFrames](const QString& trackSid) { ++(*decoded)[trackSid]; };
    guest->client = std::make_unique<tolvik::GstLiveKitClient>(std::move(options));
    tolvik::CallMediaEngine::Deps deps{*guest->client, tolvik::Scheduler::instance(), tolvik::Clock::instance(), {}, {}};
    guest->engine = std::make_unique<tolvik::CallMediaEngine>(callId, media, tolvik::CallMediaRefresh{}, std::move(deps));
    auto joining = guest->engine->join(camera, true);
    try {
        co_await std::move(joining);
    } catch (const std::exception& error) {
        tourPrintError(QStringLiteral("calls: the guest could not join the media: ") + QString::fromUtf8(error.what()));
        co_return std::unique_ptr<TourCallGuest>();
    }
    co_return std::move(guest);
}

// Ada (or the guest of `email`) accepts the call and joins its media; none, having said why, when
// she could not. Her `heard` and `alsoArm` are armed the moment she presses Accept.
inline QCoro::Task<std::unique_ptr<TourCallGuest>> tourCallGuestJoins(TourContext& context, QString callId, bool camera,
                                                                      std::shared_ptr<TourAudioHeard> alsoArm = {},
                                                                      QString email = QString::fromLatin1(kTourCallGuestEmail))
{
    const std::optional<tolvik::devbackend::UserRecord> ada = context.backend->store().userByEmail(email);
    if (!ada || callId.isEmpty())
        co_return std::unique_ptr<TourCallGuest>();
    auto guest = std::make_unique<TourCallGuest>();
    const QString token = context.backend->signIn(ada->id);
    tolvik::CallsV2Client calls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                 [] { return tolvik::AppConstants::backendUrl(); }});
    guest->heard->arm();
    if (alsoArm)
        alsoArm->arm();
    auto accepting = calls.accept(token, QStringLiteral("tour"), callId);
    const std::optional<tolvik::Json> answer = co_await std::move(accepting);
    const std::optional<tolvik::CallMediaCredentials> media = answer && answer->is_object()
        ? tolvik::CallMediaCredentials::tryParse(answer->value("media", tolvik::Json()))
        : std::nullopt;
    if (!media) {
        tourPrintError(QStringLiteral("calls: the stand-in gave Ada no media for ") + callId);
        co_return std::unique_ptr<TourCallGuest>();
    }
    auto joining = tourCallGuestMedia(std::move(guest), callId, *media, camera);
    co_return co_await std::move(joining);
}

// Ada (or the guest of `email`) leaves the media and the call; her client and engine go with her.
inline QCoro::Task<void> tourCallGuestLeaves(TourContext& context, std::unique_ptr<TourCallGuest> guest, QString callId,
                                             QString email = QString::fromLatin1(kTourCallGuestEmail))
{
    if (!guest)
        co_return;
    auto leaving = guest->engine->leave();
    co_await std::move(leaving);
    const std::optional<tolvik::devbackend::UserRecord> ada = context.backend->store().userByEmail(email);
    if (ada && !callId.isEmpty()) {
        tolvik::CallsV2Client calls({tolvik::HttpTransport::instance(), tolvik::Scheduler::instance(),
                                     [] { return tolvik::AppConstants::backendUrl(); }});
        auto left = calls.leave(context.backend->signIn(ada->id), std::nullopt, callId);
        co_await std::move(left);
    }
}

// How many frames of a share the far side must take before it counts as received.
inline constexpr quint64 kTourShareFrames = 5;
inline constexpr int kTourShareCapMs = 20000;

// A screen to share: Qt draws on an X display (the tour's own Xvfb for a journey that shares).
inline bool tourCanShareScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The frames `guest` has taken of someone's screen share, and whose; none while nobody shares.
inline std::optional<std::pair<QString, quint64>> tourCallSharedFrames(TourCallGuest& guest)
{
    const QHash<QString, tolvik::CallMediaPeer> peers = guest.engine->peers();
    for (auto peer = peers.cbegin(); peer != peers.cend(); ++peer) {
        if (!peer->screen)
            continue;
        tolvik::CallVideoSource* view = guest.engine->videoView(peer.key(), true);
        return std::pair<QString, quint64>(peer.key(), view && view->hasFrame() ? view->frames() : 0);
    }
    return std::nullopt;
}

// What the stand-in's forwarder and each guest's own client hold of the call, into the tour's
// log: what a step that waited in vain for someone's media leaves to read.
inline void tourCallMediaDump(TourContext& context, const QList<TourCallGuest*>& guests)
{
    QStringList lines;
    if (context.describeMedia)
        lines << context.describeMedia().split(QLatin1Char('\n'));
    for (TourCallGuest* guest : guests) {
        if (!guest || !guest->engine) {
            lines << QStringLiteral("a guest with no client");
            continue;
        }
        lines << QStringLiteral("%1's client: %2").arg(guest->identity, tolvik::callMediaConnectionName(guest->engine->connection()));
        const QHash<QString, tolvik::CallMediaPeer> peers = guest->engine->peers();
        for (auto peer = peers.cbegin(); peer != peers.cend(); ++peer) {
            QString line = QStringLiteral("  sees %1: microphone %2, camera %3, screen %4")
                               .arg(peer.key(), peer->mic ? QStringLiteral("on") : QStringLiteral("off"),
                                    peer->camera ? QStringLiteral("on") : QStringLiteral("off"),
                                    peer->screen ? QStringLiteral("on") : QStringLiteral("off"));
            for (const bool screen : {false, true}) {
                if (!(screen ? peer->screen : peer->camera))
                    continue;
                const tolvik::CallVideoSource* view = guest->engine->videoView(peer.key(), screen);
                line += QStringLiteral("; %1 view: %2 frames").arg(screen ? QStringLiteral("screen") : QStringLiteral("camera"))
                            .arg(view ? view->frames() : 0);
            }
            lines << line;
        }
        if (guest->decodedFrames->isEmpty())
            lines << QStringLiteral("  decoded no remote video");
        for (auto track = guest->decodedFrames->cbegin(); track != guest->decodedFrames->cend(); ++track)
            lines << QStringLiteral("  decoded %1 frames of track %2")
                         .arg(track.value())
                         .arg(track.key().isEmpty() ? QStringLiteral("(unnamed)") : track.key());
        // Her receiving connection as her client holds it: whether the share's RTP came, was
        // dropped as unnamed, or came to a section with no decoder or another track's name.
        if (guest->client)
            for (const QString& line : guest->client->describeReceiving())
                lines << QStringLiteral("  ") + line;
    }
    for (const QString& line : std::as_const(lines))
        tourLogLine(QStringLiteral("media: ") + line);
}

// The picker's tile of the first screen it lists.
inline tolvik::AppInteraction* tourShareScreenTile(QWidget* window)
{
    QWidget* picker = tourVisibleChild(window, QStringLiteral("screen_share_picker"));
    if (!picker)
        return nullptr;
    for (tolvik::AppInteraction* tile : picker->findChildren<tolvik::AppInteraction*>()) {
        if (tile->isVisible() && tile->accessibleName().startsWith(QLatin1String("Share ")))
            return tile;
    }
    return nullptr;
}

// The demo user shares their first screen as a person does (the dock's "Share screen", the
// picker's first screen) and `guest`'s client takes its frames. Without an X display there is no
// screen to share: it says so and passes.
[[nodiscard]] inline QCoro::Task<bool> tourCallShareScreen(TourContext& context, QString journey,
                                                           QPointer<tolvik::CallPage> page, TourCallGuest* guest)
{
    if (!tourCanShareScreen()) {
        tourPrint(QStringLiteral("   %1: Qt draws on no X display here; no screen to share").arg(journey));
        co_return true;
    }
    if (!page || !guest)
        co_return tourFail(context, journey, journey + QStringLiteral("-share"), QStringLiteral("no call to share in"));
    tolvik::CallControlButton* share = page->view()->dock()->control(tolvik::DockControlId::screenShare);
    if (!share)
        co_return tourFail(context, journey, journey + QStringLiteral("-share"), QStringLiteral("the dock offers no screen share"));
    QPointer<QWidget> window(page->window());
    tourCallClick(share);
    auto picking = tourWaitUntil([window] { return tourShareScreenTile(window) != nullptr; }, kTourShareCapMs);
    if (!co_await std::move(picking))
        co_return tourFail(context, journey, journey + QStringLiteral("-share-picker"),
                           QStringLiteral("Share screen showed no screen to pick"));
    tourCallClick(tourShareScreenTile(window));
    auto received = tourWaitUntil(
        [page, guest] {
            const std::optional<std::pair<QString, quint64>> shared = tourCallSharedFrames(*guest);
            return page && page->state().record().screenSharing && shared && shared->second >= kTourShareFrames;
        },
        kTourShareCapMs);
    if (!co_await std::move(received)) {
        tourCallMediaDump(context, {guest});
        const std::optional<std::pair<QString, quint64>> shared = tourCallSharedFrames(*guest);
        co_return tourFail(context, journey, journey + QStringLiteral("-share-frames"),
                           QStringLiteral("the share reached the other side with %1 frames (sharing: %2)")
                               .arg(shared ? QString::number(shared->second) : QStringLiteral("no track and no"))
                               .arg(page && page->state().record().screenSharing ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    tourPrint(QStringLiteral("   %1: the other side takes the shared screen's frames").arg(journey));
    co_return true;
}

// The demo user stops sharing from the dock; the share leaves `guest`'s client.
[[nodiscard]] inline QCoro::Task<bool> tourCallStopSharing(TourContext& context, QString journey,
                                                           QPointer<tolvik::CallPage> page, TourCallGuest* guest)
{
    if (!tourCanShareScreen())
        co_return true;
    if (!page || !guest)
        co_return tourFail(context, journey, journey + QStringLiteral("-unshare"), QStringLiteral("no call to stop sharing in"));
    tolvik::CallControlButton* share = page->view()->dock()->control(tolvik::DockControlId::screenShare);
    if (!share)
        co_return tourFail(context, journey, journey + QStringLiteral("-unshare"), QStringLiteral("the dock offers no Stop sharing"));
    tourCallClick(share);
    auto stopped = tourWaitUntil(
        [page, guest] { return page && !page->state().record().screenSharing && !tourCallSharedFrames(*guest); },
        kTourShareCapMs);
    if (!co_await std::move(stopped))
        co_return tourFail(context, journey, journey + QStringLiteral("-unshare"),
                           QStringLiteral("Stop sharing left the share with the other side"));
    co_return true;
}

#endif
