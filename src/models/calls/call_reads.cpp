#include "models/calls/call_reads.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <cmath>
#include <stdexcept>

namespace tolvik {

QString callLensKindName(CallLensKind kind)
{
    switch (kind) {
    case CallLensKind::all:
        return QStringLiteral("all");
    case CallLensKind::calls:
        return QStringLiteral("calls");
    case CallLensKind::meetings:
        return QStringLiteral("meetings");
    }
    return QStringLiteral("all");
}

std::vector<Json> callReplyRows(const Json& value)
{
    return JsonRead::objectList(value);
}

namespace {

// "Someone" for a missing, non-text or blank speaker.
QString callCaptionSpeaker(const Json& value)
{
    const QString speaker = JsonRead::text(value, "speaker").value_or(QString()).trimmed();
    return speaker.isEmpty() ? QStringLiteral("Someone") : speaker;
}

std::optional<QString> callCaptionUser(const Json& value)
{
    std::optional<QString> user = JsonRead::text(value, "user_id");
    if (user && user->isEmpty())
        user.reset();
    return user;
}

} // namespace

std::optional<CallCaption> CallCaption::fromEvent(const Json& segment)
{
    const std::optional<QString> id = JsonRead::text(segment, "id");
    const std::optional<QString> text = JsonRead::text(segment, "text");
    if (!id || id->isEmpty() || !text)
        return std::nullopt;
    CallCaption caption;
    caption.id = *id;
    caption.seq = JsonRead::truncatedInteger(segment, "seq");
    caption.speaker = callCaptionSpeaker(segment);
    caption.userId = callCaptionUser(segment);
    caption.text = *text;
    caption.isFinal = JsonRead::boolean(segment, "final").value_or(false);
    caption.startMs = JsonRead::truncatedInteger(segment, "start_ms");
    caption.guest = JsonRead::boolean(segment, "guest").value_or(false);
    return caption;
}

std::optional<CallCaption> CallCaption::fromTranscriptLine(const Json& line)
{
    const std::optional<qint64> seq = JsonRead::truncatedInteger(line, "seq");
    const std::optional<QString> said = JsonRead::text(line, "said");
    if (!seq || !said)
        return std::nullopt;
    CallCaption caption;
    caption.id = QStringLiteral("seq:") + QString::number(*seq);
    caption.seq = seq;
    caption.speaker = callCaptionSpeaker(line);
    caption.userId = callCaptionUser(line);
    caption.text = *said;
    caption.isFinal = true;
    caption.startMs = JsonRead::truncatedInteger(line, "start_ms");
    caption.guest = !caption.userId;
    return caption;
}

CallTranscript CallTranscript::fromReply(const Json& reply)
{
    CallTranscript transcript;
    transcript.documentId = JsonRead::text(reply, "document_id");
    for (const Json& row : JsonRead::objectList(reply, "lines")) {
        const std::optional<QString> text = JsonRead::text(row, "text");
        if (!text)
            continue;
        transcript.lines.append(*text);
        std::optional<QString> voice = JsonRead::text(row, "voice");
        if (voice && voice->isEmpty())
            voice.reset();
        transcript.voices.append(std::move(voice));
    }
    transcript.live = JsonRead::boolean(reply, "live").value_or(false);
    return transcript;
}

std::optional<LearnedTranscriptWord> LearnedTranscriptWord::fromJson(const Json& value)
{
    const std::optional<QString> team = JsonRead::text(value, "team_id");
    const std::optional<QString> word = JsonRead::text(value, "word");
    if (!team || !word)
        return std::nullopt;
    return LearnedTranscriptWord{*team, *word};
}

std::optional<LearnedTranscriptWord> learnedTranscriptWord(const Json& renameAnswer)
{
    const Json* word = JsonRead::field(renameAnswer, "word_added");
    return word ? LearnedTranscriptWord::fromJson(*word) : std::nullopt;
}

CallHistoryPage CallHistoryPage::fromReply(const Json& reply)
{
    CallHistoryPage page;
    page.calls = JsonRead::objectList(reply, "calls");
    page.ongoing = JsonRead::objectList(reply, "ongoing");
    const std::optional<QString> before = JsonRead::text(reply, "next_before");
    const std::optional<QString> beforeId = JsonRead::text(reply, "next_before_id");
    if (before) {
        const std::optional<Instant> at = parseIsoLenient(*before);
        if (!at)
            throw std::invalid_argument("next_before is not a time");
        if (beforeId)
            page.next = CallHistoryCursor{*at, *beforeId};
    }
    return page;
}

} // namespace tolvik
