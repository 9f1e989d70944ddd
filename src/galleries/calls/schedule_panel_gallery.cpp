#include "galleries/calls/schedule_panel_gallery.h"

#include "core/calendar/calendar_days.h"
#include "core/theme/theme_controller.h"
#include "providers/calendar/availability_provider.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/meetings/meeting_invite_dialog.h"
#include "screens/meetings/schedule_panel.h"
#include "widgets/meetings/add_invitee_field.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QPainter>

namespace tolvik {
namespace {

constexpr qint64 kScheduleGalleryHour = 3'600'000'000;

// A week of slots from 9 to 17 on weekdays, the organizer busy on Tuesday at 10.
QCoro::Task<Availability> scheduleGalleryAvailability(AvailabilityQuery query)
{
    Availability answer;
    answer.durationMinutes = query.durationMinutes;
    answer.slotMinutes = 60; // the fixture's slots start on the hour
    answer.people = {AvailabilityPerson{QStringLiteral("me"), QStringLiteral("me"), std::nullopt, QStringLiteral("You"),
                                        AvailabilitySource::brisko, true}};
    for (const QString& id : query.userIds)
        answer.people.append(AvailabilityPerson{id, id, std::nullopt, id, AvailabilitySource::google, false});
    for (const QString& email : query.emails)
        answer.people.append(AvailabilityPerson{email, std::nullopt, email, std::nullopt, AvailabilitySource::none, false});
    for (int d = 0; d < 5; ++d) {
        AvailabilityDay day;
        const Instant morning = addDays(query.weekStart, d).plusMicros(9 * kScheduleGalleryHour);
        day.date = toLocalDateTime(morning).date().toString(Qt::ISODate);
        day.workStart = morning;
        day.workEnd = morning.plusMicros(8 * kScheduleGalleryHour);
        for (int step = 0; step < 8; ++step) {
            AvailabilitySlot slot;
            slot.start = morning.plusMicros(step * kScheduleGalleryHour);
            slot.end = slot.start.plusMicros(query.durationMinutes * 60'000'000LL);
            slot.state = d == 1 && step == 1 ? SlotState::organizerBusy
                         : step == 4         ? SlotState::partlyOpen
                                             : SlotState::open;
            day.slots.append(slot);
        }
        answer.days.append(day);
    }
    answer.best = {answer.days[0].slots[0], answer.days[2].slots[2], answer.days[3].slots[5]};
    co_return answer;
}

class SchedulePanelGallery final : public QWidget
{
public:
    SchedulePanelGallery(SchedulePanelPresentation presentation, SchedulePanelGalleryState shown)
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(signedInUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))));
        overrides.push_back(availabilityReaderProvider.overrideWith([](StateContainer&) {
            return std::make_unique<ValueNotifier<std::shared_ptr<const AvailabilityReader>>>(
                std::make_shared<const AvailabilityReader>(&scheduleGalleryAvailability));
        }));
        overrides.push_back(availabilityProvider.inScope());
        _state = std::make_unique<StateContainer>(_root, std::move(overrides));
        setObjectName(QStringLiteral("schedulePanelGallery"));
        resize(presentation == SchedulePanelPresentation::sheet ? 390 : 420, 900);
        SchedulePanelRequest request;
        request.roomId = QStringLiteral("gallery-room");
        request.title = QStringLiteral("Launch planning");
        request.titleSeed = QStringLiteral("Launch planning");
        request.memberIds = {QStringLiteral("me"), QStringLiteral("ana"), QStringLiteral("bo")};
        // The people as the user cache knows them; the panel names its invitees from it.
        UserCacheNotifier& cache = _state->read(userCacheProvider);
        for (const auto& [id, name] : {std::pair{"ana", "Ana Lima"}, std::pair{"bo", "Bo Chen"}}) {
            User user;
            user.id = QLatin1String(id);
            user.displayName = QLatin1String(name);
            cache.upsert(user);
        }
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (shown == SchedulePanelGalleryState::edit) {
            ScheduledCall meeting;
            meeting.id = QStringLiteral("gallery-meeting");
            meeting.title = QStringLiteral("Launch review");
            meeting.scheduledStart = addDays(startOfWeek(windowClock(*_state).now()), 9).plusMicros(10 * kScheduleGalleryHour);
            meeting.scheduledEndAt = meeting.scheduledStart.plusMicros(kScheduleGalleryHour);
            meeting.participants = {QStringLiteral("me"), QStringLiteral("ana")};
            meeting.invitedEmails = {QStringLiteral("guest@outside.io")};
            request.meeting = meeting;
        }
        auto* panel = new SchedulePanel(*_state, request, presentation);
        if (presentation == SchedulePanelPresentation::sheet && shown == SchedulePanelGalleryState::newMeeting) {
            panel->holder().setAddOpen(true);
            // A typed address offers its invitation line.
            panel->addField()->input()->setText(QStringLiteral("cleo@outside.io"));
        }
        if (shown == SchedulePanelGalleryState::edit)
            if (auto* description = panel->findChild<QPlainTextEdit*>(QStringLiteral("schedule-panel-description")))
                description->setPlainText(QStringLiteral("Walk through the launch checklist"));
        if (shown == SchedulePanelGalleryState::booked || shown == SchedulePanelGalleryState::failed) {
            const bool books = shown == SchedulePanelGalleryState::booked;
            ScheduleBookingOps ops;
            ops.newLocalId = [] { return QStringLiteral("local-gallery"); };
            ops.schedule = [books](MeetingRequest sent) -> QCoro::Task<std::optional<ScheduledCall>> {
                if (!books)
                    co_return std::nullopt;
                ScheduledCall made;
                made.id = QStringLiteral("gallery-booked");
                made.title = sent.title;
                made.scheduledStart = sent.start;
                made.scheduledEndAt = sent.scheduledEndAt;
                co_return made;
            };
            panel->holder().setOps(std::move(ops));
            AvailabilitySlot slot;
            slot.start = addDays(startOfWeek(windowClock(*_state).now()), 8).plusMicros(11 * kScheduleGalleryHour);
            slot.end = slot.start.plusMicros(kScheduleGalleryHour / 2);
            slot.state = SlotState::open;
            panel->holder().showWeek(1);
            panel->holder().pick(slot);
            spawn(panel->holder().book(), "gallery booking");
        }
        layout->addWidget(panel);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().colors.modalBackground);
    }

