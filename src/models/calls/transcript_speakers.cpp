#include "models/calls/transcript_speakers.h"

#include "models/chat/agents/call_facts.h"

#include <QRegularExpression>
#include <QSet>

namespace tolvik {

namespace {

constexpr int kTranscriptLabelMax = 200;

const QRegularExpression& transcriptParagraphBreak()
{
    static const QRegularExpression pattern(QStringLiteral("\\r?\\n[ \\t]*\\r?\\n"));
    return pattern;
}

const QRegularExpression& transcriptLabel()
{
    static const QRegularExpression pattern(QStringLiteral("^([^:\\n]{1,200}):(?=\\s|$)"));
    return pattern;
}

const QRegularExpression& transcriptWhiteRun()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

} // namespace

QList<TranscriptTurn> transcriptTurns(const std::optional<QString>& content)
{
    QList<TranscriptTurn> turns;
    if (!content || content->isEmpty())
        return turns;
    const QStringList paragraphs = content->split(transcriptParagraphBreak());
    turns.reserve(paragraphs.size());
    for (const QString& raw : paragraphs) {
        const QString paragraph = raw.trimmed();
        if (paragraph.isEmpty())
            continue;
        const QRegularExpressionMatch match = transcriptLabel().match(paragraph);
        if (match.hasMatch()) {
            const QString label = match.captured(1).trimmed();
            if (!label.isEmpty()) {
                turns.append(TranscriptTurn{label, paragraph.mid(match.capturedEnd(0)).trimmed()});
                continue;
            }
        }
        turns.append(TranscriptTurn{QString(), paragraph});
    }
    return turns;
}

QList<TranscriptSpeaker> speakersOfTurns(const QList<TranscriptTurn>& turns)
{
    QList<TranscriptSpeaker> speakers;
    QSet<QString> seen;
    for (const TranscriptTurn& turn : turns) {
        if (turn.speaker.isEmpty() || seen.contains(turn.speaker))
            continue;
        seen.insert(turn.speaker);
        QString sample;
        for (const QString& line : turn.text.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
            const QString cleaned = QString(line).replace(transcriptWhiteRun(), QStringLiteral(" ")).trimmed();
            if (!cleaned.isEmpty()) {
                sample = cleaned.left(kTranscriptLabelMax);
                break;
            }
        }
        speakers.append(TranscriptSpeaker{turn.speaker, sample});
    }
    return speakers;
}

bool isUnnamedSpeaker(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^Speaker [A-Z]+$"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> speakerName(const QString& input)
{
    const QString cleaned = QString(input).replace(transcriptWhiteRun(), QStringLiteral(" ")).trimmed();
    if (cleaned.isEmpty() || cleaned.size() > kTranscriptLabelMax || cleaned.contains(u':'))
        return std::nullopt;
    return cleaned;
}

std::optional<CallSpeakersSource> CallSpeakersSource::ofFacts(const CallFacts& facts)
{
    if (!facts.sessionPk || facts.sessionPk->isEmpty() || !facts.transcriptDocId || facts.transcriptDocId->isEmpty())
        return std::nullopt;
    CallSpeakersSource source;
    source.key = CallSpeakersKey{*facts.transcriptDocId, *facts.sessionPk};
    source.guesses = facts.speakerGuesses;
    QStringList all{facts.callerId};
    all += facts.joinedIds;
    all += facts.inviteeIds;
    for (const QString& id : all) {
        if (!id.isEmpty() && !source.people.contains(id))
            source.people.append(id);
    }
    return source;
}

} // namespace tolvik
