#include "galleries/calls/meeting_views_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/meetings/meeting_list_row.h"
#include "screens/meetings/schedule_meeting_dialog.h"
#include "screens/meetings/start_meeting_button.h"
#include "utils/time/clock.h"
#include "widgets/calls/meeting_date_badge.h"
#include "widgets/meetings/start_meeting_options.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ChatRoom meetingGalleryRoom()
{
    ChatRoom room;
    room.id = QStringLiteral("gallery-room");
    room.name = QStringLiteral("Launch planning");
    room.type = ChatRoomType::group;
    return room;
}

ScheduledCall meetingGalleryMeeting(Instant now, const char* id, const char* title, qint64 startInSeconds)
{
    ScheduledCall meeting;
    meeting.id = QString::fromLatin1(id);
    meeting.title = QString::fromUtf8(title);
    meeting.chatRoomId = QStringLiteral("gallery-room");
    meeting.scheduledStart = now.plusMillis(startInSeconds * 1000);
    meeting.scheduledEndAt = meeting.scheduledStart.plusMillis(45 * 60'000);
    meeting.createdBy = QStringLiteral("me");
    meeting.participants = {QStringLiteral("ana"), QStringLiteral("bo")};
    meeting.meetingCode = QStringLiteral("lnc-plan-01");
    meeting.meetingLink = QStringLiteral("https://tolvik.app/meet/lnc-plan-01");
    meeting.createdAt = meeting.scheduledStart;
    meeting.updatedAt = meeting.scheduledStart;
    return meeting;
}

// A window's state of fixture rooms, people and meetings; smart scheduling on.
class MeetingGalleryScreen : public QWidget
{
public:
    explicit MeetingGalleryScreen(std::function<MeetingsState(Instant now)> meetings)
    {
        const ChatRoom room = meetingGalleryRoom();
        QList<ChatParticipant> people;
        for (const auto& [id, name] : {std::pair{"me", "Mia Berg"}, std::pair{"ana", "Ana Lima"}, std::pair{"bo", "Bo Chen"}}) {
            ChatParticipant person;
            person.id = QString::fromLatin1(id);
            person.name = QString::fromUtf8(name);
            people.append(person);
        }
        _people = people;
        std::vector<ProviderOverride> overrides{
            signedInUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
            chatRoomsProvider.overrideWithValue(ChatRoomList(QList<ChatRoom>{room})),
            allRoomsProvider.overrideWithValue(ChatRoomList(QList<ChatRoom>{room})),
            chatParticipantsByRoomProvider.overrideWith([people](StateContainer& c, const QString&) {
                return ComputedNotifier<QList<ChatParticipant>>::create(c, [people](Watch&) { return people; });
            }),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
            }),
            meetingsProvider.overrideWith([meetings](StateContainer& c) {
                Clock& clock = windowClock(c);
                return std::make_unique<MeetingsNotifier>(clock, nullptr, std::nullopt, meetings(clock.now()));
            }),
        };
        _state = std::make_unique<StateContainer>(_root, std::move(overrides));
    }
    StateContainer& state() { return *_state; }
    const QList<ChatParticipant>& people() const { return _people; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.modalBackground); }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _state;
    QList<ChatParticipant> _people;
};

std::unique_ptr<QWidget> meetingDetailsGallery(bool ended)
{
    auto screen = std::make_unique<MeetingGalleryScreen>([](Instant) { return MeetingsState{}; });
    ScheduledCall meeting = meetingGalleryMeeting(windowClock(screen->state()).now(), "gallery-details", "Launch review",
                                                  ended ? -7200 : 1800);
    meeting.invitedEmails = {QStringLiteral("guest@example.com")};
    screen->setObjectName(ended ? QStringLiteral("meetingDetailsPageGallery") : QStringLiteral("meetingDetailsGallery"));
    screen->resize(ended ? 390 : 380, 700);
    MeetingDetailsInputs inputs;
    inputs.meeting = meeting;
    inputs.chatRoom = meetingGalleryRoom();
    inputs.participants = screen->people();
    inputs.currentUserId = QStringLiteral("me");
    auto* layout = new QVBoxLayout(screen.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MeetingDetailsPanel(screen->state(), inputs));
    return screen;
}

