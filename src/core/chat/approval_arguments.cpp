#include "core/chat/approval_arguments.h"

#include "utils/json/json.h"

#include <functional>

namespace tolvik {
namespace {

using ArgumentFormatter = std::function<QString(const Json&)>;
using ArgumentEntryFormatter = std::function<QString(const QString& key, const Json& value)>;

const QString kArgumentArrow = QStringLiteral(" \u2192 ");

bool argumentIsChange(const Json& value)
{
    return value.is_object() && value.contains("before") && value.contains("after");
}

const Json& argumentNull()
{
    static const Json none;
    return none;
}

const Json& argumentSide(const Json& change, const char* side)
{
    const auto it = change.find(side);
    return it == change.end() ? argumentNull() : *it;
}

QString argumentWords(const QString& key)
{
    QString words = key;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    return words;
}

QString argumentSentence(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString argumentAnyText(const QString& text)
{
    return text == QLatin1String("*") ? QStringLiteral("any") : text;
}

QString argumentItemText(const Json& item)
{
    if (item.is_object() && !argumentIsChange(item)) {
        const auto name = item.find("name");
        if (name != item.end() && name->is_string())
            return qStringFromUtf8(name->get_ref<const std::string&>());
    }
    return argumentValueText(item);
}

QStringList argumentKeysOf(const Json& value)
{
    QStringList keys;
    if (value.is_array()) {
        for (const Json& item : value)
            keys.append(argumentItemText(item));
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.append(qStringFromUtf8(it.key()));
    }
    return keys;
}

QString argumentMapText(const Json& value, const ArgumentEntryFormatter& formatter)
{
    if (!value.is_object() || value.empty())
        return QStringLiteral("none");
    QStringList parts;
    for (auto it = value.begin(); it != value.end(); ++it)
        parts.append(formatter(argumentAnyText(qStringFromUtf8(it.key())), it.value()));
    return parts.join(QStringLiteral("; "));
}

QString argumentRecordDeskText(const QString& key, const Json& value)
{
    return key + QStringLiteral(": ") + argumentValueText(value);
}

QString argumentRoleText(const QString& key, const Json& value)
{
    return key + QStringLiteral(" (") + argumentMapText(value, argumentRecordDeskText) + QStringLiteral(")");
}

QString argumentRoleMapText(const Json& value)
{
    return argumentMapText(value, argumentRoleText);
}

void argumentRemovedRows(QList<ArgumentRow>& rows, const QString& label, const Json& before, const Json& after)
{
    const QStringList kept = argumentKeysOf(after);
    QStringList gone;
    for (const QString& key : argumentKeysOf(before)) {
        if (!kept.contains(key))
            gone.append(argumentAnyText(key));
    }
    if (!gone.isEmpty())
        rows.append({label, true, gone.join(QStringLiteral(", "))});
}

void argumentChangeRows(QList<ArgumentRow>& rows, const QString& label, const Json& before, const Json& after,
                        const ArgumentFormatter& formatter)
{
    if (jsonDeepEquals(before, after))
        return;
    rows.append({label, false, formatter(before) + kArgumentArrow + formatter(after)});
    argumentRemovedRows(rows, label + QStringLiteral(" removed"), before, after);
}

void argumentPathRows(QList<ArgumentRow>& rows, const QString& label, const Json& value)
{
    if (argumentIsChange(value) && argumentSide(value, "before").is_object() && argumentSide(value, "after").is_object()) {
        const Json& before = value["before"];
        const Json& after = value["after"];
        QList<std::string> keys;
        for (auto it = before.begin(); it != before.end(); ++it)
            keys.append(it.key());
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (!before.contains(it.key()))
                keys.append(it.key());
        }
        for (const std::string& key : keys) {
            const auto b = before.find(key);
            const auto a = after.find(key);
            const Json& old = b == before.end() ? argumentNull() : *b;
            const Json& now = a == after.end() ? argumentNull() : *a;
            if (jsonDeepEquals(old, now))
                continue;
            Json change = Json::object();
            change["before"] = old;
            change["after"] = now;
            argumentPathRows(rows, label + QLatin1Char(' ') + argumentWords(qStringFromUtf8(key)), change);
        }
        return;
    }
    if (value.is_object() && !argumentIsChange(value) && !value.empty()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            argumentPathRows(rows, label + QLatin1Char(' ') + argumentWords(qStringFromUtf8(it.key())), it.value());
        return;
    }
    rows.append({argumentSentence(label), false, argumentValueText(value)});
}

const Json& argumentMapOrEmpty(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

void argumentKindRows(QList<ArgumentRow>& rows, const QString& kind, const Json& value)
{
    const QString name = argumentSentence(argumentWords(kind));
    if (!argumentIsChange(value)) {
        argumentPathRows(rows, name + QStringLiteral(" desks"), value);
        return;
    }
    const Json& before = argumentMapOrEmpty(value["before"]);
    const Json& after = argumentMapOrEmpty(value["after"]);
    const auto sideOf = [](const Json& side, const char* key) -> const Json& {
        const auto it = side.find(key);
        return it == side.end() ? argumentNull() : *it;
    };
    argumentChangeRows(rows, name + QStringLiteral(" desks"), sideOf(before, "desks"), sideOf(after, "desks"),
                       argumentValueText);
    argumentChangeRows(rows, name + QStringLiteral(" roles"), sideOf(before, "roles"), sideOf(after, "roles"),
                       argumentRoleMapText);
}

void argumentRoomTableRows(QList<ArgumentRow>& rows, const Json& table)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        if (key == "desks" && value.is_object()) {
            const std::pair<const char*, const char*> parts[] = {
                {"added", "Desks added"}, {"removed", "Desks removed"}, {"renamed", "Desks renamed"}};
            for (const auto& [part, label] : parts) {
                const auto found = value.find(part);
                if (found != value.end() && found->is_array() && !found->empty())
                    rows.append({QString::fromLatin1(label), std::string_view(part) == "removed",
                                 argumentValueText(*found)});
            }
        } else if (key == "kinds" && value.is_object()) {
            for (auto kind = value.begin(); kind != value.end(); ++kind)
                argumentKindRows(rows, qStringFromUtf8(kind.key()), kind.value());
        } else if (key == "staff_roles" && argumentIsChange(value)) {
            argumentChangeRows(rows, QStringLiteral("Staff roles"), value["before"], value["after"],
                               argumentRoleMapText);
        } else if (key == "record_desks" && argumentIsChange(value)) {
            argumentChangeRows(rows, QStringLiteral("Record desks"), value["before"], value["after"],
                               [](const Json& v) { return argumentMapText(v, argumentRecordDeskText); });
        } else {
            argumentPathRows(rows, QStringLiteral("room table ") + argumentWords(qStringFromUtf8(key)), value);
        }
    }
}

} // namespace

