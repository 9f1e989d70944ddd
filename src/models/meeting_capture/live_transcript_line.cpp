#include "models/meeting_capture/live_transcript_line.h"

#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace tolvik {

LiveTranscriptLine parseLiveTranscriptLine(const QString& text)
{
    // "." spans line breaks: the words of one line may run over several.
    static const QRegularExpression pattern(QStringLiteral(R"(^\[([0-9:]+)\]\s*(?:([^:]+?):\s)?(.*)$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    LiveTranscriptLine line;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || match.capturedEnd(0) != text.size()) {
        line.words = text;
        return line;
    }
    line.time = match.captured(1);
    line.speaker = match.captured(2).trimmed();
    line.words = match.captured(3);
    return line;
}

std::optional<LiveNotesContext> LiveNotesContext::fromRoomEvent(const Json& data)
{
    const Json* payload = JsonRead::object(data, "message");
    if (!payload)
        payload = JsonRead::object(data, "record");
    if (!payload)
        payload = &data;
    const Json* context = JsonRead::object(*payload, "ai_context");
    if (!context)
        return std::nullopt;
    const std::optional<QString> sessionPk = JsonRead::text(*context, "session_pk");
    if (!sessionPk)
        return std::nullopt;
    LiveNotesContext notes;
    notes.sessionPk = *sessionPk;
    notes.notesDocumentId = JsonRead::text(*context, "notes_document_id");
    if (const Json* live = JsonRead::object(*context, "live"))
        notes.listening = LiveListeningState::fromJson(*live);
    return notes;
}

} // namespace tolvik
