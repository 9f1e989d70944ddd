#include "models/mentions/mention_picker_rows.h"

#include "core/chat/mention_tokens.h"

#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolvik {

namespace {

const QString& mentionRowsPeopleHeading()
{
    static const QString text = QStringLiteral("People");
    return text;
}

MentionRow mentionRowsHeading(const QString& label)
{
    MentionRow row;
    row.label = label;
    row.selectable = false;
    return row;
}

MentionRow mentionRowsMember(const ChatParticipant& member, MentionChoice::Kind kind)
{
    MentionRow row;
    row.label = member.name;
    if (member.isAgent())
        row.agentId = member.purposeBuiltSeat ? member.id : QString();
    else
        row.personId = member.id;
    row.avatarUrl = member.avatar;
    row.choice.kind = kind;
    row.choice.participant = member;
    return row;
}

std::optional<MentionRow> mentionRowsNonMember(const MentionPickerInputs& inputs, const ChatParticipant& person)
{
    if (!inputs.nonMembersAllowed)
        return std::nullopt;
    MentionRow row = mentionRowsMember(person, MentionChoice::Kind::nonMember);
    row.subtitle = QStringLiteral("Not in this chat · added when you send");
    return row;
}

bool mentionRowsHasMember(const MentionPickerInputs& inputs, const QString& id)
{
    return std::any_of(inputs.participants.cbegin(), inputs.participants.cend(),
                       [&id](const ChatParticipant& p) { return p.id == id; });
}

std::optional<MentionRow> mentionRowsOwn(const MentionPickerInputs& inputs, const QString& query)
{
    if (!inputs.ownAssistant || !inputs.ownAssistant->name.toLower().contains(query))
        return std::nullopt;
    const ChatParticipant& own = *inputs.ownAssistant;
    if (mentionRowsHasMember(inputs, own.id))
        return mentionRowsMember(own, MentionChoice::Kind::participant);
    if (inputs.seatedActorIds.contains(own.id))
        return std::nullopt;
    return mentionRowsNonMember(inputs, own);
}

QList<MentionRow> mentionRowsMembers(const MentionPickerInputs& inputs, const QString& query)
{
    QList<MentionRow> people;
    QList<MentionRow> agents;
    const std::optional<QString> ownId = inputs.ownAssistant ? std::optional(inputs.ownAssistant->id) : std::nullopt;
    for (const ChatParticipant& member : inputs.participants) {
        if (member.id == ownId || !member.name.toLower().contains(query))
            continue;
        (member.isAgent() ? agents : people).append(mentionRowsMember(member, MentionChoice::Kind::participant));
    }
    return people + agents;
}

MentionRow mentionRowsBroadcast(BroadcastMention mention)
{
    MentionRow row;
    row.glyph = MentionGlyph::broadcast;
    row.label = broadcastMentionName(mention);
    row.subtitle = mention == BroadcastMention::everyone ? QStringLiteral("Notify everyone in this chat")
                                                         : QStringLiteral("Notify members who are online");
    row.choice.kind = MentionChoice::Kind::broadcast;
    row.choice.broadcast = mention;
    return row;
}

struct MentionRowsRoomRows
{
    QList<MentionRow> broadcasts;
    QList<MentionRow> groups;
};

MentionRowsRoomRows mentionRowsRoom(const MentionPickerInputs& inputs, const QString& query)
{
    MentionRowsRoomRows out;
    if (!inputs.broadcastAllowed)
        return out;
    const auto begins = [&query](const char* word) { return QString::fromLatin1(word).startsWith(query); };
    if (query.isEmpty() || begins("everyone") || begins("all") || begins("channel"))
        out.broadcasts.append(mentionRowsBroadcast(BroadcastMention::everyone));
    if (query.isEmpty() || begins("here"))
        out.broadcasts.append(mentionRowsBroadcast(BroadcastMention::here));
    for (const Team& group : inputs.groups) {
        if (!group.name.toLower().contains(query))
            continue;
        MentionRow row;
        row.glyph = MentionGlyph::group;
        row.label = group.name;
        row.subtitle = QStringLiteral("Group");
        row.choice.kind = MentionChoice::Kind::group;
        row.choice.group = group;
        out.groups.append(row);
    }
    return out;
}

bool mentionRowsIsTask(const Entity& entity)
{
    return entity.type == EntityType::task || entity.type == EntityType::subtask;
}

MentionRow mentionRowsEntity(const Entity& entity, const QString& subtitle, int depth)
{
    MentionRow row;
    row.label = entity.title;
    row.subtitle = subtitle;
    row.glyph = mentionRowsIsTask(entity) ? MentionGlyph::task : MentionGlyph::document;
    row.depth = depth;
    row.choice.kind = MentionChoice::Kind::entity;
    row.choice.entity = entity;
    return row;
}

bool mentionRowsIsProject(const Entity& entity)
{
    if (!entity.metadata || !entity.metadata->is_object())
        return false;
    const auto it = entity.metadata->find("isProject");
    return it != entity.metadata->end() && it->is_boolean() && it->get<bool>();
}

QStringList mentionRowsParentIds(const Entity& entity)
{
    QStringList out;
    if (!entity.metadata || !entity.metadata->is_object())
        return out;
    const auto it = entity.metadata->find("parentIds");
    if (it == entity.metadata->end() || !it->is_array())
        return out;
    for (const Json& id : *it)
        if (id.is_string() && !id.get<std::string>().empty())
            out.append(QString::fromStdString(id.get<std::string>()));
    return out;
}

// The task tree. `path` holds the ids above the current row, so parent links
// that loop stop instead of nesting forever.
class MentionRowsTaskTree
{
public:
    explicit MentionRowsTaskTree(const QList<Entity>& entities)
    {
        for (const Entity& entity : entities) {
            if (mentionRowsIsProject(entity)) {
                _projects.append(entity);
                continue;
            }
            const QStringList parents = mentionRowsParentIds(entity);
            if (parents.isEmpty()) {
                _topLevel.append(entity);
                continue;
            }
            _children.append(entity);
            for (const QString& parent : parents)
                _childrenOf[parent].append(entity);
        }
    }

