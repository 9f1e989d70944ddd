#include "galleries/calls/schedule_panel_gallery.h"

#include "core/calendar/calendar_days.h"
#include "core/theme/theme_controller.h"
#include "providers/calendar/availability_provider.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "screens/meetings/schedule_panel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {
namespace {

constexpr qint64 kScheduleGalleryHour = 3'600'000'000;

// A week of slots from 9 to 17 on weekdays, the organizer busy on Tuesday at 10.
QCoro::Task<Availability> scheduleGalleryAvailability(AvailabilityQuery query)
{
    Availability answer;
    answer.durationMinutes = query.durationMinutes;
    answer.people = {AvailabilityPerson{QStringLiteral("me"), QStringLiteral("me"), std::nullopt, QStringLiteral("You"),
                                        AvailabilitySource::brisko, true}};
    for (const QString& id : query.userIds)
        answer.people.append(AvailabilityPerson{id, id, std::nullopt, id, AvailabilitySource::google, false});
    for (const QString& email : query.emails)
        answer.people.append(AvailabilityPerson{email, std::nullopt, email, std::nullopt, AvailabilitySource::none, false});
    for (int d = 0; d < 5; ++d) {
        AvailabilityDay day;
        const Instant morning = addDays(query.weekStart, d).plusMicros(9 * kScheduleGalleryHour);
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
    SchedulePanelGallery()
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
        resize(420, 900);
        SchedulePanelRequest request;
        request.roomId = QStringLiteral("gallery-room");
        request.title = QStringLiteral("Launch planning");
        request.titleSeed = QStringLiteral("Launch planning");
        request.memberIds = {QStringLiteral("me"), QStringLiteral("Ana Lima"), QStringLiteral("Bo Chen")};
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SchedulePanel(*_state, request, SchedulePanelPresentation::docked));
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

} // namespace

std::unique_ptr<QWidget> createSchedulePanelGallery()
{
    return std::make_unique<SchedulePanelGallery>();
}

} // namespace tolvik
