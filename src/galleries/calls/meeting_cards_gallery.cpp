#include "galleries/calls/meeting_cards_gallery.h"

#include "galleries/kit/gallery_captions.h"
#include "galleries/kit/gallery_page.h"
#include "platform/linux/meeting_notices/meeting_card_window.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_notices.h"
#include "utils/time/clock.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

MeetingCardWindow* galleryCardWindow(const MeetingCard& card, QWidget* parent)
{
    auto* window = new MeetingCardWindow(parent);
    // Drawn inside the page here; the app shows each as its own window.
    window->setWindowFlags(Qt::Widget);
    window->setCard(card);
    return window;
}

QWidget* galleryCardCell(const QString& caption, const MeetingCard& card, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(galleryCaption(caption));
    column->addWidget(galleryCardWindow(card, cell));
    column->addStretch(1);
    return cell;
}

} // namespace

std::unique_ptr<QWidget> createMeetingCardsGallery()
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("meetingCardsGallery"), QSize(820, 640));
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(20);

    MeetingNotices::OfferCardInput offer;
    offer.offer.offerId = QStringLiteral("gallery-offer");
    offer.offer.appName = QStringLiteral("Zoom");
    offer.offer.neverRecordKey = QStringLiteral("us.zoom.xos");
    offer.offer.workspaceId = QStringLiteral("acme");
    offer.workspaces = {CardOption{QStringLiteral("acme"), QStringLiteral("Acme"), true},
                        CardOption{QStringLiteral("beta"), QStringLiteral("Beta Labs"), false}};
    QList<QPair<QString, QString>> rooms;
    for (const char* name : {"Design", "Weekly sync", "Sales", "Support"})
        rooms.append({QString::fromUtf8(name).toLower(), QString::fromUtf8(name)});
    offer.rooms = MeetingNotices::offerRoomOptions(rooms, std::nullopt);
    offer.workspaceName = QStringLiteral("Acme");
    grid->addWidget(galleryCardCell(QStringLiteral("Offer"), MeetingNotices::offerCard(offer), page.get()), 0, 0);
    offer.expanded = true;
    grid->addWidget(galleryCardCell(QStringLiteral("Offer, choosing"), MeetingNotices::offerCard(offer), page.get()), 0, 1,
                    2, 1);

    // Fixed times, so the clock in the body reads the same in every render.
    const Instant now = Instant::fromSeconds(1'893'488'400); // 2030-01-01T09:00:00Z
    CalendarMeetingItem meeting;
    meeting.id = QStringLiteral("gallery-meeting");
    meeting.title = QStringLiteral("Weekly product sync");
    meeting.startAt = now.plusMillis(45'000);
    MeetingCard reminder = MeetingNotices::upcomingCard(meeting, now);
    grid->addWidget(galleryCardCell(QStringLiteral("Reminder"), reminder, page.get()), 1, 0);

    LiveCapture ended;
    ended.recordingId = QStringLiteral("gallery-recording");
    ended.title = MeetingCaptureQueue::meetingTitle(QStringLiteral("Zoom"), now);
    grid->addWidget(galleryCardCell(QStringLiteral("Ended"), MeetingNotices::endedCard(ended, 34 * 60'000), page.get()), 2, 0);
    grid->setRowStretch(3, 1);
    return page;
}

} // namespace tolvik
