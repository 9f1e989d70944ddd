#pragma once

#include "core/chat/mention_tokens.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/search/search_result.h"
#include "models/teams/team.h"
#include "models/work/entity.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// What the mention picker offers, worked out from its inputs. Pure: the
// picker widget draws these rows and runs their choices.

enum class MentionGlyph { broadcast, group, task, document };

// What choosing a row does.
struct MentionChoice
{
    enum class Kind { none, participant, nonMember, entity, broadcast, group };
    Kind kind = Kind::none;
    ChatParticipant participant; // participant, nonMember
    Entity entity;               // entity
    BroadcastMention broadcast = BroadcastMention::everyone;
    Team group;
};

struct MentionRow
{
    QString label;
    std::optional<QString> subtitle;
    std::optional<QString> personId; // absent for agents
    std::optional<QString> avatarUrl;
    std::optional<MentionGlyph> glyph;
    // Absent for a person; an agent's actor id when purpose-built, else empty.
    std::optional<QString> agentId;
    MentionChoice choice;
    bool highlighted = false;
    bool bold = false;
    bool selectable = true; // false for a section heading
    int depth = 0;
};

struct MentionPickerInputs
{
    QList<ChatParticipant> participants; // the room's mentionable members, as the host filtered them
    QList<Entity> entities;              // tasks and documents, already filtered for the query
    QString query;                       // typed after the at sign
    bool phoneLayout = false;
    bool broadcastAllowed = false;       // everyone, here and group rows
    QList<Team> groups;                  // the workspace's groups; read only when broadcasts are allowed
    std::optional<QList<SearchResult>> searchResults; // none: the local list only
    QSet<QString> seatedActorIds;        // the members and the signed-in user
    bool nonMembersAllowed = false;      // the host also takes non-member choices
    std::optional<ChatParticipant> ownAssistant;
    std::optional<int> cardMaxHeight;
};

inline constexpr int kMentionEntityCap = 8;

// The rows in order, headings included; the ranked list (a query and search
// results) has no headings. Nothing is highlighted.
QList<MentionRow> buildMentionRows(const MentionPickerInputs& inputs);
// Marks the selectable row at `index` (among selectable rows) highlighted;
// returns how many selectable rows there are.
int highlightMentionRow(QList<MentionRow>& rows, int index);

// The Tasks or Documents section's rows: documents flat, tasks as a tree of
// projects ("Mission"), tasks and subtasks. Parent links that loop end.
QList<MentionRow> mentionEntityRows(const QList<Entity>& entities);

// The height a phone card above a field may take, both in the overlay's
// coordinates; none when less than 64 points are left.
std::optional<int> phoneMentionCardMaxHeight(double topLimit, double fieldTop);

// Whether a selectable row's label still matches a query typed on over a space
// (spacedMentionQueryAt): the picker stays open only while one does.
bool mentionRowsMatch(const QList<MentionRow>& rows, const QString& query);

// The query a composer's picker follows with the caret at `cursor`: the "@" query there, else,
// while a picker is open showing `openRows`, the query typed on over a space as long as one of
// those rows still matches it (names hold spaces). None closes the picker. Every composer with a
// mention picker asks this, so a space means the same in each.
std::optional<QString> mentionPickerQueryAt(const QString& text, qsizetype cursor,
                                            const QList<MentionRow>* openRows);

// Entities whose lower-cased title holds the trimmed, lower-cased query, or
// every word of it; an empty query keeps all.
QList<Entity> filterMentionableEntities(const QList<Entity>& entities, const QString& query);

} // namespace tolvik
