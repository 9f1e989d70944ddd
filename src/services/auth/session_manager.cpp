#include "services/auth/session_manager.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

namespace tolvik {

SessionManager::SessionManager(Preferences* prefs) : _prefs(prefs) {}

Preferences& SessionManager::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

void SessionManager::saveSession(const User& user)
{
    Json phones = Json::array();
    for (const QString& phone : user.phoneNumbers)
        phones.push_back(phone.toStdString());
    const Json data{{"id", user.id.toStdString()},
                    {"email", user.email.toStdString()},
                    {"displayName", user.displayName.toStdString()},
                    {"phoneNumbers", std::move(phones)}};
    prefs().setBool(QString::fromLatin1(kLoggedInKey), true);
    prefs().setString(QString::fromLatin1(kUserDataKey), QString::fromStdString(data.dump()));
}

std::optional<User> SessionManager::getSavedUser() const
{
    const auto text = prefs().getString(QString::fromLatin1(kUserDataKey));
    if (!text)
        return std::nullopt;
    const auto data = parseJson(*text);
    if (!data || !data->is_object())
        return std::nullopt;
    const auto id = data->find("id");
    const auto email = data->find("email");
    const auto name = data->find("displayName");
    if (id == data->end() || !id->is_string() || email == data->end() || !email->is_string() || name == data->end()
        || !name->is_string())
        return std::nullopt;
    User user;
    user.id = QString::fromStdString(id->get<std::string>());
    user.email = QString::fromStdString(email->get<std::string>());
    user.displayName = QString::fromStdString(name->get<std::string>());
    const auto phones = data->find("phoneNumbers");
    if (phones != data->end()) {
        if (!phones->is_array())
            return std::nullopt;
        for (const Json& phone : *phones) {
            if (!phone.is_string())
                return std::nullopt;
            user.phoneNumbers.push_back(QString::fromStdString(phone.get<std::string>()));
        }
    }
    return user;
}

bool SessionManager::isLoggedIn() const
{
    return prefs().getBool(QString::fromLatin1(kLoggedInKey)).value_or(false);
}

void SessionManager::clearSession()
{
    prefs().remove(QString::fromLatin1(kLoggedInKey));
    prefs().remove(QString::fromLatin1(kUserDataKey));
    prefs().remove(QString::fromLatin1(kLastRouteKey));
}

QString SessionManager::selectedChatKey() const
{
    const auto user = getSavedUser();
    if (!user || user->id.isEmpty())
        return QStringLiteral("selected_chat_id");
    return QStringLiteral("selected_chat_id_") + user->id;
}

QString SessionManager::assistantHomeKey(const QString& workspaceId) const
{
    const auto user = getSavedUser();
    if (!user || user->id.isEmpty())
        return QStringLiteral("assistant_home_room_id_") + workspaceId;
    return QStringLiteral("assistant_home_room_id_") + user->id + QLatin1Char('_') + workspaceId;
}

void SessionManager::saveSelectedChat(const std::optional<QString>& roomId)
{
    const QString key = selectedChatKey();
    if (roomId)
        prefs().setString(key, *roomId);
    else
        prefs().remove(key);
}

void SessionManager::saveActiveFeature(const QString& feature)
{
    prefs().setString(QStringLiteral("active_feature"), feature);
}

std::optional<QString> SessionManager::getActiveFeature() const
{
    return prefs().getString(QStringLiteral("active_feature"));
}

std::optional<Json> SessionManager::readObject(const QString& key) const
{
    const auto text = prefs().getString(key);
    if (!text)
        return std::nullopt;
    auto value = parseJson(*text);
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(*value);
}

void SessionManager::writeObject(const QString& key, const Json& value)
{
    prefs().setString(key, QString::fromStdString(value.dump()));
}

void SessionManager::saveOwnAssistant(const QString& scope, const Json& value)
{
    writeObject(QStringLiteral("own_assistant_") + scope, value);
}

std::optional<Json> SessionManager::getOwnAssistant(const QString& scope) const
{
    return readObject(QStringLiteral("own_assistant_") + scope);
}

void SessionManager::saveOwnAssistantWake(const QString& scope, const Json& value)
{
    writeObject(QStringLiteral("own_assistant_wake_") + scope, value);
}

std::optional<Json> SessionManager::getOwnAssistantWake(const QString& scope) const
{
    return readObject(QStringLiteral("own_assistant_wake_") + scope);
}

void SessionManager::saveAssistantHome(const QString& workspaceId, const QString& roomId)
{
    prefs().setString(assistantHomeKey(workspaceId), roomId);
}

std::optional<QString> SessionManager::getAssistantHome(const QString& workspaceId) const
{
    return prefs().getString(assistantHomeKey(workspaceId));
}

} // namespace tolvik