    QList<MentionRow> rows()
    {
        QSet<QString> path;
        for (const Entity& project : _projects) {
            MentionRow row = mentionRowsEntity(project, QStringLiteral("Mission"), 0);
            row.bold = true;
            _rows.append(row);
            _placed.insert(project.id);
            path.insert(project.id);
            addChildren(project.id, 1, QStringLiteral("Task"), path);
            path.remove(project.id);
        }
        for (const Entity& task : _topLevel) {
            _rows.append(mentionRowsEntity(task, QStringLiteral("Task"), 0));
            _placed.insert(task.id);
            path.insert(task.id);
            addChildren(task.id, 1, QStringLiteral("Subtask"), path);
            path.remove(task.id);
        }
        // Children whose parents are not in the list (or only in a loop) are still offered, once.
        for (const Entity& child : _children) {
            if (_placed.contains(child.id))
                continue;
            _placed.insert(child.id);
            _rows.append(mentionRowsEntity(child, QStringLiteral("Subtask"), 0));
        }
        return _rows;
    }

private:
    void addChildren(const QString& parentId, int depth, const QString& subtitle, QSet<QString>& path)
    {
        for (const Entity& child : _childrenOf.value(parentId)) {
            if (path.contains(child.id))
                continue;
            _rows.append(mentionRowsEntity(child, subtitle, depth));
            _placed.insert(child.id);
            path.insert(child.id);
            addChildren(child.id, depth + 1, QStringLiteral("Subtask"), path);
            path.remove(child.id);
        }
    }

