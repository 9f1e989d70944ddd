// A call placed from General's header: the call page over the window; where the tour has real
// media, Ada answers with her camera (a test pattern) through the forwarding stand-in and her
// video shows in her card; Noor joins as a third person and the three show as a grid; a double
// click stages Ada with the strip beside her, and a secondary click on her tile opens her menu,
// which Escape closes; a screen shared from the dock reaches Ada's client (on the tour's own X
// display) and, stopped, leaves her hearing the demo user. Then the people panel opened from the dock, an address invited from its
// search and the panel closed by Escape; the page minimised to its pill and restored as the same
// page, the call's chat opened beside it and closed, minimised again and left from the pill.
#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/calls/call_page.h"
#include "screens/calls/call_people_panel.h"
#include "screens/sharing/people_search_results.h"
#include "widgets/common/layer_controller.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/dock/call_dock.h"
#include "widgets/calls/pill/minimized_call_bubble.h"
#include "widgets/calls/call_side_panel.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/ui/controls/app_button.h"

#include "call_journey_kit.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "providers/calls/call_page/call_page_state.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_video_mount.h"
#include "widgets/calls/tiles/call_person_menu.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/calls/tiles/tile_grid.h"
#endif

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace {

constexpr int kJourneyCallsCapMs = 10000;

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
// After a share stops, Ada hears the demo user again from this long on, within the cap after it.
constexpr qint64 kJourneyCallsHeardAfterMs = 1000;
constexpr int kJourneyCallsHeardCapMs = 20000;

tolvik::CallVideoMount* journeyCallsGuestMount(QPointer<tolvik::CallPage> page, const QString& identity)
{
    if (!page)
        return nullptr;
    tolvik::CallVideoMount* mount = page->view()->cards()->mount(identity, false);
    return mount && mount->source() && mount->source()->hasFrame() && mount->framesPainted() > 0 ? mount : nullptr;
}

tolvik::CallTile* journeyCallsTileOf(QPointer<tolvik::CallPage> page, const QString& identity)
{
    if (!page)
        return nullptr;
    for (tolvik::CallTile* tile : page->view()->cards()->tiles()) {
        if (tile->inputs().person.identity == identity && tile->isVisible())
            return tile;
    }
    return nullptr;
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
    tourCallClick(call);
    auto shown = tourCaptureWhen(context, journey, QStringLiteral("calls-page"),
                                 [window] { return tourCallPage(window) != nullptr; },
                                 QStringLiteral("the call page did not cover the window"));
    if (!co_await std::move(shown))
        co_return false;

    QPointer<tolvik::CallPage> page(tourCallPage(window));
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    std::unique_ptr<TourCallGuest> guest;
    std::unique_ptr<TourCallGuest> third;
    QString callId;
    if (context.backend) {
        auto placed = tourWaitUntil([page] { return page && !page->state().record().sessionId.isEmpty(); },
                                    kJourneyCallsCapMs);
        if (!co_await std::move(placed))
            co_return tourFail(context, journey, QStringLiteral("calls-no-session"), QStringLiteral("the call was never placed"));
        callId = page->state().record().sessionId;
        auto joining = tourCallGuestJoins(context, callId, true);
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

        auto thirdJoining = tourCallGuestJoins(context, callId, false, {}, QString::fromLatin1(kTourCallThirdEmail));
        third = co_await std::move(thirdJoining);
        if (!third)
            co_return tourFail(context, journey, QStringLiteral("calls-third"), QStringLiteral("Noor could not join the call"));
        const QString thirdIdentity = third->identity;
        auto grid = tourCaptureWhen(
            context, journey, QStringLiteral("calls-grid"),
            [page, thirdIdentity] {
                return page && page->view()->cards()->grid()->isVisible()
                    && journeyCallsTileOf(page, thirdIdentity) != nullptr;
            },
            QStringLiteral("the third person never showed in the grid"));
        if (!co_await std::move(grid))
            co_return false;

        tolvik::CallTile* adaTile = journeyCallsTileOf(page, identity);
        if (!adaTile)
            co_return tourFail(context, journey, QStringLiteral("calls-no-tile"), QStringLiteral("Ada's tile went away"));
        QTest::mouseDClick(adaTile->body(), Qt::LeftButton, {}, adaTile->body()->rect().center());
        auto staged = tourCaptureWhen(
            context, journey, QStringLiteral("calls-stage"),
            [page, identity] {
                tolvik::CallTile* stage = page ? page->view()->cards()->stageTile() : nullptr;
                return stage && stage->inputs().person.identity == identity
                    && page->view()->cards()->stage()->strip()->isVisible();
            },
            QStringLiteral("a double click did not stage Ada beside the strip"));
        if (!co_await std::move(staged))
            co_return false;

        tolvik::CallTile* stageTile = page ? page->view()->cards()->stageTile() : nullptr;
        if (!stageTile)
            co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the stage went away"));
        QPointer<tolvik::CallPersonContextMenu> menu(stageTile->personMenu());
        // Sent as one secondary press: QTest keeps its own record of held buttons across the
        // journey's earlier clicks, and a press it thinks joins a held one opens nothing.
        {
            QWidget* body = stageTile->body();
            const QPointF at(80, 80);
            QMouseEvent press(QEvent::MouseButtonPress, at, body->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(body, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, body->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(body, &release);
        }
        auto opened = tourCaptureWhen(
            context, journey, QStringLiteral("calls-person-menu"), [menu] { return menu && menu->isOpen(); },
            QStringLiteral("a secondary click on the stage opened no menu"));
        if (!co_await std::move(opened))
            co_return false;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
        auto menuClosed = tourWaitUntil([menu] { return !menu || !menu->isOpen(); }, kJourneyCallsCapMs);
        if (!co_await std::move(menuClosed))
            co_return tourFail(context, journey, QStringLiteral("calls-menu-open"), QStringLiteral("Escape left the person menu open"));
        if (!page)
            co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));

        // A screen shared from the dock reaches Ada's client, and once it stops she still hears
        // the demo user's tone.
        auto sharing = tourCallShareScreen(context, journey, page, guest.get());
        if (!co_await std::move(sharing))
            co_return false;
        if (tourCanShareScreen())
            tourCapture(context, QStringLiteral("calls-sharing"), QStringLiteral("the demo user shares a screen"));
        auto unsharing = tourCallStopSharing(context, journey, page, guest.get());
        if (!co_await std::move(unsharing))
            co_return false;
        if (tourCanShareScreen()) {
            const qint64 heardFrom = tolvik::Clock::instance().monotonicMicros() + kJourneyCallsHeardAfterMs * 1000;
            std::shared_ptr<TourAudioHeard> heard = guest->heard;
            auto hearing = tourWaitUntil([heard, heardFrom] { return heard->lastLoudMicros.load() > heardFrom; },
                                         kJourneyCallsHeardAfterMs + kJourneyCallsHeardCapMs);
            if (!co_await std::move(hearing)) {
                tourCallMediaDump(context, {guest.get()});
                co_return tourFail(context, journey, QStringLiteral("calls-heard-after-share"),
                                   QStringLiteral("after the share stopped Ada heard the demo user no more"));
            }
        }
        if (!page)
            co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    }
#endif
    tolvik::CallControlButton* peopleControl = page->view()->dock()->control(tolvik::DockControlId::people);
    if (!peopleControl)
        co_return tourFail(context, journey, QStringLiteral("calls-dock"),
                           QStringLiteral("the dock shows no people control"));
    tourCallClick(peopleControl);
    auto people = tourCaptureWhen(
        context, journey, QStringLiteral("calls-people"),
        [page] { return page && page->sidePanel() && page->sidePanel()->isVisible(); },
        QStringLiteral("the dock's people button opened no panel beside the call"));
    if (!co_await std::move(people))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    // An address typed into the panel's search is invited with Enter; the toast tells it was sent.
    {
        auto* people = page->sidePanel() ? qobject_cast<tolvik::CallPeoplePanel*>(page->sidePanel()->content()) : nullptr;
        if (!people)
            co_return tourFail(context, journey, QStringLiteral("calls-people-panel"),
                               QStringLiteral("the side panel holds no people panel"));
        QWidget* editor = people->searchField()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("guest@example.com"));
        QPointer<tolvik::CallPeoplePanel> watched(people);
        // Enter invites only once the search has found nobody and the invite row shows; the
        // results show at once, while the search still runs (a busy machine keeps it running).
        auto offered = tourCaptureWhen(
            context, journey, QStringLiteral("calls-people-invite"),
            [watched] {
                return watched && watched->searchResults()->isVisible()
                    && tourVisibleChild(watched->searchResults(), QStringLiteral("inviteByEmailRow")) != nullptr;
            },
            QStringLiteral("typing an address showed no invite row"));
        if (!co_await std::move(offered))
            co_return false;
        if (!watched)
            co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the people panel went away"));
        QTest::keyClick(editor, Qt::Key_Return);
        auto sent = tourCaptureWhen(
            context, journey, QStringLiteral("calls-people-invited"),
            [page] {
                if (!page)
                    return false;
                for (const tolvik::LayerToast& toast : page->layers().toasts()) {
                    if (toast.title == QStringLiteral("Invite sent to guest@example.com"))
                        return true;
                }
                return false;
            },
            QStringLiteral("inviting the typed address told no success"));
        if (!co_await std::move(sent))
            co_return false;
        if (!page)
            co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    }
    QTest::keyClick(page, Qt::Key_Escape);
    auto closed = tourCaptureWhen(
        context, journey, QStringLiteral("calls-people-closed"),
        [page] { return page && page->sidePanel() == nullptr && page->isVisible(); },
        QStringLiteral("Escape did not close the people panel first"));
    if (!co_await std::move(closed))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));

    tourCallClick(page->view()->minimizeButton());
    auto minimized = tourCaptureWhen(
        context, journey, QStringLiteral("calls-minimized"),
        [window] { return tourCallPill(window) != nullptr && tourCallPage(window) == nullptr; },
        QStringLiteral("minimising did not leave the pill over the room"));
    if (!co_await std::move(minimized))
        co_return false;

    // Restored: the one page comes back, still in its call.
    tourCallClick(tourCallPill(window)->expandButton());
    auto restored = tourCaptureWhen(
        context, journey, QStringLiteral("calls-restored"),
        [window, page] { return page && tourCallPage(window) == page.data() && tourCallPill(window) == nullptr; },
        QStringLiteral("restoring from the pill did not bring the same call page back"));
    if (!co_await std::move(restored))
        co_return false;

    // The call's room beside the call, from the dock's chat toggle; the panel's close button closes
    // it again (Escape belongs to the chat column while it holds the keys).
    tolvik::CallControlButton* chatControl = page->view()->dock()->control(tolvik::DockControlId::chat);
    if (!chatControl)
        co_return tourFail(context, journey, QStringLiteral("calls-no-chat"),
                           QStringLiteral("the dock offers no chat beside the call"));
    tourCallClick(chatControl);
    auto chat = tourCaptureWhen(
        context, journey, QStringLiteral("calls-chat"),
        [page] {
            return page && page->sidePanel() && page->sidePanel()->isVisible()
                && page->sidePanel()->title() == QStringLiteral("Chat");
        },
        QStringLiteral("the dock's chat toggle opened no chat beside the call"));
    if (!co_await std::move(chat))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    tourCallClick(page->sidePanel()->closeButton());
    auto chatClosed = tourWaitUntil([page] { return page && page->sidePanel() == nullptr; }, kJourneyCallsCapMs);
    if (!co_await std::move(chatClosed))
        co_return tourFail(context, journey, QStringLiteral("calls-chat-open"),
                           QStringLiteral("the chat panel's close button did not close it"));

    tourCallClick(page->view()->minimizeButton());
    auto again = tourWaitUntil([window] { return tourCallPill(window) != nullptr; }, kJourneyCallsCapMs);
    if (!co_await std::move(again))
        co_return tourFail(context, journey, QStringLiteral("calls-minimized-again"),
                           QStringLiteral("minimising a second time showed no pill"));
    tourCallClick(tourCallPill(window)->endButton());
    auto left = tourCaptureWhen(
        context, journey, QStringLiteral("calls-left"),
        [window, page] { return page.isNull() && tourCallPill(window) == nullptr; },
        QStringLiteral("leaving from the pill did not close the call"));
    const bool done = co_await std::move(left);
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    auto guestLeaves = tourCallGuestLeaves(context, std::move(guest), callId);
    co_await std::move(guestLeaves);
    auto thirdLeaves = tourCallGuestLeaves(context, std::move(third), callId, QString::fromLatin1(kTourCallThirdEmail));
    co_await std::move(thirdLeaves);
#endif
    co_return done;
}
