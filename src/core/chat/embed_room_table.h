#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A small map that keeps the order its keys were first set in.
template<typename V>
class EmbedOrderedMap
{
public:
    const V* find(const QString& key) const
    {
        for (const auto& entry : _entries) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // Replaces in place, else appends.
    void set(const QString& key, V value)
    {
        for (auto& entry : _entries) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        _entries.append({key, std::move(value)});
    }
    void remove(const QString& key)
    {
        _entries.removeIf([&](const QPair<QString, V>& entry) { return entry.first == key; });
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto& entry : _entries)
            out.append(entry.first);
        return out;
    }
    bool isEmpty() const { return _entries.isEmpty(); }
    qsizetype size() const { return _entries.size(); }
    const QList<QPair<QString, V>>& entries() const { return _entries; }
    QList<QPair<QString, V>>& entries() { return _entries; }

    bool operator==(const EmbedOrderedMap&) const = default;

private:
    QList<QPair<QString, V>> _entries;
};

// Desk key (or "*" for every desk) to level: "participate" or "view".
using EmbedLevelMap = EmbedOrderedMap<QString>;
// Role name (or "*" for everyone) to its level map.
using EmbedRoles = EmbedOrderedMap<EmbedLevelMap>;

struct EmbedDesk
{
    QString key;
    QString name;

    static EmbedDesk fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const EmbedDesk&) const = default;
};

struct EmbedKindRule
{
    std::optional<QStringList> desks;
    EmbedRoles roles;

    static EmbedKindRule fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const EmbedKindRule&) const = default;
};

// Whose roles are meant: the staff (no kind) or a company kind.
struct EmbedScope
{
    std::optional<QString> kind;
};

// The routing table of a website embed's rooms. A pure value: every edit
// answers a new table.
class EmbedRoomTable
{
public:
    QList<EmbedDesk> desks;
    EmbedOrderedMap<EmbedKindRule> kinds;
    EmbedRoles staffRoles;
    EmbedOrderedMap<QString> recordDesks;
    std::optional<QString> staffKind;
    std::optional<QString> defaultDesk;

    static EmbedRoomTable fromJson(const Json& json);
    Json toJson() const;

    QStringList orderedKinds() const;
    EmbedRoles rolesOf(const EmbedScope& scope) const;
    QStringList reachable(const EmbedScope& scope) const;
    static std::optional<QString> levelAt(const EmbedLevelMap& levels, const QString& deskKey);
    static QString roleLabel(const QString& role);
    // "Can reply", "Can view" or "-".
    static QString levelLabel(const std::optional<QString>& level);

    EmbedRoomTable addRole(const EmbedScope& scope, const QString& role) const;
    EmbedRoomTable setLevel(const EmbedScope& scope, const QString& role, const QString& deskKey,
                            const std::optional<QString>& level) const;
    EmbedRoomTable setKindDesk(const QString& kind, const QString& deskKey, bool on) const;
    EmbedRoomTable addDesk(const QString& name) const;
    EmbedRoomTable removeDesk(const QString& deskKey) const;
    EmbedRoomTable renameDesk(const QString& deskKey, const QString& name) const;
    EmbedRoomTable setRecordDesk(const QString& recordKind, const std::optional<QString>& deskKey) const;
    // Cleaned before storing: desk names trimmed, roles without levels dropped.
    EmbedRoomTable saved() const;

    bool operator==(const EmbedRoomTable&) const = default;

private:
    EmbedRoomTable withRoles(const EmbedScope& scope, const EmbedRoles& roles) const;
};

} // namespace tolvik
