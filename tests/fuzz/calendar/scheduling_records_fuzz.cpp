// The scheduling answers of the meetings backend: availability answers, invitations, proposal
// cards, a proposal's open times, guest links and their changes, the booking page, pages of hidden
// busy blocks and stored working hours. Only an availability answer with a slot lacking its times
// throws (std::invalid_argument); everything read keeps the rules the readers promise.
#include "support/fuzz_support.h"

#include "core/calendar/meeting_proposal.h"
#include "models/calendar/availability.h"
#include "models/calendar/availability_view.h"
#include "models/calendar/meeting_invite.h"
#include "models/calendar/scheduling_records.h"
#include "models/calendar/working_hours.h"

#include <algorithm>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;

    const ProposalOpenTimes times = proposalOpenTimesFromJson(*input);
    for (const AvailabilitySlot& slot : times.best + times.others) {
        if (slot.state != SlotState::open || !slot.busy.isEmpty() || !slot.outsideHours.isEmpty() || slot.past)
            fuzz::fail("an open time is open with nobody busy", QString::fromStdString(input->dump()));
    }

    if (const std::optional<GuestLinkState> link = GuestLinkState::fromJson(*input); link && link->email.isEmpty())
        fuzz::fail("a guest link has an address", QString::fromStdString(input->dump()));
    const std::optional<GuestLinksSent> sent = GuestLinksSent::fromJson(*input);
    if (sent.has_value() != input->is_object())
        fuzz::fail("guest links sent are read from objects only", QString::fromStdString(input->dump()));
    const GuestLinkChange change = GuestLinkChange::fromJson(*input);
    if (change.link && change.link->email.isEmpty())
        fuzz::fail("a changed link has an address", QString::fromStdString(input->dump()));

    const BookingPageSettings page = BookingPageSettings::fromJson(*input);
    if (!input->is_object() && !(page == BookingPageSettings{}))
        fuzz::fail("a booking page read from a non-object is the default", QString::fromStdString(input->dump()));

    const HiddenBusyPage hidden = HiddenBusyPage::fromJson(*input);
    if (!input->is_object() && (!hidden.items.isEmpty() || hidden.nextCursor))
        fuzz::fail("a hidden page read from a non-object is empty", QString::fromStdString(input->dump()));

    // An availability answer reads back the same once written; removing its first person keeps
    // best times non-overlapping and within three.
    try {
        const Availability availability = Availability::fromJson(*input);
        if (!(Availability::fromJson(availability.toJson()) == availability))
            fuzz::fail("a written availability answer reads back the same", QString::fromStdString(availability.toJson().dump()));
        QSet<QString> removed;
        if (!availability.people.isEmpty())
            removed.insert(availability.people.first().key);
        const AvailabilityView view(availability, {}, removed);
        const QList<AvailabilitySlot> best = view.best();
        if (!removed.isEmpty() && best.size() > 3)
            fuzz::fail("at most three best times", QString::number(best.size()));
        for (qsizetype i = 1; !removed.isEmpty() && i < best.size(); ++i) {
            if (best[i].start < best[i - 1].end && best[i - 1].start < best[i].end)
                fuzz::fail("best times never overlap", QString::fromStdString(input->dump()));
        }
        for (const AvailabilityDay& day : availability.days) {
            if (!day.calendarDate().isValid())
                fuzz::fail("a day always has a calendar date", day.date);
            for (const AvailabilitySlot& slot : day.slots)
                bestTimeNote(view, slot);
        }
    } catch (const std::invalid_argument&) {
    }

    if (const std::optional<QList<MeetingInvite>> invites = MeetingInvite::listFromJson(*input)) {
        for (const MeetingInvite& invite : *invites) {
            if (invite.reason && invite.reason->trimmed() != *invite.reason)
                fuzz::fail("an invitation's reason is trimmed and never blank", *invite.reason);
        }
    } else if (input->is_array()) {
        fuzz::fail("a list always reads as invitations", QString::fromStdString(input->dump()));
    }

    if (const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMetadata(*input)) {
        if (card->proposalId.isEmpty() || card->title.trimmed().isEmpty())
            fuzz::fail("a proposal card has an id and a title", card->proposalId);
    }

    if (const std::optional<WorkingHours> hours = WorkingHours::tryParse(*input)) {
        const std::optional<int> from = WorkingHours::minutesOf(hours->start);
        const std::optional<int> until = WorkingHours::minutesOf(hours->end);
        if (hours->days.isEmpty() || !from || !until || *from >= *until
            || !std::is_sorted(hours->days.begin(), hours->days.end()) || hours->days.front() < 1 || hours->days.back() > 7)
            fuzz::fail("parsed working hours are a valid week", QString::fromStdString(hours->toJson().dump()));
        if (WorkingHours::tryParse(hours->toJson()) != hours)
            fuzz::fail("working hours read back the same", QString::fromStdString(hours->toJson().dump()));
    }

    ProposalChange edit;
    edit.title = page.slug;
    edit.durationMinutes = page.horizonDays;
    const Json written = edit.toJson();
    if (written.contains("participant_ids") || written.contains("invite_emails") || written.contains("title") != edit.title.has_value())
        fuzz::fail("a proposal change writes only what it carries", QString::fromStdString(written.dump()));
    return 0;
}
