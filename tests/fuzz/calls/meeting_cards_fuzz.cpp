// The host's offer events and the card maps the card host reads. Neither reader throws; an offer
// has its id; a card read from a map reads back equal from its own map.
#include "support/fuzz_support.h"

#include "models/meeting_capture/capture_offer.h"
#include "models/meeting_capture/meeting_card.h"

#include <nlohmann/json.hpp>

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
    if (const std::optional<CaptureOffer> offer = CaptureOffer::fromNative(*input, QStringLiteral("w1"))) {
        if (offer->offerId.isEmpty())
            fuzz::fail("an offer has its id", QString());
        if (offer->meetingId || offer->chosen || offer->calendar)
            fuzz::fail("a new offer is neither armed, chosen nor from the calendar", offer->offerId);
    }
    if (const std::optional<MeetingCard> card = MeetingCard::fromMap(*input)) {
        const std::optional<MeetingCard> again = MeetingCard::fromMap(card->toMap());
        if (!again || !(*again == *card))
            fuzz::fail("a card reads back equal from its own map", card->id);
        if (card->closeAfterMs && *card->closeAfterMs < 0)
            fuzz::fail("a card never closes before it shows", card->id);
    }
    return 0;
}