MeetingsState meetingRowsGalleryState(Instant now)
{
    ScheduledCall ahead = meetingGalleryMeeting(now, "gallery-ahead", "Design review", 3600);
    ScheduledCall live = meetingGalleryMeeting(now, "gallery-live", "Standup", -300);
    live.status = ScheduledCallStatus::started;
    ScheduledCall pending = meetingGalleryMeeting(now, "local-1", "Retro (sending)", 7200);
    pending.meetingCode.reset();
    pending.meetingLink.reset();
    ScheduledCall failed = meetingGalleryMeeting(now, "local-2", "Planning (failed)", 9000);
    failed.meetingCode.reset();
    failed.meetingLink.reset();
    ScheduledCall editFailed = meetingGalleryMeeting(now, "gallery-edit", "Budget (edit failed)", 10800);
    MeetingsState meetings;
    meetings.upcoming = {live, ahead, pending, failed, editFailed};
    meetings.pendingIds = {pending.id};
    meetings.failedIds = {failed.id};
    meetings.failedEditIds = {editFailed.id};
    return meetings;
}

std::unique_ptr<QWidget> meetingRowsGallery()
{
    auto screen = std::make_unique<MeetingGalleryScreen>(&meetingRowsGalleryState);
    screen->setObjectName(QStringLiteral("meetingRowsGallery"));
    screen->resize(380, 360);
    auto* layout = new QVBoxLayout(screen.get());
    layout->setContentsMargins(0, 8, 0, 8);
    auto* group = new MeetingRowsGroup(screen->state(), QStringLiteral("Upcoming"), MeetingListRowOptions{});
    group->setMeetings(screen->state().read(meetingsProvider).state().upcoming);
    layout->addWidget(group);
    layout->addStretch(1);
    return screen;
}

std::unique_ptr<QWidget> scheduleDialogGallery()
{
    auto screen = std::make_unique<MeetingGalleryScreen>([](Instant now) {
        MeetingsState meetings;
        meetings.upcoming = {meetingGalleryMeeting(now, "gallery-ahead", "Design review", 3600),
                             meetingGalleryMeeting(now, "gallery-sync", "Weekly sync", 26 * 3600),
                             meetingGalleryMeeting(now, "gallery-retro", "Sprint retro", 50 * 3600),
                             meetingGalleryMeeting(now, "gallery-demo", "Customer demo", 74 * 3600),
                             meetingGalleryMeeting(now, "gallery-plan", "Quarter planning", 98 * 3600)};
        return meetings;
    });
    screen->setObjectName(QStringLiteral("scheduleDialogGallery"));
    screen->resize(360, 640);
    ScheduleDialogRequest request;
    request.roomId = QStringLiteral("gallery-room");
    request.roomName = QStringLiteral("Launch planning");
    request.participantIds = QStringList{QStringLiteral("me"), QStringLiteral("ana"), QStringLiteral("bo")};
    auto* layout = new QVBoxLayout(screen.get());
    layout->setContentsMargins(16, 16, 16, 16);
    auto* dialog = new ScheduleMeetingDialog(screen->state(), request);
    dialog->setPeopleSearch({});
    dialog->addEmail(QStringLiteral("guest@example.com"));
    layout->addWidget(dialog);
    return screen;
}

// The start button in both forms, the start options without capture, with it, and while a
// meeting is being recorded, and the date badges of meeting rows.
std::unique_ptr<QWidget> startMenuGallery()
{
    auto screen = std::make_unique<MeetingGalleryScreen>([](Instant) { return MeetingsState{}; });
    screen->setObjectName(QStringLiteral("startMeetingMenuGallery"));
    screen->resize(420, 600);
    auto* layout = new QVBoxLayout(screen.get());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new StartMeetingButton(screen->state(), {}, false));
    buttons->addWidget(new StartMeetingButton(screen->state(), {}, true));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    for (const auto& [available, recording] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        auto* options = new StartMeetingOptions;
        options->setCaptureAvailable(available);
        options->setRecording(recording);
        options->setFixedWidth(360);
        layout->addWidget(options);
    }
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    for (const QDate day : {QDate(2026, 1, 6), QDate(2026, 5, 21), QDate(2026, 12, 31)})
        badges->addWidget(new MeetingDateBadge(day));
    badges->addStretch(1);
    layout->addLayout(badges);
    layout->addStretch(1);
    return screen;
}

} // namespace

std::vector<GalleryScreen> meetingViewsGalleries()
{
    return {
        {QStringLiteral("meetings.details"), [] { return meetingDetailsGallery(false); }},
        {QStringLiteral("meetings.details.page_ended"), [] { return meetingDetailsGallery(true); }},
        {QStringLiteral("meetings.rows"), [] { return meetingRowsGallery(); }},
        {QStringLiteral("meetings.schedule_dialog"), [] { return scheduleDialogGallery(); }},
        {QStringLiteral("meetings.start_menu"), [] { return startMenuGallery(); }},
    };
}

} // namespace tolvik
