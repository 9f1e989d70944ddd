#pragma once

#include "dev_backend.h"
#include "store.h"

#include <QList>
#include <QString>

#include <string>

namespace tolvik::test {

// The messages of one type in a seeded room of `userId`, in the room's order;
// empty when the user has no room of that name.
inline QList<devbackend::Json> demoRoomMessagesOfType(devbackend::DevBackend& backend, const QString& userId,
                                                      const QString& roomName, const std::string& type)
{
    QList<devbackend::Json> found;
    for (const auto& room : backend.store().roomsOfUser(userId)) {
        if (room.name != roomName)
            continue;
        for (const devbackend::Json& row : backend.roomMessages(room.id))
            if (row.value("message_type", std::string()) == type)
                found.append(row);
    }
    return found;
}

} // namespace tolvik::test
