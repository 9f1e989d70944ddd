#pragma once

#include "utils/json/json.h"

#include <QStringList>

#include <optional>

namespace tolvik {

// The backend's forecast of who gains or loses access when messages or a
// thread move or are shared. The panels show it before the user confirms.
struct AccessPreview
{
    QStringList actorsGainingAccess;
    QStringList actorsLosingAccess;
    qint64 messagesBecomingVisible = 0;
    QStringList unpinnedMessageIds;
    std::optional<bool> requiresConfirmation;
    Json raw = Json::object(); // the answer as it came

    // Lenient: wrong-typed values read as their defaults.
    static AccessPreview fromJson(const Json& json);

    // The server's flag when it gave one, else whether anyone gains access.
    bool disclosesToAnyone() const;
    // The forecast for keeping the messages where they are as well: nobody
    // loses access and nothing is unpinned.
    AccessPreview asPlacement() const;
};

} // namespace tolvik
