#pragma once

#include "models/user/user.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;
using Json = nlohmann::ordered_json;

// The facts about the signed-in user that must be at hand before the hosted
// session is back (a logged-in flag and a copy of the user), and a few
// per-user choices other features remember through it. All in Preferences.
class SessionManager
{
public:
    static constexpr const char* kLoggedInKey = "is_logged_in";
    static constexpr const char* kUserDataKey = "user_data";
    static constexpr const char* kLastRouteKey = "last_route";

    // Null: the process Preferences, looked up at every call.
    explicit SessionManager(Preferences* prefs = nullptr);

    // Sets "is_logged_in", then writes "user_data" (id, email, displayName, phoneNumbers).
    void saveSession(const User& user);
    // Nothing when missing or not the expected shape.
    std::optional<User> getSavedUser() const;
    bool isLoggedIn() const;
    // Removes "is_logged_in", "user_data" and "last_route".
    void clearSession();

    // "selected_chat_id_<saved user id>" (or the bare key without a saved user);
    // none removes it.
    void saveSelectedChat(const std::optional<QString>& roomId);
    void saveActiveFeature(const QString& feature);
    std::optional<QString> getActiveFeature() const;
    void saveOwnAssistant(const QString& scope, const Json& value);
    std::optional<Json> getOwnAssistant(const QString& scope) const;
    void saveOwnAssistantWake(const QString& scope, const Json& value);
    std::optional<Json> getOwnAssistantWake(const QString& scope) const;
    void saveAssistantHome(const QString& workspaceId, const QString& roomId);
    std::optional<QString> getAssistantHome(const QString& workspaceId) const;

    QString selectedChatKey() const;
    QString assistantHomeKey(const QString& workspaceId) const;

private:
    Preferences& prefs() const;
    std::optional<Json> readObject(const QString& key) const;
    void writeObject(const QString& key, const Json& value);

    Preferences* _prefs;
};

} // namespace tolvik
