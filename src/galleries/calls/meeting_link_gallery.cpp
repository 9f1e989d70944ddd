#include "galleries/calls/meeting_link_gallery.h"

#include "core/theme/theme_controller.h"
#include "screens/meetings/instant_meeting_dialog.h"
#include "screens/meetings/meeting_join_screen.h"
#include "screens/meetings/meeting_proposal_card.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/meetings/meeting_attendees_list.h"
#include "widgets/meetings/meeting_recording_pill.h"
#include "widgets/meetings/start_meeting_options.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr Instant kLinkGalleryNow = Instant::fromSeconds(1893488400); // 2030-01-01T09:00:00Z
constexpr qint64 kLinkGalleryHour = 3600LL * 1'000'000;

class LinkGalleryClock final : public Clock
{
public:
    Instant now() const override { return kLinkGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

const LinkGalleryClock& linkGalleryClock()
{
    static const LinkGalleryClock clock;
    return clock;
}

Instant linkGalleryAt(int hours)
{
    return kLinkGalleryNow.plusMicros(hours * kLinkGalleryHour);
}

MeetingProposalCardData linkGalleryCard(ProposalStatus status)
{
    MeetingProposalCardData card;
    card.proposalId = QStringLiteral("gallery");
    card.title = QStringLiteral("Roadmap sync");
    card.participantIds = {QStringLiteral("u-me"), QStringLiteral("u-ada"), QStringLiteral("u-noor")};
    card.windowStart = kLinkGalleryNow;
    card.windowEnd = linkGalleryAt(72);
    card.status = status;
    return card;
}

MeetingProposalPorts linkGalleryPorts()
{
    MeetingProposalPorts ports;
    ports.clock = &linkGalleryClock();
    ports.availability = [](AvailabilityQuery) -> QCoro::Task<Availability> {
        Availability answer;
        AvailabilityPerson ada;
        ada.key = QStringLiteral("u-ada");
        ada.name = QStringLiteral("Ada");
        answer.people = {ada};
        for (int hours : {2, 5, 26}) {
            AvailabilitySlot slot;
            slot.start = linkGalleryAt(hours);
            slot.end = linkGalleryAt(hours).plusMicros(kLinkGalleryHour / 2);
            slot.state = SlotState::open;
            if (hours == 26)
                slot.busy = {QStringLiteral("u-ada")};
            answer.best.append(slot);
        }
        AvailabilitySlot later;
        later.start = linkGalleryAt(30);
        later.end = linkGalleryAt(30).plusMicros(kLinkGalleryHour / 2);
        answer.otherTimes = {later};
        co_return answer;
    };
    ports.personName = [](QString id) -> std::optional<QString> {
        if (id == u"u-me")
            return QStringLiteral("Mira Stone");
        if (id == u"u-ada")
            return QStringLiteral("Ada Lovelace");
        if (id == u"u-noor")
            return QStringLiteral("Noor Haddad");
        return std::nullopt;
    };
    // A still picture: a booking never answers.
    auto pending = std::make_shared<Completer<void>>();
    ports.book = [pending](QString, Instant, int) { return pending->task(); };
    return ports;
}

QWidget* linkGalleryProposal(MeetingProposalCardData card, int width, bool guest = false,
                             QString agent = QStringLiteral("Scout"))
{
    MeetingProposalInputs inputs;
    inputs.card = std::move(card);
    inputs.viewerId = QStringLiteral("u-me");
    inputs.agentName = std::move(agent);
    inputs.roomId = QStringLiteral("r-general");
    inputs.viewerIsGuest = guest;
    auto* widget = new MeetingProposalOptions(std::move(inputs), linkGalleryPorts());
    widget->setFixedWidth(width);
    return widget;
}

} // namespace

std::unique_ptr<QWidget> createMeetingProposalGuestGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("meetingProposalGuestGallery"));
    root->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    auto guestCard = [](bool pick) {
        MeetingProposalCardData card = linkGalleryCard(ProposalStatus::open);
        card.guestsPick = pick;
        card.inviteEmailCount = 2;
        return card;
    };
    // One holder of the open times for the gallery's cards, as the window's family would give.
    GuestTimesNotifier::Fetch fetch = [](QString, int) -> QCoro::Task<ProposalOpenTimes> {
        ProposalOpenTimes open;
        for (int hours : {2, 5, 26}) {
            AvailabilitySlot slot;
            slot.start = linkGalleryAt(hours);
            slot.end = linkGalleryAt(hours).plusMicros(kLinkGalleryHour / 2);
            slot.state = SlotState::open;
            (hours == 26 ? open.others : open.best).append(slot);
        }
        co_return open;
    };
    auto* times = new GuestTimesNotifier(std::move(fetch), QStringLiteral("p-gallery"), 30);
    times->setParent(root.get());
    QPointer<GuestTimesNotifier> held(times);
    auto guestPorts = [held] {
        MeetingProposalPorts ports = linkGalleryPorts();
        ports.guestTimes = [held](QString, int) -> GuestTimesNotifier* { return held.data(); };
        // The check refuses, so the picture shows the refusal.
        ports.checkTime = [](QString, int, Instant) -> QCoro::Task<bool> { co_return false; };
        ports.compose = [](QString, QString) {};
        return ports;
    };
    for (bool pick : {true, false}) {
        MeetingProposalInputs inputs;
        inputs.card = guestCard(pick);
        inputs.viewerId = QStringLiteral("u-guest");
        inputs.agentName = QStringLiteral("Scout");
        inputs.roomId = QStringLiteral("r-general");
        inputs.viewerIsGuest = true;
        auto* card = new MeetingProposalOptions(std::move(inputs), guestPorts());
        card->setFixedWidth(460);
        if (pick) {
            card->selectSlot(linkGalleryAt(5));
            spawn(card->guestBook(), "gallery guest booking");
        }
        row->addWidget(card, 0, Qt::AlignTop);
    }
    return root;
}

