#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The one inline reference format of the whole system:
// "@[" kind ":" escaped id ":" escaped label "]". Escaping turns "\" into
// "\\", ":" into "\:" and "]" into "\]"; the kind is never escaped.

// everyone, then here: the order the mention picker offers them in.
enum class BroadcastMention { everyone, here };
QString broadcastMentionName(BroadcastMention mention);

// One token found in a text. Offsets are UTF-16 code units of the text as
// written (still escaped); id and label are unescaped.
struct MentionToken
{
    QString kind;
    QString id;
    QString label;
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const MentionToken&) const = default;
};

QString escapeMentionField(const QString& text);
QString unescapeMentionField(const QString& text);

// The caller gives a non-empty label ("Untitled" or a display name instead of nothing).
QString buildMentionToken(const QString& kind, const QString& id, const QString& label);
QString groupMentionToken(const QString& teamId, const QString& name);

// Every token of the twelve kinds, left to right, not overlapping.
QList<MentionToken> parseMentionTokens(const QString& text);
// Every token reads as "@" plus its label; a token cut off at the very end
// (a shortened preview) keeps what can be read of its label.
QString cleanMentionTokens(const QString& text);
// Distinct team ids of group tokens (as written), in order of first appearance.
QStringList teamIdsIn(const QString& text);
// "@everyone", "@all", "@channel" as words, or an everyone token; "here" does not count.
bool mentionsEveryone(const QString& text);

// The query typed after "@" at the cursor ("" for a lone "@"), or none.
std::optional<QString> mentionQueryAt(const QString& text, qsizetype cursor);

// Names hold spaces ("Ada Lind", "My Wendo"): a query that runs on over them, words at most.
constexpr int kSpacedMentionWords = 4;
// The query after "@" at the cursor when it runs over single spaces on one line ("Ada L" in
// "hi @Ada L"): the "@" starts a word and is no "@@" or "@[" and no token stands between. None when
// the stretch holds no space (mentionQueryAt answers then) or is no such query. A picker keeps it only
// while one of its rows still matches (mentionLabelMatches), so a space after a finished name ends it.
std::optional<QString> spacedMentionQueryAt(const QString& text, qsizetype cursor);
// Whether a row's name still matches what is typed: it holds the query, letter case aside.
bool mentionLabelMatches(const QString& label, const QString& query);

struct MentionReplacement
{
    QString text;
    qsizetype cursor = 0;

    bool operator==(const MentionReplacement&) const = default;
};
// Replaces the "@query" before the cursor by the token and one space; the
// text after the cursor stays. None when there is no "@" before the cursor.
std::optional<MentionReplacement> replaceMentionQuery(const QString& text, qsizetype cursor, const QString& token);

// What a document comment sends: "entity_mentions" (tasks and documents) and
// "mentions" (people and agents), each in text order.
struct MentionPayloads
{
    Json entityMentions = Json::array();
    Json personMentions = Json::array();
};
MentionPayloads mentionPayloadsFor(const QString& text);

// For the message bubble. Broadcast: case-insensitive, group 1 the kind,
// empty id and label allowed. Group: group 1 the team id, group 2 the label
// (still escaped); escapes are not recognised.
const QRegularExpression& broadcastMentionTokenRegex();
const QRegularExpression& groupMentionTokenRegex();

} // namespace tolvik
