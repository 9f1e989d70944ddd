#include "galleries/calls/scheduling_gallery.h"

#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/best_time_row.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/calendar/duration_pills.h"
#include "widgets/calendar/guest_links_list.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr qint64 kSchedulingGalleryMinute = 60'000'000;

// Next week's Monday to Friday, 9:00-17:00 local, hour-long meetings on half-hour steps. Ana is
// busy on Tuesday morning, the organiser on Wednesday at 11, and a guest has no calendar.
Availability schedulingGalleryAnswer()
{
    const QDate monday = QDate::currentDate().addDays(8 - QDate::currentDate().dayOfWeek());
    Availability answer;
    answer.durationMinutes = 60;
    answer.slotMinutes = 30;
    answer.people = {AvailabilityPerson{QStringLiteral("me"), QStringLiteral("me"), std::nullopt, QStringLiteral("You"),
                                        AvailabilitySource::brisko, true},
                     AvailabilityPerson{QStringLiteral("ana"), QStringLiteral("ana"), std::nullopt, QStringLiteral("Ana Lima"),
                                        AvailabilitySource::google, false},
                     AvailabilityPerson{QStringLiteral("bo"), QStringLiteral("bo"), std::nullopt, QStringLiteral("Bo Chen"),
                                        AvailabilitySource::brisko, false},
                     AvailabilityPerson{QStringLiteral("jo@partner.io"), std::nullopt, QStringLiteral("jo@partner.io"),
                                        std::nullopt, AvailabilitySource::none, false}};
    for (int d = 0; d < 7; ++d) {
        const QDate date = monday.addDays(d);
        AvailabilityDay day;
        day.date = date.toString(Qt::ISODate);
        day.working = d < 5;
        if (!day.working) {
            answer.days.append(day);
            continue;
        }
        day.workStart = *instantFromDateTime(QDateTime(date, QTime(9, 0)));
        day.workEnd = *instantFromDateTime(QDateTime(date, QTime(17, 0)));
        for (Instant at = *day.workStart; at.plusMicros(60 * kSchedulingGalleryMinute) <= *day.workEnd;
             at = at.plusMicros(30 * kSchedulingGalleryMinute)) {
            AvailabilitySlot slot;
            slot.start = at;
            slot.end = at.plusMicros(60 * kSchedulingGalleryMinute);
            const int hour = toLocalDateTime(at).time().hour();
            slot.state = SlotState::unknown;
            if (d == 1 && hour >= 9 && hour < 11) {
                slot.state = SlotState::partlyOpen;
                slot.busy = {QStringLiteral("ana")};
            } else if (d == 2 && hour == 11) {
                slot.state = SlotState::organizerBusy;
                slot.busy = {QStringLiteral("me"), QStringLiteral("bo")};
            } else if (d == 3 && hour == 14) {
                slot.state = SlotState::partlyOpen;
                slot.busy = {QStringLiteral("ana"), QStringLiteral("bo")};
            }
            day.slots.append(slot);
        }
        answer.days.append(day);
    }
    answer.best = {answer.days[0].slots[2], answer.days[2].slots[6], answer.days[4].slots[1]};
    return answer;
}

QList<GuestLinkState> schedulingGalleryLinks()
{
    return {{QStringLiteral("jo@partner.io"), GuestLinkStatus::claimed},
            {QStringLiteral("sam@outside.io"), GuestLinkStatus::sent},
            {QStringLiteral("noor@outside.io"), GuestLinkStatus::revoked},
            {QStringLiteral("lin@outside.io"), GuestLinkStatus::notSent}};
}

QWidget* schedulingGalleryColumn(QWidget* parent, int width)
{
    auto* column = new QWidget(parent);
    column->setFixedWidth(width);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    return column;
}

} // namespace

std::unique_ptr<QWidget> createSchedulingGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("schedulingGallery"));
    root->setAutoFillBackground(true);
    root->resize(1180, 900);
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    const Availability answer = schedulingGalleryAnswer();

    QWidget* left = schedulingGalleryColumn(root.get(), 520);
    auto* pills = new DurationPills(left);
    pills->setCustomOffered(true);
    pills->setValue(60);
    left->layout()->addWidget(pills);
    auto* custom = new DurationPills(left);
    custom->setCustomOffered(true);
    custom->setValue(45);
    left->layout()->addWidget(custom);
    auto* compact = new DurationPills(left);
    compact->setCompact(true);
    compact->setValue(30);
    left->layout()->addWidget(compact);
    auto* week = new CalendarCard(left);
    CalendarCardInputs inputs;
    inputs.availability = answer;
    inputs.removed = {QStringLiteral("jo@partner.io")};
    inputs.selectedStart = answer.days[0].slots[2].start;
    inputs.bestTimesCaption = QStringLiteral("Best times");
    inputs.canGoBack = false;
    inputs.refreshing = true;
    week->setInputs(inputs);
    left->layout()->addWidget(week);
    static_cast<QVBoxLayout*>(left->layout())->addStretch(1);
    row->addWidget(left, 0, Qt::AlignTop);

    QWidget* right = schedulingGalleryColumn(root.get(), 380);
    auto* day = new CalendarCard(right);
    CalendarCardInputs phone;
    phone.availability = answer;
    phone.removed = {QStringLiteral("ana")};
    phone.layout = CalendarCardLayout::day;
    phone.showBestTimes = false;
    phone.selectedStart = answer.days[1].slots[3].start;
    phone.error = QStringLiteral("Exception: timed out");
    day->setInputs(phone);
    right->layout()->addWidget(day);
    right->layout()->addWidget(new BestTimeRow(answer.best[1], QStringLiteral("You're busy"), false, true, true, right));
    auto links = std::make_shared<QList<GuestLinkState>>(schedulingGalleryLinks());
    GuestLinksCalls calls;
    calls.load = [links](QString) -> QCoro::Task<QList<GuestLinkState>> { co_return QList<GuestLinkState>(*links); };
    calls.resend = [](QString, QString email) -> QCoro::Task<GuestLinkChange> {
        co_return GuestLinkChange{std::nullopt, GuestLinksSent{{}, {email}}, {}};
    };
    calls.revoke = [](QString, QString email) -> QCoro::Task<GuestLinkChange> {
        co_return GuestLinkChange{GuestLinkState{email, GuestLinkStatus::revoked}, std::nullopt, {}};
    };
    calls.confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
    auto* list = new GuestLinksList(calls, right);
    list->setInputs(QStringLiteral("gallery-proposal"), QStringLiteral("open|gallery"));
    // One resend that the mail could not deliver, so its note shows.
    spawn(list->choose(QStringLiteral("sam@outside.io"), QStringLiteral("resend")), "gallery guest link");
    right->layout()->addWidget(list);
    static_cast<QVBoxLayout*>(right->layout())->addStretch(1);
    row->addWidget(right, 0, Qt::AlignTop);
    row->addStretch(1);
    return root;
}

} // namespace tolvik
