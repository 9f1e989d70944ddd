#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace tolvik {

struct CallFacts;

// One paragraph of a transcript: the label in front of it (empty without one) and the rest.
struct TranscriptTurn
{
    QString speaker;
    QString text;

    QString toString() const { return QStringLiteral("TranscriptTurn(") + speaker + QStringLiteral(": ") + text + u')'; }
    bool operator==(const TranscriptTurn&) const = default;
};

// One voice of a transcript: its label and the first line it said (one-spaced, at most 200).
struct TranscriptSpeaker
{
    QString label;
    QString sample;

    QString toString() const
    {
        return QStringLiteral("TranscriptSpeaker(") + label + QStringLiteral(": ") + sample + u')';
    }
    bool operator==(const TranscriptSpeaker&) const = default;
};

// The turns of a transcript's Markdown: paragraphs split at blank lines, each led by a label of
// 1 to 200 characters and a colon followed by white space (so "10:30" never makes one).
QList<TranscriptTurn> transcriptTurns(const std::optional<QString>& content);
// The distinct labelled speakers in order of first appearance.
QList<TranscriptSpeaker> speakersOfTurns(const QList<TranscriptTurn>& turns);
// A placeholder label: "Speaker" and capital letters.
bool isUnnamedSpeaker(const QString& name);
// The name one-spaced and trimmed; none when empty, over 200 characters or holding a colon.
std::optional<QString> speakerName(const QString& input);

// Which call's transcript a speaker view works on.
struct CallSpeakersKey
{
    QString documentId;
    QString sessionPk;

    bool operator==(const CallSpeakersKey&) const = default;
    std::strong_ordering operator<=>(const CallSpeakersKey& other) const
    {
        if (const int byDocument = documentId.compare(other.documentId))
            return byDocument <=> 0;
        return sessionPk.compare(other.sessionPk) <=> 0;
    }
};

inline size_t qHash(const CallSpeakersKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.documentId, key.sessionPk);
}

struct CallSpeakersSource
{
    CallSpeakersKey key;
    QMap<QString, QString> guesses; // the backend's guess of who an unnamed label is
    QStringList people;            // the caller, then who joined, then who was invited

    // None unless the call has both a session key and a transcript document.
    static std::optional<CallSpeakersSource> ofFacts(const CallFacts& facts);

    bool operator==(const CallSpeakersSource&) const = default;
};

inline size_t qHash(const CallSpeakersSource& source, size_t seed = 0)
{
    return qHashMulti(seed, source.key, source.people);
}

} // namespace tolvik
