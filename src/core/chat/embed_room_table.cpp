#include "core/chat/embed_room_table.h"

#include "utils/json/json.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

QString embedTableText(const Json& value)
{
    if (value.is_string())
        return qStringFromUtf8(value.get_ref<const std::string&>());
    if (value.is_null())
        return QString();
    return displayText(value);
}

QString embedTableKey(const std::string& key)
{
    return qStringFromUtf8(key);
}

EmbedRoles embedTableRoles(const Json& value)
{
    EmbedRoles roles;
    if (!value.is_object())
        return roles;
    for (const auto& [role, levels] : value.items()) {
        if (!levels.is_object())
            continue;
        EmbedLevelMap map;
        for (const auto& [desk, level] : levels.items()) {
            if (level.is_string())
                map.set(embedTableKey(desk), qStringFromUtf8(level.get_ref<const std::string&>()));
        }
        roles.set(embedTableKey(role), map);
    }
    return roles;
}

Json embedTableRolesJson(const EmbedRoles& roles)
{
    Json out = Json::object();
    for (const auto& [role, levels] : roles.entries()) {
        Json map = Json::object();
        for (const auto& [desk, level] : levels.entries())
            map[desk.toStdString()] = level.toStdString();
        out[role.toStdString()] = map;
    }
    return out;
}

int embedLevelRank(const QString& level)
{
    if (level == QLatin1String("participate"))
        return 2;
    if (level == QLatin1String("view"))
        return 1;
    return 0;
}

EmbedRoles embedRolesWithoutDesk(const EmbedRoles& roles, const QString& deskKey)
{
    EmbedRoles out = roles;
    for (auto& entry : out.entries())
        entry.second.remove(deskKey);
    return out;
}

EmbedRoles embedRolesWithoutEmpty(const EmbedRoles& roles)
{
    EmbedRoles out;
    for (const auto& [role, levels] : roles.entries()) {
        if (!levels.isEmpty())
            out.set(role, levels);
    }
    return out;
}

QString embedDeskSlug(const QString& name)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString slug = name.toLower().replace(others, QStringLiteral("_"));
    while (slug.startsWith(QLatin1Char('_')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('_')))
        slug.chop(1);
    if (slug.isEmpty() || slug.at(0) < QLatin1Char('a') || slug.at(0) > QLatin1Char('z'))
        slug.prepend(QStringLiteral("desk_"));
    slug.truncate(40);
    while (slug.endsWith(QLatin1Char('_')))
        slug.chop(1);
    return slug;
}

} // namespace

EmbedDesk EmbedDesk::fromJson(const Json& json)
{
    EmbedDesk desk;
    if (json.is_object()) {
        desk.key = embedTableText(json.value("key", Json()));
        desk.name = embedTableText(json.value("name", Json()));
    }
    return desk;
}

Json EmbedDesk::toJson() const
{
    Json out = Json::object();
    out["key"] = key.toStdString();
    out["name"] = name.toStdString();
    return out;
}

EmbedKindRule EmbedKindRule::fromJson(const Json& json)
{
    EmbedKindRule rule;
    if (!json.is_object())
        return rule;
    const auto desks = json.find("desks");
    if (desks != json.end() && desks->is_array()) {
        QStringList keys;
        for (const Json& desk : *desks) {
            if (desk.is_string())
                keys.append(qStringFromUtf8(desk.get_ref<const std::string&>()));
        }
        rule.desks = keys;
    }
    rule.roles = embedTableRoles(json.value("roles", Json()));
    return rule;
}

Json EmbedKindRule::toJson() const
{
    Json out = Json::object();
    Json list = Json::array();
    for (const QString& desk : desks.value_or(QStringList()))
        list.push_back(desk.toStdString());
    out["desks"] = list;
    out["roles"] = embedTableRolesJson(roles);
    return out;
}

