#include "models/teams/group_records.h"

#include "models/teams/team_json_read.h"
#include "utils/json/json_read.h"

#include <QHashFunctions>

namespace tolvik {

namespace {

// The text form of any value: text as itself, a number as its decimal text.
std::optional<QString> groupValueText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return JsonRead::text(*value);
    return QString::fromStdString(value->dump());
}

// Text or null; any other type makes the record malformed.
std::optional<QString> groupStrictText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TeamFormatError(std::string("group record: ") + std::string(key) + " must be text");
    return JsonRead::text(*value);
}

Json groupOptionalTextJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

template<typename T>
size_t groupListHash(const QList<T>& list, size_t seed) noexcept
{
    for (const T& element : list)
        seed = qHashMulti(seed, element);
    return seed;
}

} // namespace

std::optional<GroupRef> GroupRef::tryParse(const Json& value)
{
    if (value.is_string()) {
        const QString text = *JsonRead::text(value);
        if (text.isEmpty())
            return std::nullopt;
        return GroupRef{text, text};
    }
    if (!value.is_object())
        return std::nullopt;
    GroupRef ref;
    ref.name = JsonRead::text(value, "name").value_or(QString());
    ref.id = JsonRead::text(value, "id").value_or(ref.name);
    if (ref.id.isEmpty())
        return std::nullopt;
    return ref;
}

QList<GroupRef> GroupRef::parseList(const Json& value)
{
    QList<GroupRef> out;
    if (!value.is_array())
        return out;
    for (const Json& element : value) {
        if (std::optional<GroupRef> ref = tryParse(element))
            out.append(std::move(*ref));
    }
    return out;
}

Json GroupRef::toJson() const
{
    return Json{{"id", id.toStdString()}, {"name", name.toStdString()}};
}

Json GroupBeneath::toJson() const
{
    return Json{{"id", id.toStdString()}, {"name", name.toStdString()}, {"lead", lead}};
}

GroupPerson GroupPerson::fromJson(const Json& json)
{
    GroupPerson person;
    const Json* actor = JsonRead::field(json, "actor_id");
    person.userId = groupValueText(json, actor ? "actor_id" : "user_id").value_or(QString());
    person.name = groupValueText(json, "name").value_or(QString());
    person.role = teamMemberRoleFromString(groupStrictText(json, "role"));
    person.title = groupStrictText(json, "title");
    person.heldBeneath = JsonRead::text(json, "held") == QLatin1String("beneath");
    if (const Json* beneath = JsonRead::field(json, "beneath"); beneath && beneath->is_array()) {
        for (const Json& element : *beneath) {
            const std::optional<GroupRef> ref = GroupRef::tryParse(element);
            if (!ref)
                continue;
            const bool lead = element.is_object() && JsonRead::boolean(element, "lead") == true;
            person.beneath.append(GroupBeneath{ref->id, ref->name, lead});
        }
    }
    return person;
}

Json GroupPerson::toJson() const
{
    Json beneathJson = Json::array();
    for (const GroupBeneath& group : beneath)
        beneathJson.push_back(group.toJson());
    return Json{{"user_id", userId.toStdString()},
                {"name", name.toStdString()},
                {"role", teamMemberRoleWire(role).toStdString()},
                {"title", groupOptionalTextJson(title)},
                {"held", heldBeneath ? "beneath" : "direct"},
                {"beneath", beneathJson}};
}

GroupSummary GroupSummary::fromJson(const Json& json)
{
    if (!json.is_object())
        throw TeamFormatError("a group must be a JSON object");
    GroupSummary group;
    group.id = groupValueText(json, "id").value_or(QStringLiteral("null"));
    group.name = groupValueText(json, "name").value_or(QString());
    group.parentGroupId = groupStrictText(json, "parent_group_id");
    if (const Json* ancestors = JsonRead::field(json, "ancestors"))
        group.ancestors = GroupRef::parseList(*ancestors);
    // Read where they lie: a copy of every member's object cost as much as the reading.
    if (const Json* members = JsonRead::field(json, "members"); members && members->is_array()) {
        group.members.reserve(qsizetype(members->size()));
        for (const Json& member : *members) {
            if (!member.is_object() || JsonRead::text(member, "kind") == QLatin1String("agent"))
                continue;
            group.members.append(GroupPerson::fromJson(member));
        }
    }
    return group;
}

Json GroupSummary::toJson() const
{
    Json ancestorsJson = Json::array();
    for (const GroupRef& ref : ancestors)
        ancestorsJson.push_back(ref.toJson());
    Json membersJson = Json::array();
    for (const GroupPerson& person : members)
        membersJson.push_back(person.toJson());
    return Json{{"id", id.toStdString()},
                {"name", name.toStdString()},
                {"parent_group_id", groupOptionalTextJson(parentGroupId)},
                {"ancestors", ancestorsJson},
                {"members", membersJson}};
}

QList<GroupPerson> GroupSummary::leads() const
{
    QList<GroupPerson> out;
    for (const GroupPerson& person : members) {
        if (person.role == TeamMemberRole::owner || person.role == TeamMemberRole::admin)
            out.append(person);
    }
    return out;
}

GroupMemberEffect GroupMemberEffect::fromJson(const Json& json)
{
    GroupMemberEffect effect;
    effect.userId = groupValueText(json, "user_id").value_or(QString());
    effect.groupId = groupValueText(json, "group_id").value_or(QString());
    effect.groupName = groupValueText(json, "group_name").value_or(QString());
    const std::optional<QString> change = JsonRead::text(json, "change");
    if (change == QLatin1String("left"))
        effect.change = GroupMemberChangeKind::left;
    else if (change == QLatin1String("kept"))
        effect.change = GroupMemberChangeKind::kept;
    if (const Json* through = JsonRead::field(json, "through"))
        effect.through = GroupRef::parseList(*through);
    return effect;
}

size_t qHash(const GroupRef& ref, size_t seed) noexcept
{
    return qHashMulti(seed, ref.id, ref.name);
}

size_t qHash(const GroupBeneath& beneath, size_t seed) noexcept
{
    // Salted so a group beneath never hashes as the reference with its id and name.
    return qHashMulti(seed, QLatin1String("beneath"), beneath.id, beneath.name, beneath.lead);
}

size_t qHash(const GroupPerson& person, size_t seed) noexcept
{
    seed = qHashMulti(seed, person.userId, person.name, int(person.role), person.title.value_or(QString()),
                      person.title.has_value(), person.heldBeneath);
    return groupListHash(person.beneath, seed);
}

size_t qHash(const GroupSummary& summary, size_t seed) noexcept
{
    seed = qHashMulti(seed, summary.id, summary.name, summary.parentGroupId.value_or(QString()),
                      summary.parentGroupId.has_value());
    return groupListHash(summary.members, groupListHash(summary.ancestors, seed));
}

size_t qHash(const GroupMemberEffect& effect, size_t seed) noexcept
{
    seed = qHashMulti(seed, effect.userId, effect.groupId, effect.groupName, int(effect.change));
    return groupListHash(effect.through, seed);
}

} // namespace tolvik
