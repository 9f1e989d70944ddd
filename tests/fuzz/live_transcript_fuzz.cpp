// Live meeting transcripts: a transcript line split into time, speaker and words, the backend's
// transcript answer, and a room event's "ai_context". A split line keeps its words as a suffix of
// the text, with the time inside the leading brackets; the readers never throw.
#include "support/fuzz_support.h"

#include "models/calls/call_reads.h"
#include "models/meeting_capture/live_transcript_line.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QString text = fuzz::text(data, size);
    const LiveTranscriptLine line = parseLiveTranscriptLine(text);
    if (!text.endsWith(line.words))
        fuzz::fail("the words are the end of the line", text);
    if (line.time.isEmpty() && (line.words != text || !line.speaker.isEmpty()))
        fuzz::fail("a line without its time is kept whole", text);
    if (!line.time.isEmpty() && !text.startsWith(u'[' + line.time + u']'))
        fuzz::fail("the time is what stands in the leading brackets", text);
    if (line.speaker != line.speaker.trimmed() || line.speaker.contains(u':'))
        fuzz::fail("a speaker is trimmed and holds no colon", text);
    if (line.voice)
        fuzz::fail("a parsed line has no voice", text);

    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    const CallTranscript transcript = CallTranscript::fromReply(*input);
    if (transcript.voices.size() != transcript.lines.size())
        fuzz::fail("one voice entry per line", QString());
    for (const QString& row : transcript.lines)
        static_cast<void>(parseLiveTranscriptLine(row));
    if (const std::optional<LiveNotesContext> context = LiveNotesContext::fromRoomEvent(*input)) {
        if (context->listening && context->listening->isListening() && (context->listening->off || context->listening->paused))
            fuzz::fail("a listening state is one of on, paused, off or unavailable", QString());
    }
    return 0;
}