EmbedRoomTable EmbedRoomTable::fromJson(const Json& json)
{
    EmbedRoomTable table;
    if (!json.is_object())
        return table;
    const auto desks = json.find("desks");
    if (desks != json.end() && desks->is_array()) {
        for (const Json& desk : *desks) {
            if (desk.is_object())
                table.desks.append(EmbedDesk::fromJson(desk));
        }
    }
    const auto kinds = json.find("kinds");
    if (kinds != json.end() && kinds->is_object()) {
        for (const auto& [kind, rule] : kinds->items()) {
            if (rule.is_object())
                table.kinds.set(embedTableKey(kind), EmbedKindRule::fromJson(rule));
        }
    }
    table.staffRoles = embedTableRoles(json.value("staff_roles", Json()));
    const auto records = json.find("record_desks");
    if (records != json.end() && records->is_object()) {
        for (const auto& [kind, desk] : records->items()) {
            if (desk.is_string())
                table.recordDesks.set(embedTableKey(kind), qStringFromUtf8(desk.get_ref<const std::string&>()));
        }
    }
    for (const auto& [key, field] : {std::pair{"staff_kind", &table.staffKind}, std::pair{"default_desk", &table.defaultDesk}}) {
        const auto value = json.find(key);
        if (value != json.end() && value->is_string())
            *field = qStringFromUtf8(value->get_ref<const std::string&>());
    }
    return table;
}

Json EmbedRoomTable::toJson() const
{
    Json out = Json::object();
    Json deskList = Json::array();
    for (const EmbedDesk& desk : desks)
        deskList.push_back(desk.toJson());
    out["desks"] = deskList;
    Json kindMap = Json::object();
    for (const auto& [kind, rule] : kinds.entries())
        kindMap[kind.toStdString()] = rule.toJson();
    out["kinds"] = kindMap;
    out["staff_roles"] = embedTableRolesJson(staffRoles);
    Json records = Json::object();
    for (const auto& [kind, desk] : recordDesks.entries())
        records[kind.toStdString()] = desk.toStdString();
    out["record_desks"] = records;
    if (staffKind)
        out["staff_kind"] = staffKind->toStdString();
    if (defaultDesk)
        out["default_desk"] = defaultDesk->toStdString();
    return out;
}

QStringList EmbedRoomTable::orderedKinds() const
{
    QStringList out;
    for (const QString& kind : kinds.keys()) {
        if (kind != QLatin1String("*"))
            out.append(kind);
    }
    if (kinds.contains(QStringLiteral("*")))
        out.append(QStringLiteral("*"));
    return out;
}

EmbedRoles EmbedRoomTable::rolesOf(const EmbedScope& scope) const
{
    if (!scope.kind)
        return staffRoles;
    const EmbedKindRule* rule = kinds.find(*scope.kind);
    return rule ? rule->roles : EmbedRoles();
}

QStringList EmbedRoomTable::reachable(const EmbedScope& scope) const
{
    QStringList out;
    const EmbedKindRule* rule = scope.kind ? kinds.find(*scope.kind) : nullptr;
    if (scope.kind && !rule)
        return out;
    const QStringList listed = rule ? rule->desks.value_or(QStringList()) : QStringList();
    for (const EmbedDesk& desk : desks) {
        if (!rule || listed.contains(desk.key))
            out.append(desk.key);
    }
    return out;
}

std::optional<QString> EmbedRoomTable::levelAt(const EmbedLevelMap& levels, const QString& deskKey)
{
    const QString* own = levels.find(deskKey);
    const QString* everyDesk = levels.find(QStringLiteral("*"));
    if (!own)
        return everyDesk ? std::optional<QString>(*everyDesk) : std::nullopt;
    if (!everyDesk)
        return *own;
    return embedLevelRank(*everyDesk) > embedLevelRank(*own) ? *everyDesk : *own;
}

QString EmbedRoomTable::roleLabel(const QString& role)
{
    return role == QLatin1String("*") ? QStringLiteral("Everyone") : role;
}

QString EmbedRoomTable::levelLabel(const std::optional<QString>& level)
{
    if (level == QStringLiteral("participate"))
        return QStringLiteral("Can reply");
    if (level == QStringLiteral("view"))
        return QStringLiteral("Can view");
    return QStringLiteral("-");
}

EmbedRoomTable EmbedRoomTable::withRoles(const EmbedScope& scope, const EmbedRoles& roles) const
{
    EmbedRoomTable copy = *this;
    if (!scope.kind) {
        copy.staffRoles = roles;
        return copy;
    }
    const EmbedKindRule* rule = kinds.find(*scope.kind);
    if (!rule)
        return copy;
    EmbedKindRule updated = *rule;
    updated.roles = roles;
    copy.kinds.set(*scope.kind, updated);
    return copy;
}

EmbedRoomTable EmbedRoomTable::addRole(const EmbedScope& scope, const QString& role) const
{
    const QString name = role.trimmed();
    EmbedRoles roles = rolesOf(scope);
    if (name.isEmpty() || roles.contains(name))
        return *this;
    roles.set(name, EmbedLevelMap());
    return withRoles(scope, roles);
}

