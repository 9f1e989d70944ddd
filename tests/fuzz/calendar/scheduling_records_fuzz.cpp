// The scheduling answers of the meetings backend: a proposal's open times, guest links and their
// changes, the booking page and pages of hidden busy blocks. Reading throws nothing, and what is
// read keeps the rules the readers promise.
#include "support/fuzz_support.h"

#include "models/calendar/scheduling_records.h"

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

    ProposalChange edit;
    edit.title = page.slug;
    edit.durationMinutes = page.horizonDays;
    const Json written = edit.toJson();
    if (written.contains("participant_ids") || written.contains("invite_emails") || written.contains("title") != edit.title.has_value())
        fuzz::fail("a proposal change writes only what it carries", QString::fromStdString(written.dump()));
    return 0;
}
