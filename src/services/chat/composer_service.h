#pragma once

#include "models/chat/composer/composer_command.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;
class Preferences;

// The slash commands the composer offers, from GET "/api/v1/commands", sorted
// by name. The last good list of each user stays in the preferences so the
// picker still works offline.
class ComposerService
{
public:
    // Asks with `tokens` (its account's). No `prefs`: the process store.
    explicit ComposerService(AccessTokenSource tokens, Preferences* prefs = nullptr);

    // The account's, over the process's preferences.
    static ComposerService& of(AccountSession& session);

    // "composer_commands_v1_" + user id.
    static QString cacheKey(const QString& userId);

    // With a user id a failed fetch answers that user's stored list; without a
    // stored list (or a user id) the failure goes to the caller. A stored
    // value that is not a JSON list fails the call.
    [[nodiscard]] QCoro::Task<QList<ComposerCommand>> commands(std::optional<QString> userId);

private:
    Preferences& prefs() const;

    BackendJsonClient _client;
    Preferences* _prefs;
};

} // namespace tolvik