EmbedRoomTable EmbedRoomTable::setLevel(const EmbedScope& scope, const QString& role, const QString& deskKey,
                                        const std::optional<QString>& level) const
{
    EmbedRoles roles = rolesOf(scope);
    const EmbedLevelMap* oldLevels = roles.find(role);
    const EmbedLevelMap old = oldLevels ? *oldLevels : EmbedLevelMap();
    EmbedLevelMap levels;
    for (const QString& desk : reachable(scope)) {
        if (const auto current = levelAt(old, desk))
            levels.set(desk, *current);
    }
    levels.remove(deskKey);
    if (level)
        levels.set(deskKey, *level);
    roles.set(role, levels);
    return withRoles(scope, roles);
}

EmbedRoomTable EmbedRoomTable::setKindDesk(const QString& kind, const QString& deskKey, bool on) const
{
    const EmbedKindRule* rule = kinds.find(kind);
    if (!rule)
        return *this;
    QSet<QString> chosen;
    for (const QString& desk : rule->desks.value_or(QStringList()))
        chosen.insert(desk);
    if (on)
        chosen.insert(deskKey);
    else
        chosen.remove(deskKey);
    EmbedKindRule updated = *rule;
    QStringList ordered;
    for (const EmbedDesk& desk : desks) {
        if (chosen.contains(desk.key))
            ordered.append(desk.key);
    }
    updated.desks = ordered;
    if (!on)
        updated.roles = embedRolesWithoutDesk(updated.roles, deskKey);
    EmbedRoomTable copy = *this;
    copy.kinds.set(kind, updated);
    return copy;
}

EmbedRoomTable EmbedRoomTable::addDesk(const QString& name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return *this;
    auto taken = [this](const QString& key) {
        return std::any_of(desks.cbegin(), desks.cend(), [&](const EmbedDesk& desk) { return desk.key == key; });
    };
    const QString slug = embedDeskSlug(trimmed);
    QString key = slug;
    for (int n = 2; taken(key); ++n) {
        const QString suffix = QStringLiteral("_") + QString::number(n);
        key = slug.left(40 - suffix.size()) + suffix;
    }
    EmbedRoomTable copy = *this;
    copy.desks.append({key, trimmed});
    return copy;
}

EmbedRoomTable EmbedRoomTable::removeDesk(const QString& deskKey) const
{
    EmbedRoomTable copy = *this;
    copy.desks.removeIf([&](const EmbedDesk& desk) { return desk.key == deskKey; });
    for (auto& [kind, rule] : copy.kinds.entries()) {
        if (rule.desks)
            rule.desks->removeAll(deskKey);
        rule.roles = embedRolesWithoutDesk(rule.roles, deskKey);
    }
    copy.staffRoles = embedRolesWithoutDesk(copy.staffRoles, deskKey);
    copy.recordDesks.entries().removeIf([&](const QPair<QString, QString>& entry) { return entry.second == deskKey; });
    if (copy.defaultDesk == deskKey)
        copy.defaultDesk.reset();
    return copy;
}

EmbedRoomTable EmbedRoomTable::renameDesk(const QString& deskKey, const QString& name) const
{
    EmbedRoomTable copy = *this;
    for (EmbedDesk& desk : copy.desks) {
        if (desk.key == deskKey)
            desk.name = name;
    }
    return copy;
}

EmbedRoomTable EmbedRoomTable::setRecordDesk(const QString& recordKind, const std::optional<QString>& deskKey) const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString kind = recordKind;
    if (kind != QLatin1String("*"))
        kind = kind.trimmed().toLower().replace(blanks, QStringLiteral("_"));
    if (kind.isEmpty())
        return *this;
    EmbedRoomTable copy = *this;
    copy.recordDesks.remove(kind);
    if (deskKey)
        copy.recordDesks.set(kind, *deskKey);
    return copy;
}

EmbedRoomTable EmbedRoomTable::saved() const
{
    EmbedRoomTable copy = *this;
    for (EmbedDesk& desk : copy.desks)
        desk.name = desk.name.trimmed();
    for (auto& entry : copy.kinds.entries())
        entry.second.roles = embedRolesWithoutEmpty(entry.second.roles);
    copy.staffRoles = embedRolesWithoutEmpty(copy.staffRoles);
    return copy;
}

} // namespace tolvik