private:
    StateContainer _root;
    std::unique_ptr<StateContainer> _state;
};

User meetingInviteGalleryUser(const char* id, const char* name, const char* email)
{
    User user;
    user.id = QLatin1String(id);
    user.displayName = QLatin1String(name);
    user.email = QLatin1String(email);
    return user;
}

class MeetingInviteGallery final : public QWidget
{
public:
    MeetingInviteGallery()
    {
        setObjectName(QStringLiteral("meetingInviteGallery"));
        resize(360, 520);
        MeetingInvitePorts ports;
        ports.search = [](WorkspacePeopleSearch& search, const QString& query) {
            search.search(
                query,
                [](QString) -> QCoro::Task<QList<User>> {
                    co_return QList<User>{meetingInviteGalleryUser("ana", "Ana Lima", "ana@example.com"),
                                          meetingInviteGalleryUser("anders", "Anders Berg", "anders@example.com")};
                },
                QStringLiteral("gallery"));
        };
        // Invitations stay on their way, so the row keeps "Sent".
        ports.inviteUser = [this](QString, QString) { return _sending.task(); };
        ports.inviteByEmail = [](QString) -> QCoro::Task<void> { co_return; };
        ports.accountCheck = []() -> std::function<bool()> { return [] { return true; }; };
        ports.notice = [](const QString&, qint64) {};
        ports.scheduler = &windowScheduler(_root);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* dialog = new MeetingInviteDialog(QStringLiteral("gallery-meeting"),
                                               QStringLiteral("https://tolvik.app/join/launch-planning"),
                                               QStringLiteral("Launch planning"), ports, this);
        layout->addWidget(dialog);
        dialog->searchField()->setText(QStringLiteral("an"));
        dialog->peopleSearch().retry(); // at once rather than after the typing pause
        if (auto* invite = dialog->findChild<AppButton*>(QStringLiteral("meetingInvite-ana")))
            invite->activate();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), currentTokens().colors.modalBackground);
    }

private:
    StateContainer _root;
    Completer<MeetingInviteSend> _sending;
};

} // namespace

std::unique_ptr<QWidget> createSchedulePanelGallery(SchedulePanelPresentation presentation, SchedulePanelGalleryState shown)
{
    return std::make_unique<SchedulePanelGallery>(presentation, shown);
}

std::unique_ptr<QWidget> createMeetingInviteGallery()
{
    return std::make_unique<MeetingInviteGallery>();
}

} // namespace tolvik
