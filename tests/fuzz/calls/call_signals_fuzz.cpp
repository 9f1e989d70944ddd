// Realtime call events and the call state's rows: delta payloads, signal envelopes, participant
// rows, transcripts and history pages. Each reader either refuses with the error it promises or
// gives a value that keeps its rules (trimmed ids, voices parallel to lines, a roster led by this
// user).
#include "support/fuzz_support.h"

#include "core/calls/call_roster.h"
#include "models/calls/call_deltas.h"
#include "models/calls/call_reads.h"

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
    try {
        (void)callSignalFromEnvelope(*input);
    } catch (const std::invalid_argument&) {
        // A mistyped or unknown envelope is refused; the listener drops it.
    }
    try {
        if (const std::optional<CallHoldDelta> hold = parseCallHoldDelta(*input)) {
            if (hold->sessionId.isEmpty() || hold->sessionId != hold->sessionId.trimmed() || hold->fromUserId.isEmpty())
                fuzz::fail("a hold names a trimmed session and sender", hold->sessionId);
        }
    } catch (const std::invalid_argument&) {
        // As above.
    }
    (void)hasRespondedToRing(*input, QStringLiteral("u1"));
    const CallTranscript transcript = CallTranscript::fromReply(*input);
    if (transcript.voices.size() != transcript.lines.size())
        fuzz::fail("voices run parallel to lines", QString::number(transcript.lines.size()));
    try {
        (void)CallHistoryPage::fromReply(*input);
    } catch (const std::invalid_argument&) {
        // A next page time that is not a time.
    }
    (void)CallCaption::fromTranscriptLine(*input);
    try {
        const ParticipantBusRow row = ParticipantBusRow::fromRealtimeRow(*input);
        if (row.userId != row.userId.trimmed() || row.mediaIdentity != row.mediaIdentity.trimmed())
            fuzz::fail("row ids are trimmed", row.userId);
        CallTiles tiles = {RemoteParticipantState::fromPeer(row.mediaIdentity, {}, QStringLiteral("User 1"), std::nullopt)};
        tiles = applyParticipantBusRow(tiles, row);
        const ConnectingSeeds seeds = reconcileSeeds({}, {row}, {}, QStringLiteral("me"), Instant::fromSeconds(0));
        ParticipantOrdering ordering;
        const QList<CallPerson> roster = selectCallRoster({}, {}, ordering, tiles, seeds, {});
        if (roster.isEmpty() || !roster.first().isLocal)
            fuzz::fail("this user leads the roster", QString::number(roster.size()));
        (void)selectCallCards(roster, selectStage(roster, row.mediaIdentity));
    } catch (const std::invalid_argument&) {
        // A row with a mistyped field is unreadable; its caller handles it.
    }
    return 0;
}