std::unique_ptr<QWidget> createMeetingAttendeesGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("meetingAttendeesGallery"));
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(24, 24, 24, 24);
    MeetingAttendeesData data;
    data.title = QStringLiteral("People");
    data.viewerId = QStringLiteral("u-me");
    data.hostId = QStringLiteral("u-ada");
    const QStringList names{QStringLiteral("Me"), QStringLiteral("Ada Lovelace"), QStringLiteral("Noor Haddad"),
                            QStringLiteral("Lin Wei"), QStringLiteral("Sam Okafor"), QStringLiteral("Ravi Rao")};
    for (int i = 0; i < names.size(); ++i) {
        ChatParticipant person;
        person.id = i == 0 ? QStringLiteral("u-me") : i == 1 ? QStringLiteral("u-ada") : QStringLiteral("u-%1").arg(i);
        person.name = names.at(i);
        data.roomParticipants.append(person);
        data.attendeeIds.append(person.id);
    }
    data.invites.insert(QStringLiteral("u-ada"), MeetingInvite{InviteState::sent, std::nullopt});
    data.invites.insert(QStringLiteral("u-2"), MeetingInvite{InviteState::queued, QStringLiteral("The mail server asked us to try later")});
    data.invites.insert(QStringLiteral("u-3"), MeetingInvite{InviteState::bounced, std::nullopt});
    CalendarPerson organizer;
    organizer.email = QStringLiteral("pat@outside.io");
    organizer.name = QStringLiteral("Pat Kim");
    organizer.organizer = true;
    organizer.response = QStringLiteral("yes");
    CalendarPerson unknown;
    unknown.email = QStringLiteral("jo@partner.io");
    unknown.name = QStringLiteral("jo@partner.io");
    unknown.response = QStringLiteral("maybe");
    CalendarPerson linked = unknown;
    linked.email = QStringLiteral("kai@partner.io");
    linked.name = QStringLiteral("Kai Berg");
    linked.userId = QStringLiteral("u-kai");
    linked.linked = true;
    linked.response = QStringLiteral("no");
    data.calendarGuests = {CalendarGuestEntry{organizer, true}, CalendarGuestEntry{unknown, true},
                           CalendarGuestEntry{linked, true, false, QStringLiteral("Couldn't unlink. Try again.")}};
    data.speakers = {MeetingSpeakerEntry{QStringLiteral("Ada Lovelace"), false, {}},
                     MeetingSpeakerEntry{QStringLiteral("Speaker 2"), true, {}}};
    data.invitedEmails = {QStringLiteral("guest@outside.io")};
    auto* list = new MeetingAttendeesList;
    list->setData(std::move(data));
    list->setFixedWidth(380);
    column->addWidget(list);
    column->addStretch(1);
    return root;
}