QString argumentValueText(const Json& value)
{
    if (value.is_null())
        return QStringLiteral("none");
    if (value.is_string()) {
        const QString text = qStringFromUtf8(value.get_ref<const std::string&>());
        return text.isEmpty() ? QStringLiteral("none") : text;
    }
    if (value.is_array()) {
        if (value.empty())
            return QStringLiteral("none");
        QStringList items;
        for (const Json& item : value)
            items.append(argumentItemText(item));
        return items.join(QStringLiteral(", "));
    }
    if (argumentIsChange(value))
        return argumentValueText(value["before"]) + kArgumentArrow + argumentValueText(value["after"]);
    if (value.is_object())
        return toJsonString(value);
    return displayText(value);
}

QList<ArgumentRow> argumentRows(const QString& key, const Json& value)
{
    QList<ArgumentRow> rows;
    if (key == QLatin1String("room_table") && value.is_object() && !argumentIsChange(value))
        argumentRoomTableRows(rows, value);
    else if (key == QLatin1String("admin_roles") && argumentIsChange(value))
        argumentChangeRows(rows, QStringLiteral("Admin roles"), value["before"], value["after"], argumentValueText);
    else
        argumentPathRows(rows, argumentWords(key), value);
    return rows;
}

QList<ArgumentRow> argumentRowsOf(const Json& arguments)
{
    QList<ArgumentRow> rows;
    if (!arguments.is_object())
        return rows;
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        rows.append(argumentRows(qStringFromUtf8(it.key()), it.value()));
    return rows;
}

} // namespace tolvik
