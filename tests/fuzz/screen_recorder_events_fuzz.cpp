// What the host's recorder sends: "onEvent" maps, "takePendingRecordings" answers, and the
// stored list of unclaimed recordings, each of which may be anything.
#include "support/fuzz_support.h"

#include "services/media/screen_recording_service.h"
#include "services/media/unclaimed_screen_recordings.h"
#include "utils/json/json.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    const tolvik::Json json = tolvik::Json::parse(text.toStdString(), nullptr, false);

    const tolvik::ParsedScreenRecorderEvent parsed = tolvik::parseScreenRecorderEvent(json);
    if (parsed.callShareEnded && parsed.event)
        tolvik::fuzz::fail("the end of a call's share is no recorder event", text.left(200));
    if (parsed.event) {
        const tolvik::ScreenRecorderEvent& event = *parsed.event;
        if (event.path && event.path->isEmpty())
            tolvik::fuzz::fail("a path is never empty", text.left(200));
        if (event.kind == tolvik::ScreenRecorderEvent::Kind::finished && !event.path)
            tolvik::fuzz::fail("a finished recording has a file", text.left(200));
        if (event.kind == tolvik::ScreenRecorderEvent::Kind::failed && event.message.isEmpty())
            tolvik::fuzz::fail("a failure always says something", text.left(200));
    }
    for (const tolvik::PendingScreenRecording& pending : tolvik::parsePendingScreenRecordings(json)) {
        if (pending.path.isEmpty() || (pending.roomId && pending.roomId->isEmpty()))
            tolvik::fuzz::fail("a pending recording has a path and no empty room", text.left(200));
    }
    for (const tolvik::UnclaimedScreenRecording& stored : tolvik::parseUnclaimedScreenRecordings(text)) {
        if (stored.path.isEmpty())
            tolvik::fuzz::fail("a stored recording has a path", text.left(200));
        const std::optional<tolvik::UnclaimedScreenRecording> again = tolvik::UnclaimedScreenRecording::fromJson(stored.toJson());
        if (!again || *again != stored)
            tolvik::fuzz::fail("a stored recording reads back as written", text.left(200));
    }
    return 0;
}
