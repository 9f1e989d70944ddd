// Live captions events, transcript words answers and transcript documents. The caption set stays
// at most 40 lines sorted by start (untimed last) and never changes on an empty burst; words read
// back the same through their cached form; turns are trimmed and labels hold no colon.
#include "support/fuzz_support.h"

#include "models/calls/call_captions.h"
#include "models/calls/transcript_speakers.h"
#include "models/teams/workspace_settings_records.h"
#include "utils/json/json_read.h"

#include <limits>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

void checkTranscriptCaptions(const tolvik::CallCaptions& captions)
{
    using namespace tolvik;
    if (captions.lines().size() > CallCaptions::kMaxLines)
        fuzz::fail("at most 40 caption lines", QString::number(captions.lines().size()));
    qint64 previous = std::numeric_limits<qint64>::min();
    for (const CallCaption& line : captions.lines()) {
        const qint64 start = line.startMs.value_or(CallCaptions::kUntimedStartMs);
        if (start < previous)
            fuzz::fail("caption lines sorted by start", line.id);
        previous = start;
        if (line.id.isEmpty() || line.speaker.isEmpty())
            fuzz::fail("a caption line has an id and a speaker", line.id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const TranscriptTurn& turn : transcriptTurns(text)) {
        if (turn.speaker != turn.speaker.trimmed() || turn.text != turn.text.trimmed() || turn.speaker.contains(u':'))
            fuzz::fail("turns are trimmed and labels hold no colon", turn.speaker);
    }
    if (const std::optional<QString> name = speakerName(text); name && (name->contains(u':') || name->isEmpty()))
        fuzz::fail("an accepted name is not empty and has no colon", *name);

    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    const TranscriptWords words = TranscriptWords::fromJson(*input);
    if (TranscriptWords::fromJson(words.toJson()) != words)
        fuzz::fail("transcript words read back their cached form", QString::number(words.words.size()));

    // Each object is a captions event, or a transcript read's answer.
    QList<CallCaption> live;
    QList<CallCaption> rows;
    const Json* segments = input->is_object() ? JsonRead::field(*input, "segments") : nullptr;
    const Json* lines = input->is_object() ? JsonRead::field(*input, "lines") : nullptr;
    for (const Json& segment : segments && segments->is_array() ? *segments : Json::array()) {
        if (std::optional<CallCaption> line = CallCaption::fromEvent(segment))
            live.append(*line);
    }
    for (const Json& line : lines && lines->is_array() ? *lines : Json::array()) {
        if (std::optional<CallCaption> row = CallCaption::fromTranscriptLine(line))
            rows.append(*row);
    }
    CallCaptions captions = CallCaptions::empty().applyCatchUp(rows);
    checkTranscriptCaptions(captions);
    for (int i = 0; i < 3; ++i) {
        captions = captions.applyLive(live);
        checkTranscriptCaptions(captions);
        captions = captions.applyCatchUp(rows);
        checkTranscriptCaptions(captions);
    }
    if (!(captions.applyLive({}) == captions))
        fuzz::fail("an empty burst keeps the same captions", QString::number(captions.lines().size()));
    return 0;
}
