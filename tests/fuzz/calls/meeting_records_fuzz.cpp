// Scheduled meetings from the backend and from "meetings.meeting" events: the full, upcoming and
// meeting-command forms, meeting-proposal metadata, lobby answers of a join by code, the refusals of the meeting commands, and availability answers. Reading throws nothing but the
// readers' std::invalid_argument; a meeting read in the full form writes back and reads the same.
#include "support/fuzz_support.h"

#include "core/calendar/meeting_proposal.h"
#include "models/calendar/availability.h"
#include "models/calendar/availability_view.h"
#include "models/calendar/availability_window.h"
#include "models/meetings/meeting_lobby.h"
#include "models/meetings/scheduled_call.h"
#include "services/backend/backend_error.h"
#include "services/meetings/scheduled_call_service.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

void meetingRecordsRoundTrip(const tolvik::ScheduledCall& meeting)
{
    const tolvik::Json written = meeting.toJson();
    tolvik::ScheduledCall again;
    try {
        again = tolvik::ScheduledCall::fromJson(written);
    } catch (const std::invalid_argument&) {
        tolvik::fuzz::fail("a written meeting reads back", QString::fromStdString(written.dump()));
    }
    if (!(again == meeting))
        tolvik::fuzz::fail("a written meeting reads back the same", QString::fromStdString(written.dump()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    using tolvik::ScheduledCall;
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    try {
        meetingRecordsRoundTrip(ScheduledCall::fromJson(*input));
    } catch (const std::invalid_argument&) {
    }
    try {
        const ScheduledCall command = ScheduledCall::fromMeetingCommandJson(*input);
        const auto room = input->find("room_id");
        if (room == input->end() && command.chatRoomId)
            tolvik::fuzz::fail("a command answer without room_id has no room", command.id);
        meetingRecordsRoundTrip(command);
    } catch (const std::invalid_argument&) {
    }
    try {
        const ScheduledCall upcoming = ScheduledCall::fromUpcomingJson(*input);
        if (upcoming.invites || upcoming.scheduledEndAt || upcoming.invitedEmailCount != 0)
            tolvik::fuzz::fail("the upcoming form reads no invitations or end", upcoming.id);
    } catch (const std::invalid_argument&) {
    }
    // An event: its data, without the address list, merged with a known copy of itself.
    if (input->is_object()) {
        Json event = *input;
        event.erase("invited_emails");
        try {
            const ScheduledCall read = ScheduledCall::fromJson(event);
            const ScheduledCall merged = read.withKnownInvites(read);
            if (!(merged == read))
                tolvik::fuzz::fail("a meeting merged with itself is itself", read.id);
        } catch (const std::invalid_argument&) {
        }
    }
    // A refusal of any body: a message always, "HTTP <status>" when the body gave none.
    for (const int status : {400, 409, 502}) {
        const tolvik::CommandRefusal refusal = tolvik::CommandRefusal::fromError(tolvik::BackendError::fromAnswer(status, *input));
        if (refusal.message().isEmpty() || refusal.status() != status)
            tolvik::fuzz::fail("a refusal has a message and its status", refusal.code());
    }
    // A proposal card reads whole or not at all: an id, a title, a length, a window.
    if (const std::optional<tolvik::MeetingProposalCardData> card = tolvik::MeetingProposalCardData::fromMetadata(*input)) {
        if (card->proposalId.isEmpty() || card->title.trimmed().isEmpty() || card->durationMinutes <= 0)
            tolvik::fuzz::fail("a read proposal has an id, a title and a length", card->proposalId);
        std::optional<tolvik::Availability> availability;
        try {
            availability = tolvik::Availability::fromJson(*input);
        } catch (const std::invalid_argument&) {
        }
        const tolvik::Availability shown
            = tolvik::withinWindow(availability.value_or(tolvik::Availability{}), card->windowStart, card->windowEnd);
        const tolvik::AvailabilityView view(shown);
        for (const tolvik::AvailabilitySlot& slot : shown.best) {
            if (slot.start < card->windowStart || slot.end > card->windowEnd)
                tolvik::fuzz::fail("a best time shown lies in the window", card->proposalId);
            if (tolvik::bestTimeNote(view, slot).isEmpty())
                tolvik::fuzz::fail("a best time has a note", card->proposalId);
        }
    }
    tolvik::GuestLinksSent::fromJson(*input);
    // A lobby answer names its request; anything else lets the caller in.
    if (const std::optional<tolvik::MeetingLobbyWait> wait = tolvik::MeetingLobbyWait::fromJoinAnswer(*input)) {
        if (wait->requestId.isEmpty() || (wait->meetingTitle && wait->meetingTitle->trimmed().isEmpty()))
            tolvik::fuzz::fail("a lobby wait has its request and no blank title", wait->requestId);
    }
    return 0;
}
