#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A call session as the app reads it to start or join a call.
struct CallSession
{
    QString id;
    QString callType; // "video" or a voice call
    QString callTitle;
    std::optional<QString> chatRoomId;
    QStringList participants;
    Json mediaCredentials = Json::object();

    bool isVideo() const { return callType == QLatin1String("video"); }
};

} // namespace tolvik