std::unique_ptr<QWidget> createMeetingProposalGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("meetingProposalGallery"));
    root->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    auto* left = new QVBoxLayout;
    left->setSpacing(24);
    QWidget* open = linkGalleryProposal(linkGalleryCard(ProposalStatus::open), 520);
    left->addWidget(open);
    if (auto* card = qobject_cast<MeetingProposalOptions*>(open))
        card->selectSlot(linkGalleryAt(2));

    MeetingProposalCardData booked = linkGalleryCard(ProposalStatus::booked);
    booked.bookedStart = linkGalleryAt(5);
    booked.bookedEnd = linkGalleryAt(5).plusMicros(kLinkGalleryHour / 2);
    booked.bookedBy = QStringLiteral("u-ada");
    booked.bookedByName = QStringLiteral("Ada");
    left->addWidget(linkGalleryProposal(booked, 520));
    MeetingProposalCardData mine = booked;
    mine.bookedBy = QStringLiteral("u-me");
    left->addWidget(linkGalleryProposal(mine, 520));
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(24);
    QWidget* booking = linkGalleryProposal(linkGalleryCard(ProposalStatus::open), 420);
    right->addWidget(booking);
    if (auto* card = qobject_cast<MeetingProposalOptions*>(booking)) {
        card->selectSlot(linkGalleryAt(5));
        spawn(card->book(), "gallery booking");
    }
    MeetingProposalCardData hidden = linkGalleryCard(ProposalStatus::dismissed);
    hidden.spotted = true;
    right->addWidget(linkGalleryProposal(hidden, 420, false, QString()));
    MeetingProposalCardData cancelled = linkGalleryCard(ProposalStatus::dismissed);
    cancelled.closedByName = QStringLiteral("Noor");
    right->addWidget(linkGalleryProposal(cancelled, 420));
    MeetingProposalCardData replaced = linkGalleryCard(ProposalStatus::dismissed);
    replaced.replaced = true;
    right->addWidget(linkGalleryProposal(replaced, 420));
    MeetingProposalCardData expired = linkGalleryCard(ProposalStatus::open);
    expired.windowStart = linkGalleryAt(-72);
    expired.windowEnd = linkGalleryAt(-1);
    right->addWidget(linkGalleryProposal(expired, 420));
    // Narrow: the footer's buttons stack.
    right->addWidget(linkGalleryProposal(linkGalleryCard(ProposalStatus::open), 360));
    right->addStretch(1);
    row->addLayout(left);
    row->addLayout(right);
    root->resize(1040, 1200);
    return root;
}

std::unique_ptr<QWidget> createMeetingLobbyGallery(bool declined)
{
    MeetingJoinPorts ports;
    ports.join = [declined](QString) -> QCoro::Task<Json> {
        co_return Json{{"status", "pending"}, {"request_id", "gallery"}, {"meeting_title", declined ? "" : "Design review"}};
    };
    ports.status = [declined](QString) -> QCoro::Task<Json> { co_return Json{{"status", declined ? "rejected" : "pending"}}; };
    auto screen = std::make_unique<MeetingJoinScreen>(QStringLiteral("harbour-sync"), std::move(ports));
    screen->setAutoFillBackground(true);
    spawn(screen->joinMeeting(), "gallery lobby");
    screen->resize(720, 520);
    return screen;
}

std::unique_ptr<QWidget> createInstantMeetingGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    InstantMeetingPorts ports;
    ports.clock = &linkGalleryClock();
    auto makeUser = [](const char* id, const char* name) {
        User user;
        user.id = QLatin1String(id);
        user.displayName = QLatin1String(name);
        return user;
    };
    const QList<User> found{makeUser("u-ada", "Ada Lovelace"), makeUser("u-noor", "Noor Haddad"), makeUser("u-kai", "Kai Moreno")};
    ports.search = [found](WorkspacePeopleSearch& search, const QString& query) {
        search.search(
            query, [found](QString) -> QCoro::Task<QList<User>> { co_return found; }, QStringLiteral("gallery"));
    };
    auto* dialog = new InstantMeetingDialog(std::move(ports));
    dialog->setFixedWidth(340);
    dialog->titleField()->setText(QStringLiteral("Launch check-in"));
    dialog->addInvitee(found.first());
    dialog->searchField()->setText(QStringLiteral("o"));
    row->addWidget(dialog, 0, Qt::AlignTop);
    auto* options = new StartMeetingOptions;
    options->setCaptureAvailable(true);
    options->setFixedWidth(360);
    row->addWidget(options, 0, Qt::AlignTop);
    auto* recording = new StartMeetingOptions;
    recording->setCaptureAvailable(true);
    recording->setRecording(true);
    recording->setFixedWidth(360);
    row->addWidget(recording, 0, Qt::AlignTop);
    root->resize(1180, 520);
    return root;
}

std::unique_ptr<QWidget> createRecordingPillGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    struct PillState
    {
        const char* title;
        std::optional<qint64> seconds;
    };
    for (const PillState& state : {PillState{"Weekly sync", 754}, PillState{"Quarterly planning with the whole design and research group", 3723},
                                   PillState{"", std::nullopt}}) {
        auto* pill = new MeetingRecordingPill;
        // Inside the gallery rather than a window of its own.
        pill->setWindowFlags(Qt::Widget);
        pill->setTitle(QString::fromUtf8(state.title));
        pill->setElapsedSeconds(state.seconds);
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    return root;
}

} // namespace tolvik