    QList<Entity> _projects;
    QList<Entity> _topLevel;
    QList<Entity> _children;
    QHash<QString, QList<Entity>> _childrenOf;
    QSet<QString> _placed;
    QList<MentionRow> _rows;
};

QList<Entity> mentionRowsCapped(QList<Entity> entities, const QString& query)
{
    if (!query.isEmpty())
        return entities;
    std::stable_sort(entities.begin(), entities.end(),
                     [](const Entity& a, const Entity& b) { return a.updatedAt > b.updatedAt; });
    if (entities.size() > kMentionEntityCap)
        entities.resize(kMentionEntityCap);
    return entities;
}

void mentionRowsAddSection(QList<MentionRow>& rows, const QString& heading, const QList<MentionRow>& section)
{
    if (section.isEmpty())
        return;
    rows.append(mentionRowsHeading(heading));
    rows.append(section);
}

QList<MentionRow> mentionRowsLocal(const MentionPickerInputs& inputs, const QString& query)
{
    const QList<MentionRow> members = mentionRowsMembers(inputs, query);
    const std::optional<MentionRow> own = mentionRowsOwn(inputs, query);
    const MentionRowsRoomRows room = mentionRowsRoom(inputs, query);
    QList<MentionRow> people;
    if (query.isEmpty()) {
        if (own)
            people.append(*own);
        people += members + room.groups + room.broadcasts;
    } else {
        people += room.broadcasts + room.groups;
        if (own)
            people.append(*own);
        people += members;
    }

    QList<Entity> tasks;
    QList<Entity> documents;
    for (const Entity& entity : inputs.entities)
        (mentionRowsIsTask(entity) ? tasks : documents).append(entity);

    QList<MentionRow> rows;
    mentionRowsAddSection(rows, mentionRowsPeopleHeading(), people);
    mentionRowsAddSection(rows, QStringLiteral("Tasks"), mentionEntityRows(mentionRowsCapped(tasks, query)));
    mentionRowsAddSection(rows, QStringLiteral("Documents"), mentionEntityRows(mentionRowsCapped(documents, query)));
    return rows;
}

std::optional<MentionRow> mentionRowsFromHit(const MentionPickerInputs& inputs, const SearchResult& hit)
{
    if (!hit.actor) {
        const QString& type = hit.rawType;
        if (type != QLatin1String("document") && type != QLatin1String("task") && type != QLatin1String("subtask"))
            return std::nullopt;
        if (!hit.navigationId || hit.navigationId->isEmpty())
            return std::nullopt;
        Entity entity;
        entity.id = *hit.navigationId;
        entity.type = entityTypeFromWire(type);
        entity.title = hit.title;
        entity.createdAt = entity.updatedAt = Clock::instance().now();
        return mentionRowsEntity(entity, hit.detail().value_or(entity.typeName()), 0);
    }
    const SearchResultActor& actor = *hit.actor;
    ChatParticipant person;
    person.id = actor.id;
    person.name = hit.title;
    person.avatar = actor.avatarUrl;
    person.actorKind = actor.kind;
    person.purposeBuiltSeat = actor.isAgent() && actor.customAgent;
    for (const ChatParticipant& member : inputs.participants) {
        if (member.id != actor.id)
            continue;
        if (!person.avatar)
            person.avatar = member.avatar;
        return mentionRowsMember(person, MentionChoice::Kind::participant);
    }
    if (inputs.seatedActorIds.contains(actor.id) || !actor.seatable.value_or(false))
        return std::nullopt;
    return mentionRowsNonMember(inputs, person);
}

QList<MentionRow> mentionRowsRanked(const MentionPickerInputs& inputs, const QString& query)
{
    const MentionRowsRoomRows room = mentionRowsRoom(inputs, query);
    QList<MentionRow> rows = room.broadcasts + room.groups;
    const QList<SearchResult>& hits = *inputs.searchResults;
    const bool ownIsHit = inputs.ownAssistant && std::any_of(hits.cbegin(), hits.cend(), [&](const SearchResult& hit) {
        return hit.actor && hit.actor->id == inputs.ownAssistant->id;
    });
    if (!ownIsHit)
        if (const std::optional<MentionRow> own = mentionRowsOwn(inputs, query))
            rows.append(*own);
    for (const SearchResult& hit : hits)
        if (std::optional<MentionRow> row = mentionRowsFromHit(inputs, hit))
            rows.append(*row);
    // The room's own agents stay offered as letters narrow them, whether or not the search knows them.
    const std::optional<QString> ownId = inputs.ownAssistant ? std::optional(inputs.ownAssistant->id) : std::nullopt;
    for (const ChatParticipant& member : inputs.participants) {
        if (!member.isAgent() || member.id == ownId || !member.name.toLower().contains(query))
            continue;
        const bool listed = std::any_of(hits.cbegin(), hits.cend(), [&member](const SearchResult& hit) {
            return hit.actor && hit.actor->id == member.id;
        });
        if (!listed)
            rows.append(mentionRowsMember(member, MentionChoice::Kind::participant));
    }
    return rows;
}

} // namespace

QList<MentionRow> buildMentionRows(const MentionPickerInputs& inputs)
{
    const QString query = inputs.query.toLower();
    if (!query.isEmpty() && inputs.searchResults)
        return mentionRowsRanked(inputs, query);
    return mentionRowsLocal(inputs, query);
}

int highlightMentionRow(QList<MentionRow>& rows, int index)
{
    int selectable = 0;
    for (MentionRow& row : rows) {
        row.highlighted = false;
        if (!row.selectable)
            continue;
        row.highlighted = selectable == index;
        ++selectable;
    }
    return selectable;
}

QList<MentionRow> mentionEntityRows(const QList<Entity>& entities)
{
    QList<MentionRow> rows;
    if (entities.isEmpty())
        return rows;
    if (!mentionRowsIsTask(entities.first())) {
        for (const Entity& entity : entities)
            rows.append(mentionRowsEntity(entity, entity.typeName(), 0));
        return rows;
    }
    return MentionRowsTaskTree(entities).rows();
}

std::optional<int> phoneMentionCardMaxHeight(double topLimit, double fieldTop)
{
    const double room = fieldTop - 4 - topLimit - 8;
    if (room < 64)
        return std::nullopt;
    return int(std::clamp(room, 0.0, 260.0));
}

QList<Entity> filterMentionableEntities(const QList<Entity>& entities, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return entities;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = needle.split(space, Qt::SkipEmptyParts);
    QList<Entity> out;
    for (const Entity& entity : entities) {
        const QString title = entity.title.toLower();
        if (title.contains(needle)
            || std::all_of(words.cbegin(), words.cend(), [&title](const QString& w) { return title.contains(w); }))
            out.append(entity);
    }
    return out;
}

bool mentionRowsMatch(const QList<MentionRow>& rows, const QString& query)
{
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&query](const MentionRow& row) { return row.selectable && mentionLabelMatches(row.label, query); });
}

std::optional<QString> mentionPickerQueryAt(const QString& text, qsizetype cursor, const QList<MentionRow>* openRows)
{
    if (cursor < 0)
        return std::nullopt;
    if (std::optional<QString> query = mentionQueryAt(text, cursor))
        return query;
    if (!openRows)
        return std::nullopt;
    std::optional<QString> spaced = spacedMentionQueryAt(text, cursor);
    if (spaced && mentionRowsMatch(*openRows, *spaced))
        return spaced;
    return std::nullopt;
}

} // namespace tolvik
