// Meeting capture answers (start, uploads, listening) and a stored capture outbox. The answer
// readers throw only RecordFormatError; a stored capture that reads keeps its rules and reads back
// equal from its own JSON.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/meeting_capture/capture_answers.h"
#include "models/meeting_capture/pending_capture.h"
#include "models/meeting_capture/speaking_span.h"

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
    try {
        const CaptureStartAnswer answer = CaptureStartAnswer::fromJson(*input);
        if (answer.options.contains(QString()) && !input->contains("options"))
            fuzz::fail("options come only from the answer", QString());
    } catch (const RecordFormatError&) {
        // A wrongly typed key is the reader's one refusal.
    }
    for (const CaptureUpload& upload : CaptureUpload::listFromJson(*input))
        Q_UNUSED(upload);
    LiveListeningState::fromJson(input->is_object() && input->contains("live") ? (*input)["live"] : *input);

    const Json entries = input->is_array() ? *input : Json::array({*input});
    for (const Json& entry : entries) {
        const std::optional<PendingCapture> capture = PendingCapture::fromJson(entry);
        if (!capture)
            continue;
        if (capture->recordingId.isEmpty() || capture->captureKey.isEmpty() || capture->micPath.isEmpty())
            fuzz::fail("a stored capture has its ids and mic file", capture->recordingId);
        if (capture->attempts < 0)
            fuzz::fail("attempts are never negative", QString::number(capture->attempts));
        const std::optional<PendingCapture> again = PendingCapture::fromJson(capture->toJson());
        if (!again || !(*again == *capture))
            fuzz::fail("a capture reads back equal from its own form", capture->recordingId);
    }
    const Instant heardAt = Instant::fromSeconds(1'772'000'000);
    QList<SpeakingSpan> spans;
    for (const Json& entry : entries) {
        for (const std::optional<SpeakingSpan>& span : {SpeakingSpan::fromEpochMs(entry, heardAt), SpeakingSpan::fromJson(entry)}) {
            if (!span)
                continue;
            if (span->end < span->start || span->name.isEmpty())
                fuzz::fail("a span has a speaker and never ends before it starts", span->name);
            // The stored form keeps milliseconds: once written, a span writes the same again.
            const std::optional<SpeakingSpan> again = SpeakingSpan::fromJson(span->toJson());
            if (!again || again->name != span->name || again->toJson() != span->toJson())
                fuzz::fail("a span reads back from its own form", span->name);
            spans.append(*span);
        }
    }
    const QList<SpeakingSpan> merged = SpeakingSpan::merged(spans);
    if (merged.size() > SpeakingSpan::kMaxMerged || merged.size() > spans.size())
        fuzz::fail("merging never adds spans", QString::number(merged.size()));
    for (qsizetype i = 1; i < merged.size(); ++i)
        if (merged[i].start < merged[i - 1].start)
            fuzz::fail("merged spans are in order of their start", merged[i].name);
    return 0;
}
